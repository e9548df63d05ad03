// The directory program: start-up, then the event loop.

#include "main/qelvarru.h"

#include "main/cards/card_page_startup.h"
#include "main/cards/card_store_startup.h"
#include "main/editor/editor_program.h"
#include "main/informers/news_strip.h"
#include "main/map/builtinmapdata.h"
#include "main/map/card_tables.h"
#include "main/map/photo_download.h"
#include "main/map/photo_viewer.h"
#include "main/shell/log.h"
#include "main/shell/map_control_site.h"
#include "main/shell/Form1.h"
#include "main/shell/map_view.h"
#include "main/shell/mdlMisc_window.h"
#include "main/shell/startup.h"
#include "main/shell/startup_qt.h"
#include "platform/sys/clock.h"
#include "platform/sys/messagebox.h"
#include "platform/sys/path.h"
#include "platform/sys/qt_exit.h"
#include "platform/text/cp1251.h"
#include "platform/ui/scheduler.h"

#include <QApplication>

#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// The program's own file; the first argument when the system cannot tell.
std::string programPath(const char* argv0) {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) return platform::sys::systemPath(std::string_view(buffer, static_cast<std::size_t>(n)));
  return platform::sys::systemPath(argv0 ? argv0 : "qelvarru");
}

}  // namespace

int RunQelvarru(int argc, char** argv, const platform::sys::Clock& clock) {
  // The command line as given, before the toolkit takes its own options out of it.
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(platform::text::fromUtf8(argv[i]));
  const std::string program = programPath(argc > 0 ? argv[0] : nullptr);

  QApplication app(argc, argv);
  // The program ends through the main window's unload, which saves what the run must keep.
  QApplication::setQuitOnLastWindowClosed(false);
  platform::sys::QtExit exit;
  torvel_main::QtStartupUi ui;
  torvel_main::CardStoreStartup cards;
  cards.showMessage = [](const std::string& text) {
    platform::sys::MessageBoxRequest request;
    request.text = text;
    platform::sys::messageBox(request);
  };
  cards.buildPage = torvel_main::ProgramPageBuilder(cards, [](const std::string& text) {
    platform::sys::MessageBoxRequest request;
    request.text = text;
    request.icon = platform::sys::MsgIcon::Exclamation;
    platform::sys::messageBox(request);
  });
  // The map object table and the photo catalogue live for the whole run. The main window's load
  // runs the city's map records into them; the card reader takes streets and houses from there.
  static torvel_data::MapObjectTable mapObjects;
  static torvel_data::PhotoCatalogue photoCatalogue;
  static const torvel_data::CardMapLookup mapLookup(mapObjects);
  static torvel_data::CardPhotoCatalogue photoSlots(photoCatalogue);
  cards.map = &mapLookup;
  cards.photos = &photoSlots;
  // The main window's load runs the city's map records (its step 16).
  // The editor joins the main window's link once the cards are read (editor mode only).
  static torvel_editor::Form2Link* editorLink = nullptr;
  ui.MainWindowServices = [&cards] {
    Form1Services services;
    auto link = std::make_unique<torvel_editor::Form2Link>();
    editorLink = link.get();
    services.editor = std::move(link);
    services.mapData = {&torvel_data::fullMapData(), &mapObjects, &photoCatalogue};
    auto mapView = std::make_unique<MapView>();
    // The photo viewer downloads missing photos from the program's web site.
    mapView->Viewer = std::make_unique<torvel_map::Form4Link>([] {
      return torvel_map::SiteDownloadControl(&platform::ui::eventLoopScheduler(), web_services::readWebServices());
    });
    services.mapView = std::move(mapView);
    services.mapSite = LineforgeMapControlSite();  // the registered map control; its absence fails the load
    services.windows = std::make_unique<QtWindowServices>();
    services.informers = std::make_unique<informers::NewsInformerServices>(cards.buildPage);
    return services;
  };
  torvel_main::StartupHooks hooks;
  hooks.cardStore = &cards;
  hooks.showEditor = [&ui, &cards] {
    // Closed, the window goes for good, as an unloaded form does; the link then reads closed.
    // The main window outlives the editor: it is made first and goes with the program.
    torvel_editor::EditorMapSite site;
    site.document = [&ui] {
      Form1* main = ui.MainWindow();
      return main ? main->Doc : platform::com::ComPtr<IDocument>();
    };
    site.templates = [&ui]() -> const torvel_map::StyleTemplates* {
      Form1* main = ui.MainWindow();
      return main ? &main->Templates : nullptr;
    };
    site.pickedShape = [&ui] {
      Form1* main = ui.MainWindow();
      auto* view = main ? dynamic_cast<MapView*>(&main->MapView()) : nullptr;
      return view ? view->PickedShape : platform::com::ComPtr<IShape>();
    };
    torvel_editor::Form2* editor =
        torvel_editor::MakeProgramEditor(torvel_main::Cards(), cards.buildPage, &mapLookup, std::move(site)).release();
    editor->setAttribute(Qt::WA_DeleteOnClose);
    if (editorLink) editorLink->Attach(editor);
    // Above the main window: behind a maximised window, and with no window manager to bring it
    // forward, the editor could not be reached at all. A screen narrower than its design width
    // gets it fitted to the screen.
    mdlMisc::FitToAvailableScreen(editor);
    editor->show();
    mdlMisc::FitToAvailableScreen(editor);
    mdlMisc::BringToFront(editor);
  };
  torvel_main::StartupContext context{program, arguments, clock, exit, ui, hooks};
  torvel_main::Main(context);
  return app.exec();
}
