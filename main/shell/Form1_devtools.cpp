// Developer tools, unreachable from the window: the map pictures refresher (the map's four fixed
// pictures, sized in pixels at every scale), the drawing test, the address matcher, the zoom
// buttons, the random number lists and the stop of the result list's upward scrolling.

#include "main/shell/Form1.h"
#include "main/shell/log.h"
#include "main/shell/mdlTime.h"
#include "main/shell/torvel_main.h"
#include "main/shell/address_matcher.h"
#include "main/shell/mdlFileSystem.h"
#include "main/shell/mdlMisc_window.h"
#include "main/shell/settings_keys.h"
#include "platform/com/variant.h"
#include "platform/settings/store.h"
#include "platform/sys/messagebox.h"
#include "platform/text/qstring.h"
#include "platform/ui/repaint_lock.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <random>

namespace {

// One fixed map picture. Its size is in pixels but its anchor is in document units, so the
// document size has to be worked out again for every scale.
struct MapPicture {
  const char* file;  // under the program folder
  int width, height;  // pixels
  double x, y;        // the anchor, document units
  bool centred;       // the anchor is the picture's centre, else its top-left corner
};

// The picture's corner sits 0.12 left and 0.2 up of where the anchor puts it.
constexpr double kShiftX = 0.12, kShiftY = 0.2;

constexpr MapPicture kPictures[] = {
    {"html/misc/sign_stela_52x.png", 48, 52, 8.37, 8.66, false},
    {"logotypes/CH0101.gif", 111, 60, 9.77, 8.15, true},
    {"logotypes/CH0301.gif", 111, 60, 10.75, 9.39, true},
    {"html/misc/sign_tl35_111x.png", 76, 111, 10.06, 5.27, true},
};

// Turns a failed engine call into a MapCallFailed exception that names the call. The calling
// routine stops there, and whatever it has already changed on the map stays changed.
void check(HRESULT hr, const char* call) {
  if (FAILED(hr)) throw torvel_map::MapCallFailed(call, hr);
}

// Empties a class of its shapes. The count is read once, and each pass deletes item 0, because the
// remaining shapes move down after a deletion; an advancing index would skip every second one. A
// missing class or collection counts as already empty.
void deleteAll(IClass* cls) {
  if (!cls) return;
  platform::com::ComPtr<IShapes> shapes;
  check(cls->get_Shapes(shapes.put()), "IClass.Shapes");
  if (!shapes) return;
  LONG count = 0;
  check(shapes->get_Count(&count), "IShapes.Count");
  for (LONG i = 0; i < count; ++i) {
    platform::com::ComPtr<IShape> first;
    // The collection counts from 0.
    check(shapes->Item(platform::com::Variant(int32_t{0}), first.put()), "IShapes.Item");
    if (first) check(first->Delete(), "IShape.Delete");
  }
}

}  // namespace

// Both picture classes are emptied before anything is added, so repeated runs do not pile up
// copies. If a call fails after that, the exception leaves the map with only the pictures added so
// far.
void Form1::Command8_Click() {
  if (!Doc) return;
  const double started = mdlTime::SecondsNow();
  deleteAll(Templates.PictureClass.get());
  deleteAll(Templates.PictureClass2.get());
  for (const MapPicture& p : kPictures) {
    double w = 0, h = 0;
    // Converts the pixel size into document units at the current scale; this keeps the picture the
    // same size on screen after a zoom.
    check(Doc->WindowToDocumentX(p.width, &w), "IDocument.WindowToDocumentX");
    check(Doc->WindowToDocumentY(p.height, &h), "IDocument.WindowToDocumentY");
    // AddPicture gets the top-left corner, so a centred anchor also moves back by half the size.
    // With w = 2, the anchor 9.77 gives 9.77 - (1 + 0.12) = 8.65; the uncentred 8.37 gives 8.25 at
    // any scale.
    const double x = p.centred ? p.x - (w / 2 + kShiftX) : p.x - kShiftX;
    const double y = p.centred ? p.y - (h / 2 + kShiftY) : p.y - kShiftY;
    MapView().AddPicture(*this, x, y, w, h, torvel_main::State().AppFolder + p.file);
  }
  char took[32];
  std::snprintf(took, sizeof took, "%.6f", mdlTime::SecondsNow() - started);
  torvel_main::LogEvent(std::string("Map    PicturesRedrawTime    ") + took, false);
}

namespace {

// Halves to even, as the drawing test's colours are rounded; above 255 counts as 255.
std::uint32_t red(double value) {
  // So 2.5 becomes 2 and 3.5 becomes 4.
  const double r = std::nearbyint(value);  // the default rounding mode: halves to even
  return static_cast<std::uint32_t>(std::clamp(r, 0.0, 255.0));
}

}  // namespace

// Adds 50 circles with x in [10, 11) and y in [5, 6), then sets scale and centre so that their
// positions fill the map window. It deletes nothing, so each run adds to the circles already
// there.
void Form1::Command1_Click() {
  if (!Doc || !Wnd || !Templates.ArcClass) return;
  std::mt19937 random(static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::uniform_real_distribution<double> next(0, 1);
  // The starting limits lie outside the range of the coordinates, so the first circle replaces all
  // four.
  double minX = 255, minY = 255, maxX = 0, maxY = 0;
  for (int i = 0; i < 50; ++i) {
    const double x = next(random) + 10, y = next(random) + 5, s = next(random);
    // The same s sets the size, from 0.025 to just under 0.075, and the ground colour below, from
    // 255 down to about 127: the larger the circle, the lower its colour value.
    const double size = s * 0.05 + 0.025;
    platform::com::ComPtr<IArc> arc;
    check(Templates.ArcClass->Create(atSegment, x, y, size, size, 0, 6, arc.put()), "IArcClass.Create");
    // A call can report success and still hand back no object; that is treated as a failure before
    // the pointer is used.
    if (!arc) throw torvel_map::MapCallFailed("IArcClass.Create", E_POINTER);
    check(arc->put_CustomDraw(VARIANT_TRUE), "IShape.CustomDraw");
    platform::com::ComPtr<IStyles> styles;
    check(arc->get_Styles(styles.put()), "IShape.Styles");
    if (!styles) throw torvel_map::MapCallFailed("IShape.Styles", E_POINTER);
    check(styles->put_Color(red(next(random) * 128 + 128)), "IStyles.Color");
    check(styles->put_GroundColor(red(255 - s * 128)), "IStyles.GroundColor");
    minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  double scale = 0, width = 0, height = 0;
  check(Doc->get_CurrentScale(&scale), "IDocument.CurrentScale");
  check(Doc->WindowToDocumentX(MapWindow->width(), &width), "IDocument.WindowToDocumentX");
  check(Doc->WindowToDocumentY(MapWindow->height(), &height), "IDocument.WindowToDocumentY");
  // The scale at which the circles' span exactly fills the window on this axis. At scale 1000,
  // with 4 units visible and a span of 1, it is 1000 / (4 / 1) = 250. The larger of the two
  // results shows both spans whole, and the factor 1.1 adds a margin.
  const double sx = scale / (width / (maxX - minX));
  const double sy = scale / (height / (maxY - minY));
  // Held until the method returns, so the new scale and both centre moves appear together.
  const platform::ui::RepaintLock lock(MapWindow);
  check(Doc->put_CurrentScale(1.1 * std::max(sx, sy)), "IDocument.CurrentScale");
  for (const bool horizontal : {true, false}) {
    platform::com::ComPtr<IPoint> centre;
    check(Wnd->get_Center(centre.put()), "IWindow.Center");
    if (!centre) throw torvel_map::MapCallFailed("IWindow.Center", E_POINTER);
    check(horizontal ? centre->put_X((minX + maxX) / 2) : centre->put_Y((minY + maxY) / 2), "IPoint");
  }
}

void Form1::Command7_Click() {
  namespace k = torvel_main::keys;
  const std::string file = platform::settings::Store::user().getSetting(
      k::DevelopmentApp, k::DevelopmentSection, k::AddressMatcherFile, torvel_main::State().AppFolder + "newcards.txt");
  const auto tell = [](const std::string& text) {
    platform::sys::MessageBoxRequest request;
    request.text = text;
    platform::sys::messageBox(request);
  };
  std::string text;
  try {
    text = mdlFileSystem::ReadFileToString(file, 1049);
  } catch (const std::exception&) {
    // The method ends here, before the clipboard is cleared, so its old content survives an
    // unreadable file.
    tell("The new-card file cannot be read: " + file);
    return;
  }
  // Stands in when no object table is bound: the matcher then runs against an empty table. It is
  // static, so the reference below stays valid.
  static const torvel_data::MapObjectTable noObjects;
  const torvel_data::MapObjectTable& table = MapData().table ? *MapData().table : noObjects;
  const torvel_devtools::AddressMatch match = torvel_devtools::MatchAddresses(text, table, tell);
  mdlMisc::SelectRussianLayout();
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(platform::text::toQString(match.report));
}

// Each step reads the scale again and asks for a tenth less in the divisor sense: 1000, then 909,
// 826, 751 and 683. Events are processed between steps so that the intermediate views can be
// painted, but not after the last one.
void Form1::Command5_Click() {
  if (!Doc) return;
  for (int step = 0; step < 4; ++step) {
    double scale = 0;
    check(Doc->get_CurrentScale(&scale), "IDocument.CurrentScale");
    MapView().ZoomMap(*this, scale / 1.1);
    if (step < 3) QCoreApplication::processEvents();
  }
}

// A larger scale number shows more of the map, so 1000 becomes 1100. One press undoes only one of
// the four steps of Command5_Click.
void Form1::Command6_Click() {
  if (!Doc) return;
  double scale = 0;
  check(Doc->get_CurrentScale(&scale), "IDocument.CurrentScale");
  check(Doc->put_CurrentScale(scale * 1.1), "IDocument.CurrentScale");
}

// A frame position other than 0 is what Tabs_ClickOnBack takes as an open card page when it picks
// the panel state.
void Form1::mnDoSome_Click() { OrgFrame->move(-PaneWidth, OrgFrame->y()); }

// Both lists are replaced on each run, and the clock seeds the generator, so the numbers differ
// between runs. A draw of 0.5 gives 10.5 for x and 7.5 for y.
void Form1::Command2_Click() {
  std::mt19937 random(static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::uniform_real_distribution<double> next(0, 1);
  RandomXs.assign(50, 0);
  RandomYs.assign(50, 0);
  for (std::size_t i = 0; i < 50; ++i) {
    RandomXs[i] = next(random) + 10;
    RandomYs[i] = next(random) * 5 + 5;
  }
}

void Form1::Command9_Click() {
  if (ucCarts) ucCarts->ScrollUpStop();
}
