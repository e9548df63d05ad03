#include "main/shell/Form1.h"

#include "main/cards/card_store_startup.h"
#include "main/html/program_shell_services.h"
#include "main/html/torvel_shtml_sc.h"
#include "main/html/torvel_welcome.h"
#include "main/map/mapdatadriver.h"
#include "main/shell/log.h"
#include "main/shell/card_pane.h"
#include "main/shell/mdlHook.h"
#include "main/shell/mdlMisc.h"
#include "main/shell/mdlSet32bitIcon.h"
#include "main/shell/mdlTime.h"
#include "main/shell/program_identity.h"
#include "main/shell/search_box_geometry.h"
#include "main/shell/settings_keys.h"
#include "main/shell/startup.h"
#include "main/shell/torvel_main.h"
#include "main/shell/window_size.h"
#include "platform/com/dispeventsink.h"
#include "platform/sys/messagebox.h"
#include "platform/text/cp1251.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/repaint_lock.h"
#include "platform/ui/resources.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace {

int pixels(double value) { return static_cast<int>(std::lround(value)); }
int nonNegative(int v) { return v < 0 ? 0 : v; }
// Halves round down, also for negative values (a keyboard wider than the map).
int half(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

void place(QWidget* w, int x, int y, int width, int height) {
  w->move(x, y);
  platform::ui::resizeNow(w, nonNegative(width), nonNegative(height));
}

platform::ui::Scheduler& schedulerOf(const Form1Services& services) {
  return services.scheduler ? *services.scheduler : platform::ui::eventLoopScheduler();
}

void log(const std::string& text, bool activity = false) { torvel_main::LogEvent(text, activity); }

QScreen* screenOf(const QWidget* w) { return w->screen() ? w->screen() : QGuiApplication::primaryScreen(); }

// A load step that failed: its number and the cause.
struct LoadFailed : std::runtime_error {
  LoadFailed(int s, const std::string& cause) : std::runtime_error(cause), step(s) {}
  int step;
};

// Calls back when the pointer leaves the watched widget.
class LeaveWatch final : public QObject {
 public:
  LeaveWatch(QObject* parent, std::function<void()> left) : QObject(parent), left_(std::move(left)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Leave) left_();
    return false;
  }

 private:
  std::function<void()> left_;
};

class StandInSite final : public MapControlSite {
 public:
  QWidget* CreateMapWindow(QWidget* parent) override {
    window_ = new QWidget(parent);
    window_->setObjectName(QStringLiteral("MapWindow"));
    window_->hide();
    return window_;
  }
  platform::com::ComPtr<IDispatch> Control() override { return nullptr; }
  void SetVisible(bool visible) override {
    if (window_) window_->setVisible(visible);
  }
  bool Required() const override { return false; }

 private:
  QWidget* window_ = nullptr;
};

}  // namespace

std::unique_ptr<MapControlSite> StandInMapControlSite() { return std::make_unique<StandInSite>(); }

void MapViewServices::ApplyMapButtons(Form1& form, bool show) {
  for (torvel_button* b : {form.MapPlus, form.MapMinus, form.MapLeft, form.MapRight, form.MapUp, form.MapDown})
    if (b) b->setVisible(show);
  // The keyboard is built once the map buttons can show.
  if (show && form.ucKeyBoard) form.ucKeyBoard->Reinit();
}

// The document's events: ScaleChange reaches the map view.
class Form1::DocEvents : public platform::com::DispEventSink<Form1::DocEvents, DIID_IDocumentEvents> {
 public:
  explicit DocEvents(Form1& form) : form_(form) {}
  void onScaleChange() { form_.MapView().ScaleChange(form_); }
  using Handlers = platform::com::EventHandlers<
      platform::com::On<dispid::IDocumentEvents::ScaleChange, &DocEvents::onScaleChange>>;

 private:
  Form1& form_;
};

// The map window's seven mouse events reach the map view.
class Form1::WndEvents : public platform::com::DispEventSink<Form1::WndEvents, DIID_IWindowEvents> {
 public:
  explicit WndEvents(Form1& form) : form_(form) {}
  template <int Event>
  void on(int32_t flags, double x, double y) {
    form_.MapView().WindowMouse(form_, Event, flags, x, y);
  }
  using Handlers = platform::com::EventHandlers<
      platform::com::On<1, &WndEvents::on<1>>, platform::com::On<2, &WndEvents::on<2>>,
      platform::com::On<3, &WndEvents::on<3>>, platform::com::On<4, &WndEvents::on<4>>,
      platform::com::On<5, &WndEvents::on<5>>, platform::com::On<6, &WndEvents::on<6>>,
      platform::com::On<7, &WndEvents::on<7>>>;

 private:
  Form1& form_;
};

Form1::Form1(QWidget* parent) : Form1(Form1Services{}, parent) {}

Form1::Form1(Form1Services services, QWidget* parent)
    : QWidget(parent),
      tmrCheck(schedulerOf(services), 2000),
      tmrDaemon(schedulerOf(services), 2000),
      ScrollAreaTimer1(schedulerOf(services), 20),
      ScrollAreaTimer2(schedulerOf(services), 1000),
      tmrPaneScrollStop(schedulerOf(services), 300),
      services_(std::move(services)) {
  if (!services_.scheduler) services_.scheduler = &platform::ui::eventLoopScheduler();
  if (!services_.mapSite) services_.mapSite = StandInMapControlSite();
  if (!services_.mapView) services_.mapView = std::make_unique<MapViewServices>();
  if (!services_.informers) services_.informers = std::make_unique<InformerServices>();
  if (!services_.windows) services_.windows = std::make_unique<WindowServices>();
  if (!services_.cardPane) services_.cardPane = std::make_unique<::CardPane>();
  if (!services_.search) services_.search = std::make_unique<SearchServices>();
  if (!services_.editor) services_.editor = std::make_unique<CardEditorLink>();
  setWindowTitle(QString::fromUtf8(torvel_main::kPublishedName.data(),
                                   static_cast<qsizetype>(torvel_main::kPublishedName.size())));
  build();
}

Form1::~Form1() {
  // The boxes still get events while the window's widgets go; the filter would read a Form1 that is gone.
  delete searchFilter_;
  delete mapLeaveWatch_;
  if (FormHooked) mdlHookForm::UnhookForm(*this);
  // The sinks disconnect before the document and window go.
  docEvents_.reset();
  wndEvents_.reset();
}

// The window's design state: every pane in place with its design size; the placeholder shown, the
// map hidden, the search box and the card pane disabled, all timers off.
void Form1::build() {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor::fromRgb(kBackColor));
  setPalette(palette);
  setAutoFillBackground(true);

  auto box = [this](const char* name, int w, int h) {
    auto* b = new platform::ui::PictureBox(this);
    b->setObjectName(QString::fromLatin1(name));
    platform::ui::resizeNow(b, w, h);
    return b;
  };
  auto standIn = [this](QWidget* parent, const char* name, int w, int h) {
    auto* s = new QWidget(parent);
    s->setObjectName(QString::fromLatin1(name));
    platform::ui::resizeNow(s, w, h);
    return s;
  };
  auto statePicture = [this](const char* name, int w, int h) {
    auto* b = new mdlMisc::StatePictureBox(name, this);
    b->move(b->x(), 77);
    platform::ui::resizeNow(b, w, h);
    return b;
  };

  Logo = box("Logo", 128, 58);
  Logo->move(26, 14);
  // The news strip shows the box with its first logo; until then there is nothing to click.
  Logo->setBackColor(0x00E8EADA);  // RGB(218, 234, 232), red in the low byte
  Logo->clear();
  Logo->hide();
  ScrollArea = standIn(this, "ScrollArea", 1096, 77);
  ScrollArea->move(168, 0);
  Tabs = new torvel_tabs(this);
  Tabs->move(14, 77);

  MapWindowWait = box("MapWindowWait", 806, 869);
  MapWindowWait->setBackColor(torvel_map::kMapBackColor);  // "eeeed7", as the map
  MapWindowWait->clear();
  MapWindow = services_.mapSite->CreateMapWindow(this);
  MapWindow->hide();
  mapLeaveWatch_ = new LeaveWatch(MapWindow, [this] { MapView().MapPointerLeft(*this); });
  MapWindow->installEventFilter(mapLeaveWatch_);
  WelcomeWindow = new html::torvel_welcome(html::programShellServices(), *this, this);
  WelcomeWindow->hide();
  RequestsWindow = services_.informers->CreateRequestsWindow(*this, this);
  if (RequestsWindow) {
    RequestsWindow->setObjectName(QStringLiteral("RequestsWindow"));
    platform::ui::resizeNow(RequestsWindow, 806, 869);
  } else {
    RequestsWindow = standIn(this, "RequestsWindow", 806, 869);
  }
  RequestsWindow->hide();
  SettingsWindow = new torvel_settings(
      {[this](bool on) { MapView().SetAA(*this, on); }, [this] { MapView().Interface_MapControls(*this); }}, this);
  platform::ui::resizeNow(SettingsWindow, 806, 869);
  SettingsWindow->hide();

  PaneInfo = standIn(this, "PaneInfo", 437, 861);
  PaneInfo->hide();
  PaneCart = standIn(this, "PaneCart", 437, 861);
  PaneCart->hide();
  PaneCart->setEnabled(false);
  OrgFrame = standIn(PaneCart, "OrgFrame", 874, 861);
  if (services_.mapData.table) cardMap_ = std::make_unique<torvel_data::CardMapLookup>(*services_.mapData.table);
  if (services_.mapData.photos)
    cardPhotos_ = std::make_unique<torvel_data::CardPhotoCatalogue>(*services_.mapData.photos);
  const auto& program = torvel_main::State();
  ucCarts = new cartslist::torvel_scartslist_sc(
      {&CardData().carts, cardMap_.get(), program.AppFolder, program.KioskModeOn,
       [](const std::string& line) { torvel_main::LogEvent(line, false); }},
      *services_.scheduler, program.DragThreshold, OrgFrame);
  ucCarts->setObjectName(QStringLiteral("ucCarts"));
  platform::ui::resizeNow(ucCarts, 437, 861);
  ucHTML = new html::torvel_shtml_sc(html::programShellServices(), OrgFrame);
  static_cast<QWidget*>(ucHTML)->move(437, 0);

  OrgBackPNG = statePicture("OrgBackPNG", 134, 70);
  OrgPrevPNG = statePicture("OrgPrevPNG", 91, 70);
  OrgNextPNG = statePicture("OrgNextPNG", 91, 70);
  OrgUpPNG = statePicture("OrgUpPNG", 61, 70);
  OrgDownPNG = statePicture("OrgDownPNG", 61, 70);
  OrgSearchPNG = statePicture("OrgSearchPNG", 428, 53);
  OrgKBPNG = statePicture("OrgKBPNG", 200, 58);
  for (QWidget* w : std::initializer_list<QWidget*>{OrgBackPNG, OrgPrevPNG, OrgNextPNG, OrgUpPNG, OrgDownPNG,
                                                    OrgSearchPNG, OrgKBPNG})
    w->hide();
  // The scroll buttons lie over the right end of the search box frame: they stay whole and clickable.
  OrgUpPNG->raise();
  OrgDownPNG->raise();

  tSearch = new QLineEdit(OrgSearchPNG);
  tSearch->setObjectName(QStringLiteral("tSearch"));
  tSearch->setFrame(false);
  tSearch->setGeometry(search_box::kLeft, search_box::kTop, search_box::kWidth, search_box::kHeight);
  tSearch->setEnabled(false);
  tSearch2 = new QLineEdit(OrgSearchPNG);
  tSearch2->setObjectName(QStringLiteral("tSearch2"));
  tSearch2->setFrame(false);
  tSearch2->resize(search_box::kIdWidth, search_box::kHeight);
  tSearch2->hide();
  wireSearch();

  auto mapButton = [this](const char* stem) {
    auto* b = new torvel_button(*services_.scheduler, this);
    b->setObjectName(QString::fromLatin1(stem));
    b->LoadResPictures(stem, true, true, false, true);
    b->RepeateRate(200);
    b->hide();
    return b;
  };
  MapPlus = mapButton("MAPPLUS");
  MapMinus = mapButton("MAPMINUS");
  MapLeft = mapButton("MAPLEFT");
  MapRight = mapButton("MAPRIGHT");
  MapUp = mapButton("MAPUP");
  MapDown = mapButton("MAPDOWN");

  TabFrameLT = box("TabFrameLT", 8, 8);
  TabFrameLB = box("TabFrameLB", 8, 8);
  TabFrameLM = box("TabFrameLM", 8, 8);
  TabFrameCT = box("TabFrameCT", 8, 1);
  TabFrameCB = box("TabFrameCB", 8, 8);
  TabFrameRT = box("TabFrameRT", 8, 8);
  TabFrameRB = box("TabFrameRB", 8, 8);
  TabFrameRM = box("TabFrameRM", 8, 8);

  ucKeyBoard = new torvel_kb(*services_.scheduler, this);
  ucKeyBoard->setObjectName(QStringLiteral("ucKeyBoard"));
  ucKeyBoard->hide();
  wireEnds();
  services_.cardPane->Attach(*this);
}

void Form1::Form_Load() {
  applyStartFrame();
  if (LoadHandler) {
    LoadHandler(*this);
  } else {
    LoadMainWindow();
  }
  if (!isVisible() && !unloaded_) showFrame();
}

// Both sizes given: a normal window of that outer size. Otherwise kiosk mode has neither border nor
// caption, and a window stays maximised. "fullscreen" takes border and caption away in any case.
void Form1::applyStartFrame() {
  const auto& s = torvel_main::State();
  sized_ = s.StartWidth != 0 && s.StartHeight != 0;
  const bool frameless = s.FullScreenOn || (!sized_ && s.KioskModeOn);
  if (frameless) {
    setWindowFlag(Qt::FramelessWindowHint, true);
    setWindowTitle(QString());
  }
  if (sized_) {
    setWindowState(Qt::WindowNoState);
    const QSize set = torvel_main::ProgramSetSize(pixels(s.StartWidth), pixels(s.StartHeight));
    ProgramSetSize = set;
    resize(set);
  } else {
    fitToScreen();
    setWindowState(Qt::WindowMaximized);
    // A bare X server has no window manager to keep a maximised window on the screen when the
    // screen changes (xrandr): the window follows it itself.
    if (QScreen* screen = screenOf(this)) {
      const auto follow = [this] {
        if (!ProgramSetSize && isMaximized() && frameGeometry() == geometry()) fitToScreen();
      };
      connect(screen, &QScreen::geometryChanged, this, follow);
      connect(screen, &QScreen::availableGeometryChanged, this, follow);
    }
  }
}

// A maximised window is the window manager's to size, and a bare X server has none: the window
// takes the screen itself, the whole screen without a frame (a kiosk), else the screen's free area.
void Form1::fitToScreen() {
  const QScreen* screen = screenOf(this);
  if (!screen) return;
  const bool frameless = windowFlags().testFlag(Qt::FramelessWindowHint);
  setGeometry(frameless ? screen->geometry() : screen->availableGeometry());
}

void Form1::showFrame() {
  show();
  if (!sized_) return;
  // The switches give the outer size; the frame is known only once the window is shown.
  const QSize frame = frameGeometry().size() - geometry().size();
  if (ProgramSetSize) SetProgramSize(ProgramSetSize->width() - frame.width(), ProgramSetSize->height() - frame.height());
}

bool Form1::LoadMainWindow() {
  int step = 1;
  try {
    runLoad(step);
    return true;
  } catch (const std::exception& e) {
    // Nothing half-loaded runs on: the failure is told and the program ends.
    log("FormLoad    Failed    " + std::to_string(step) + "    " + e.what());
    if (!torvel_main::State().KioskModeOn) {
      platform::sys::MessageBoxRequest request;
      request.text = platform::text::fromUtf8("Главное окно не загрузилось (шаг ") + std::to_string(step) + "): " + e.what();
      request.icon = platform::sys::MsgIcon::Critical;
      platform::sys::messageBox(request);
    }
    unloaded_ = true;
    unsetCursor();
    (services_.exit ? *services_.exit : torvel_main::ProgramExit()).endNow(3);
    return false;
  }
}

void Form1::runLoad(int& step) {
  const auto& s = torvel_main::State();
  step = 1;
  setCursor(Qt::WaitCursor);
  CardPaneHandle = PaneCart;
  step = 2;
  log("FormLoad    <", true);
  log("FormLoad    10");
  const double started = mdlTime::SecondsNow();
  step = 3;
  if (!s.DevelopmentBuild) {
    log("FormLoad    20    HookForm");
    services_.windows->HookForm(*this);
    log("FormLoad    20    HookForm.Ok");
  }
  // Steps 4 and 5: the frame is set by Form_Load; the window's background is the persistent image.
  step = 5;
  updateBackground();
  step = 6;
  MapLoading = true;
  step = 7;
  // Nothing of the map is painted until it is complete and shown (step 19).
  std::optional<platform::ui::RepaintLock> mapFrozen;
  bindMap();
  mapFrozen.emplace(MapWindow);
  step = 8;
  if (Doc) torvel_map::ConfigureDocument(*Doc, s.AntiAliasingOn);
  step = 9;
  log("FormLoad    30");
  services_.mapView->Interface_MapControls(*this);
  step = 10;
  // Shown first, laid out once at the size it ends up with: the start switches give the outer
  // size, known only once the window is shown. Nothing is painted before the load returns.
  showFrame();
  LoadInProgress = true;
  Form_Resize();
  step = 11;
  drawStatePicture(OrgKBPNG, "");
  mdlSet32bitIcon::SetWindowIcons(this, "_qelvar", true);
  step = 12;
  log("FormLoad    40");
  for (auto* b : {OrgBackPNG, OrgPrevPNG, OrgNextPNG, OrgUpPNG, OrgDownPNG}) drawStatePicture(b, "0");
  drawBackPicture(OrgSearchPNG);
  step = 13;
  log("FormLoad    50");
  if (Doc) Layers = torvel_map::CreateMapLayers(*Doc);
  step = 14;
  if (Doc) torvel_map::CreateStyleTemplates(*Doc, Layers, Templates);
  step = 15;
  log("FormLoad    60");
  // The map control sizes its window in its own resize handling, which the toolkit holds back while
  // the control is hidden: the initial scale is taken from the map window's real width.
  platform::ui::deliverPendingResizes(MapWindow);
  if (Doc) torvel_map::SetInitialView(*Doc, *Wnd);
  ViewUntouched = true;
  initialViewSize_ = MapWindow->size();
  step = 16;
  log("FormLoad    70");
  const MapDataBinding& map = services_.mapData;
  if (map.data && map.table && map.photos)
    torvel_data::MapDataDriver(*map.data, *map.table, services_.mapView->Builder(*this), *map.photos);
  step = 17;
  log("FormLoad    80");
  MapWindowWait->hide();
  services_.mapSite->SetVisible(true);
  MapWindow->show();
  step = 18;
  Interface("011000");
  step = 19;
  log("FormLoad    90");
  mapFrozen.reset();
  step = 20;
  log("FormLoad    100");
  services_.informers->GetRSS(*this);
  step = 21;
  log("FormLoad    110");
  ScrollAreaTimer1.setEnabled(true);
  ScrollAreaTimer2.setEnabled(true);
  if (!s.StartPage.empty()) WelcomeWindow->OpenHTMLFromFile(s.StartPage);
  step = 22;
  if (s.EditorModeOn) {
    // The id box takes the right end of the search box's field.
    tSearch2->show();
    fitSearchFields();
  }
  step = 23;
  if (!s.KioskModeOn) tmrCheck.setEnabled(true);
  step = 24;
  tSearch->setEnabled(true);
  PaneCart->setEnabled(true);
  MapLoading = false;
  LoadInProgress = false;
  // The window may have taken its final size during the load (a kiosk takes the whole screen).
  refitInitialView();
  step = 25;
  log("FormLoad    120");
  if (!s.DevelopmentBuild) {
    log("FormLoad    HookMap");
    services_.windows->HookMap(*this);
    log("FormLoad    HookMap.Ok");
  }
  step = 26;
  services_.informers->PaneInfoStart(*this);
  step = 27;
  services_.windows->LoadHint(*this);
  services_.informers->LoadSiteFeeds(*this);
  step = 28;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", mdlTime::SecondsNow() - started);
  log(std::string("FormLoad    Time    ") + seconds, true);
  log("FormLoad    >", true);
  step = 29;
  tmrDaemon.setEnabled(true);
  unsetCursor();
}

// Engine rows 1 to 3: the control's document (its property 1, late-bound), the document's window
// and that window's handle; binding subscribes this window to their events.
void Form1::bindMap() {
  const platform::com::ComPtr<IDispatch> control = services_.mapSite->Control();
  if (!control) {
    if (services_.mapSite->Required()) throw std::runtime_error("no map control");
    log("FormLoad    Map    none");
    return;
  }
  platform::com::Variant result;
  DISPPARAMS none{};
  HRESULT hr = control->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
  if (FAILED(hr)) throw torvel_map::MapCallFailed("Document", hr);
  platform::com::ComPtr<IDocument> doc;
  if ((result.vt != VT_DISPATCH && result.vt != VT_UNKNOWN) || !result.punkVal ||
      FAILED(result.punkVal->QueryInterface(IDocument::iid, doc.putVoid())) || !doc)
    throw torvel_map::MapCallFailed("Document", E_NOINTERFACE);
  Doc = doc;
  docEvents_ = std::make_unique<DocEvents>(*this);
  hr = docEvents_->advise(Doc.get());
  if (FAILED(hr)) throw torvel_map::MapCallFailed("Document events", hr);
  hr = Doc->get_Window(Wnd.put());
  if (FAILED(hr) || !Wnd) throw torvel_map::MapCallFailed("IDocument.Window", FAILED(hr) ? hr : E_POINTER);
  wndEvents_ = std::make_unique<WndEvents>(*this);
  hr = wndEvents_->advise(Wnd.get());
  if (FAILED(hr)) throw torvel_map::MapCallFailed("Window events", hr);
  LONG handle = 0;
  hr = Wnd->get_Handle(&handle);
  if (FAILED(hr)) throw torvel_map::MapCallFailed("IWindow.Handle", hr);
  MapWindowHandle = handle;
}

// The unload lets go of the window, then of the document; their event connections end with them.
void Form1::releaseWindow() {
  wndEvents_.reset();
  Wnd = nullptr;
}

void Form1::releaseDocument() {
  docEvents_.reset();
  Doc = nullptr;
}

void Form1::updateBackground() {
  if (background_.size() == size()) return;
  background_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  background_.fill(kBackColor);
}

void Form1::drawStatePicture(mdlMisc::StatePictureBox* box, std::string_view state) {
  mdlMisc::SetStatePicture(*box, background_, state);
}

void Form1::drawBackPicture(mdlMisc::StatePictureBox* box) { mdlMisc::SetBackPicture(*box, background_); }

// A map nobody has moved yet keeps the initial view for the size it has now: a window manager may
// maximise the window, or a kiosk take the whole screen, after the view was first set.
void Form1::refitInitialView() {
  if (!ViewUntouched || !Doc || !Wnd || MapWindow->size() == initialViewSize_) return;
  initialViewSize_ = MapWindow->size();
  try {
    torvel_map::SetInitialView(*Doc, *Wnd);
  } catch (const torvel_map::MapCallFailed& e) {
    log(std::string("Form    Resize    InitialView    ") + e.what());
  }
}

void Form1::Form_Resize() {
  PaneWidth = 437;
  if (isMinimized()) {
    log("Form    Resize    Canceled");
    return;
  }
  log("Form    Resize    <", true);
  log("Form    Resize    10");
  log("Form    Resize    20");
  log("Form    Resize    30");
  updateBackground();
  laidOutSize_ = size();
  const int W = width();
  const int H = height();
  const int P = PaneWidth;
  place(PaneCart, W - P - 8, 147, P, H - 147 - 16);
  place(PaneInfo, W - P - 8, 147, P, H - 147 - 16);
  place(ucHTML, P, static_cast<QWidget*>(ucHTML)->y(), P, PaneCart->height());
  place(OrgFrame, OrgFrame->x(), OrgFrame->y(), 2 * P, PaneCart->height());
  place(ucCarts, ucCarts->x(), ucCarts->y(), P, PaneCart->height());
  OrgBackPNG->move(W - 448, 77);
  OrgPrevPNG->move(W - 311, 77);
  OrgNextPNG->move(W - 220, 77);
  OrgUpPNG->move(W - 127, 77);
  OrgDownPNG->move(W - 66, 77);
  OrgSearchPNG->move(W - 450 + 8, 77);
  OrgKBPNG->move(W - 650 - 16, 77);
  log("Form    Resize    40");
  place(MapWindow, 19, 136, W - 19 - P - 18, H - 136 - 8 - 11);
  for (QWidget* cover : {static_cast<QWidget*>(MapWindowWait), static_cast<QWidget*>(WelcomeWindow), RequestsWindow,
                         static_cast<QWidget*>(SettingsWindow)})
    place(cover, MapWindow->x(), MapWindow->y(), MapWindow->width(), MapWindow->height());
  MapWindowWait->clear();
  // A wide map stays wide: narrowed under a hidden side column it would leave that column empty
  // until the next search. The windows over it follow it.
  if (!CurrentPanelState.empty() && CurrentPanelState[0] == '1') {
    MapWindow->resize(W - 19 - 19, MapWindow->height());
    for (QWidget* cover : {static_cast<QWidget*>(WelcomeWindow), RequestsWindow, static_cast<QWidget*>(SettingsWindow)})
      if (cover->isVisible()) cover->resize(MapWindow->width(), cover->height());
  }
  PlaceMapButtons();
  placeFrame();
  if (!LoadInProgress) refitInitialView();
  const int mapLeft = MapWindow->x();
  const int centred = mapLeft + half(MapWindow->width() - ucKeyBoard->width());
  ucKeyBoard->move(centred > 32 ? centred : 32, MapWindow->y() + half(MapWindow->height() - ucKeyBoard->height()));
  if (!LoadInProgress) {
    for (auto* b : {OrgBackPNG, OrgPrevPNG, OrgNextPNG, OrgUpPNG, OrgDownPNG}) drawStatePicture(b, "");
    drawBackPicture(OrgSearchPNG);
    if (torvel_main::State().MapControlsOn) {
      drawStatePicture(OrgKBPNG, "");
      OrgKBPNG->show();
    }
  }
  place(ScrollArea, ScrollArea->x(), ScrollArea->y(), W - ScrollArea->x() - 16, ScrollArea->height());
  services_.informers->TickerInit(*this);
  if (ScrollArea->isHidden()) ScrollArea->show();
  log("Form    Resize    >", true);
}

void Form1::PlaceMapButtons() {
  const int L = MapWindow->x(), T = MapWindow->y(), MW = MapWindow->width(), MH = MapWindow->height();
  MapLeft->move(L + 20, T + half(MH) - half(MapLeft->height()));
  MapRight->move(L + MW - MapRight->width() - 20, T + half(MH) - half(MapRight->height()));
  MapUp->move(L + half(MW) - half(MapUp->width()), T + 20);
  MapDown->move(L + half(MW) - half(MapDown->width()), T + MH - MapDown->height() - 20);
  MapPlus->move(L + 20, T + 20);
  MapMinus->move(L + 20, MapPlus->y() + MapPlus->height() + 20);
}

// The frame's pieces from the map's place: corners at their places, edges stretched along the map.
void Form1::placeFrame() {
  const int H = height();
  auto piece = [this](platform::ui::PictureBox* p, int x, int y, int w, int h) {
    const QSize before = p->size();
    place(p, x, y, w, h);
    auto [it, fresh] = framePictures_.try_emplace(p);
    if (fresh) it->second = platform::ui::bitmapResource(p->objectName().toStdString()).convertToFormat(QImage::Format_RGB32);
    if (it->second.isNull() || p->width() == 0 || p->height() == 0) return;
    if (!fresh && before == p->size()) return;  // moved only: the picture is still right
    p->setImage(it->second.scaled(p->size()));
  };
  piece(TabFrameLT, 11, 135, 8, 8);
  piece(TabFrameLB, 11, H - TabFrameLB->height() - 11, 8, 8);
  piece(TabFrameLM, 11, TabFrameLT->y() + TabFrameLT->height(), 8,
        H - (TabFrameLT->y() + TabFrameLT->height()) - TabFrameLB->height() - 11);
  const int innerLeft = TabFrameLB->x() + TabFrameLB->width();
  piece(TabFrameCT, innerLeft, 135, MapWindow->width(), TabFrameCT->height());
  piece(TabFrameCB, innerLeft, H - TabFrameCB->height() - 11, MapWindow->width(), TabFrameCB->height());
  const int right = MapWindow->x() + MapWindow->width();
  piece(TabFrameRB, right, H - TabFrameLB->height() - 11, 8, 8);
  piece(TabFrameRT, TabFrameRB->x(), 135, 8, 8);
  piece(TabFrameRM, TabFrameRB->x(), TabFrameRT->y() + TabFrameRT->height(), 8,
        H - TabFrameRB->height() - (TabFrameRT->y() + TabFrameRT->height()) - 11);
}

void Form1::setMapWidth(int width) {
  place(MapWindow, MapWindow->x(), MapWindow->y(), width, MapWindow->height());
  placeFrame();
}

void Form1::Interface(const std::string& sState) {
  if (sState == CurrentPanelState) return;
  const platform::ui::RepaintLock lock(this);
  std::string resolved = sState;
  const auto differs = [&](size_t i) { return i >= CurrentPanelState.size() || CurrentPanelState[i] != sState[i]; };
  if (!resolved.empty() && differs(0)) {
    if (resolved[0] == '0') {
      setMapWidth(width() - MapWindow->x() - PaneWidth - 18);
    } else if (resolved[0] == '1') {
      SavedPanelState = CurrentPanelState;
      setMapWidth(width() - 19 - 19);
    }
    PlaceMapButtons();
  }
  for (size_t i = 1; i < resolved.size() && i < 6; ++i) {
    if (!differs(i)) continue;
    // The comparison is made before "z" is resolved, so a "z" always restores the saved element.
    if (resolved[i] == 'z' && i < SavedPanelState.size()) resolved[i] = SavedPanelState[i];
    applyElement(static_cast<int>(i) + 1, resolved[i]);
  }
  CurrentPanelState = resolved;
}

void Form1::applyElement(int position, char c) {
  if (c != '0' && c != '1') return;
  const bool on = c == '1';
  switch (position) {
    case 2: PaneInfo->setVisible(on); break;
    case 3:
      if (!on || torvel_main::State().MapControlsOn) {
        OrgKBPNG->setVisible(on);
        services_.mapView->ApplyMapButtons(*this, on);
      }
      OrgSearchPNG->setVisible(on);
      break;
    case 4: PaneCart->setVisible(on); break;
    case 5:
      for (QWidget* w : {OrgBackPNG, OrgPrevPNG, OrgNextPNG}) w->setVisible(on);
      break;
    case 6:
      for (QWidget* w : {OrgUpPNG, OrgDownPNG}) w->setVisible(on);
      fitSearchFields();
      break;
    default: break;
  }
}

// The text boxes fill the search box frame's field, the id box (editor mode) at its right end.
// While the scroll buttons show they cover the field's right end: the boxes then end left of them,
// so that nothing typed goes under a button.
void Form1::fitSearchFields() {
  int right = search_box::kLeft + search_box::kWidth;
  if (!OrgUpPNG->isHidden()) right = std::min(right, OrgUpPNG->x() - OrgSearchPNG->x() - search_box::kGapToButtons);
  const int idWidth = tSearch2->isHidden() ? 0 : tSearch2->width();
  tSearch->resize(std::max(right - search_box::kLeft - idWidth, 0), search_box::kHeight);
  tSearch2->move(tSearch->x() + tSearch->width(), tSearch->y());
}

std::string Form1::RubricName(int number) const {
  // The same card table the search reads.
  return (services_.cards ? *services_.cards : torvel_main::Cards()).rubrics(number);
}

void Form1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The load lays the window out itself; afterwards every size change does (showing the window
  // delivers the size it was laid out for once more: nothing to do then).
  if (CurrentPanelState.empty() && !LoadInProgress) return;
  if (size() == laidOutSize_ && !isMinimized()) return;
  Form_Resize();
}

void Form1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized()) Form_Resize();
}

// The start-up benchmark measures up to the first frame of this window: when it names a file in
// QELVAR_FIRST_FRAME_FILE, the monotonic time of that frame (nanoseconds) is written there once.
void Form1::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (painted_) return;
  painted_ = true;
  const char* file = std::getenv("QELVAR_FIRST_FRAME_FILE");
  if (!file || !*file) return;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  if (std::FILE* out = std::fopen(file, "w")) {
    std::fprintf(out, "%lld\n", static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
    std::fclose(out);
  }
}

void Form1::closeEvent(QCloseEvent* event) {
  event->accept();
  Form_Unload();
}

// Escape reaching the window itself (the shortcut takes it wherever the focus is) clicks the
// Escape button too.
void Form1::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    cmdEsc->click();
    return;
  }
  QWidget::keyPressEvent(event);
}
