#include "engine/document/document.h"

#include "engine/automation/lineforge_foundation.h"
#include "engine/document/display.h"
#include "engine/document/strings.h"
#include "engine/document/utilities.h"
#include "engine/shapes/class_kinds.h"
#include "platform/settings/store.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

// A new document shows 15 × 18 inches, a letter sheet's drawing area.
constexpr CDRect kDefaultArea{0, 0, 0.381, 0.4572};

struct Unit {
  double metres;
  const char* name;
};
// The position in this table is the unit index that the document stores, so reordering or
// inserting entries would change the meaning of indexes already in use.
constexpr Unit kUnits[] = {
    {1e-10, "A"}, {0.001, "mm"}, {0.01, "cm"}, {0.0254, "in"}, {0.3048, "ft"}, {1.0, "m"}, {1000.0, "km"}, {1609.344, "mi"},
};
constexpr int kUnitCount = static_cast<int>(std::size(kUnits));

// The display mode below which the engine warns that it was not made for it.
constexpr int kMinDisplayWidth = 800;
constexpr int kMinDisplayHeight = 600;
constexpr int kMinDisplayDepth = 16;

// Without print settings: full size (1000 mm of paper per metre) on a 600-dpi printer.
constexpr double kPlainPrintScale = 1000;
// About 23.62 dots per millimetre; with the full-size scale, 0.0254 m comes to 0.0254 × 1000 ×
// 23.62, or about 600 dots.
constexpr double kPlainDotsPerMM = 600 / 25.4;

// The hatch that marks selected shapes while a window shows the document.
constexpr int kSelectionHatch = 3;  // backward diagonal
constexpr platform::gfx::Argb kSelectionFore = 0x8FFFFFFF;
constexpr platform::gfx::Argb kSelectionBack = 0x8F808080;

// Stores the switch as 1 or 0 for the current user, under the key from which the constructor reads
// the starting value of each new document.
void writeSetting(std::string_view name, bool on) {
  using namespace platform::settings;
  RegKey(Store::user(), Hive::CurrentUser, VTXGlobalNS::kSettingsKey).writeNumber(name, on ? 1 : 0);
}

// Zero, negative, infinite and NaN resolutions become 96, so the pixels-per-metre factors are
// always built from a positive finite number.
double validDpi(double dpi) { return std::isfinite(dpi) && dpi > 0 ? dpi : 96; }

}  // namespace

// A full-size mapping on a plain printer, until printing supplies the real one.
class CVTXPlainPrinterMapping final : public PrinterMapping {
 public:
  explicit CVTXPlainPrinterMapping(const CDRect& area) : area_(area) {}
  // Measures from the area's top left corner, so that corner lands on dot (0, 0) wherever the area
  // lies in document space.
  CPoint DocToPDC(double x, double y) const override {
    return {ViewTransform::Trunc((x - area_.left) * kPlainPrintScale * kPlainDotsPerMM),
            ViewTransform::Trunc((y - area_.top) * kPlainPrintScale * kPlainDotsPerMM)};
  }
  double GetPrintScale() const override { return kPlainPrintScale; }
  double GetDotsPerMMX() const override { return kPlainDotsPerMM; }
  double GetDotsPerMMY() const override { return kPlainDotsPerMM; }

 private:
  // A reference, not a copy: the mapping follows later changes of the area and must not outlive
  // the document that holds it.
  const CDRect& area_;
};

CVTXDocumentCOM::CVTXDocumentCOM() : point_(this, DIID_IDocumentEvents) {
  VTXGlobalNS::RegisterEngineTypes();
  VTXGlobalNS::RegisterLayerClass();
  grid_.SetOwner(this);
  resetPrivateData();
  transition_ = true;
  std::uint32_t value = 0;
  // On by default: a missing setting leaves anti-aliasing on and only a stored 0 turns it off.
  // High-quality pictures below work the other way round and need a stored non-zero value.
  antiAliasing_ = !VTXGlobalNS::SmartQueryRegValue(VTXGlobalNS::kSettingsKey, "AntiAliasing", value) || value != 0;
  value = 0;
  highQualityPictures_ =
      VTXGlobalNS::SmartQueryRegValue(VTXGlobalNS::kSettingsKey, "HighQualityPictures", value) && value != 0;
  // Fills in the pixels-per-metre factors, which resetPrivateData does not touch; it also stays
  // out of later resets, so they survive DeleteContents.
  acceptResolution();
}

CVTXDocumentCOM::~CVTXDocumentCOM() {
  destroyPrintDialog();
  dropAutomationObjects();
  // Hosts reset the document before they let it go; whatever is left goes quietly.
  holder_ = &nullHolder_;
  transition_ = true;
  curLayer_ = nullptr;
  while (!layers_.empty()) {
    CVTXLayer* layer = layers_.back();
    // Taken off the list before it is deleted, so nothing reached from the layer's destructor can
    // find a half-destroyed layer there.
    layers_.pop_back();
    delete layer;
  }
  point_.disconnectAll();
}

HRESULT CVTXDocumentCOM::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
  return platform::com::findConnectionPoint(riid, point, {&point_});
}

// ---------------------------------------------------------------------------------------------
// Life cycle

void CVTXDocumentCOM::InitHolder(IVTXDocumentHolder* holder, bool frameworkHosted) {
  holder_ = holder ? holder : &nullHolder_;
  frameworkHosted_ = frameworkHosted;
}

bool CVTXDocumentCOM::Reset() {
  transition_ = false;
  DeleteContents();
  holder_->SetStorage("");
  // Must follow DeleteContents, because each DropLayer in there sets the changed flag; cleared
  // earlier, a freshly reset document would count as modified.
  holder_->SetChangedFlag(false);
  if (window_) window_->Actualize(true);
  // DeleteContents leaves the document muted, and FCE_Open does nothing in that state, so the flag
  // has to be lifted first.
  transition_ = false;
  FCE_Open();
  return true;
}

void CVTXDocumentCOM::DeleteContents() {
  // Close goes out while the layers still exist, so its sinks can look at the contents. From the
  // next line on the event sinks hear nothing, but the holder is still told of every layer that
  // goes.
  if (!transition_) FCE_Close();
  transition_ = true;
  // Retiring the current layer here means DropLayer never meets it as current in the loop below,
  // so the holder hears of the change once.
  if (curLayer_) {
    curLayer_->OnKillCurrent();
    curLayer_ = nullptr;
    holder_->EvCurLayerChanged();
  }
  while (!layers_.empty()) {
    CVTXLayer* layer = layers_.front();
    // DropLayer only empties and unlists the layer; ownership passes to this loop, which frees it.
    // Each pass shortens the list by one, so the loop ends.
    DropLayer(layer);
    delete layer;
  }
  resetPrivateData();
  name_.clear();
  comment_.clear();
  grid_.Reset();
  printRecord_ = {};
  parameters_.RemoveAll();
}

void CVTXDocumentCOM::EvInitCompleted() {
  plugIns_.Initialize();
  // The map window's paint runs the plug-ins' drawing hooks around the document's own drawing.
  PaintHooks hooks;
  // Both hooks capture the bare document pointer. That holds because the document itself stores
  // them; a copy kept elsewhere must not be called after the document is gone.
  hooks.before = [this](std::uint32_t painter, const CDRect& area, CPoint scroll) {
    plugIns_.BeforeDraw(painter, area, scroll);
    return true;
  };
  hooks.after = [this](std::uint32_t painter, const CDRect& area, CPoint scroll) {
    plugIns_.AfterDraw(painter, area, scroll);
    return true;
  };
  SetPaintHooks(std::move(hooks));
}

void CVTXDocumentCOM::EvBeforeTerm() {
  plugIns_.Terminate();
  // DeleteContents also leaves transition_ set, so a document that was already emptied, or a
  // second call of this method, raises no further Close.
  if (!transition_) FCE_Close();
  transition_ = true;
}

// Sets the defaults shared by the constructor and DeleteContents. It clears curLayer_ without
// telling the layer, so a caller must have retired the current layer first. Limits of −1 mean no
// limit, and a colour word of 0 means the system background.
void CVTXDocumentCOM::resetPrivateData() {
  view_.scale = 1;
  scaleReal_ = 1;
  minScale_ = -1;
  maxScale_ = -1;
  unitsIndex_ = unInch;
  selArea_ = {};
  area_ = kDefaultArea;
  scrollPos_ = {};
  showSelArea_ = false;
  bkColor_ = 0;
  prefLayer_ = 0;
  prefType_ = 0;
  // Ids start again, so the first shape of the emptied document gets id 1.
  lastId_ = 0;
  curLayer_ = nullptr;
  drawLocked_ = false;
  updateView();
}

void CVTXDocumentCOM::acceptResolution() {
  const VTXGlobalNS::DisplayInfo display = VTXGlobalNS::CurrentDisplay();
  view_.pxPerMetreX = ViewTransform::PixelsPerMetre(validDpi(display.dpiX));
  view_.pxPerMetreY = ViewTransform::PixelsPerMetre(validDpi(display.dpiY));
  // A display that is too small only leads to a log entry; the document goes on working with the
  // factors set above.
  if (display.width < kMinDisplayWidth || display.height < kMinDisplayHeight || display.depth < kMinDisplayDepth) {
    GetCOMApplication().GetAllLogs().Append(lmError, VTXGlobalNS::IDS_VTX, VTXGlobalNS::IDS_VIDEO_MODE);
  }
}

// Ties the view's origin to the area's top left corner; it has to run after every change of area_,
// or screen conversions would still use the old corner.
void CVTXDocumentCOM::updateView() { view_.origin = {area_.left, area_.top}; }

// ---------------------------------------------------------------------------------------------
// Properties

void CVTXDocumentCOM::notifyChanged() {
  holder_->SetChangedFlag(true);
  FCE_ParamsChange();
}

void CVTXDocumentCOM::redraw() {
  if (window_) window_->Invalidate(nullptr, true);
}

void CVTXDocumentCOM::SetName(std::string name) {
  name_ = std::move(name);
  notifyChanged();
}

void CVTXDocumentCOM::SetComment(std::string comment) {
  comment_ = std::move(comment);
  notifyChanged();
}

// A limit counts only when it is above 0. With limits 0.5 and 4, a scale of −0.2 becomes 0.2 and
// then 0.5, while 10 becomes 4.
void CVTXDocumentCOM::validateScale(double& scale) const {
  scale = std::fabs(scale);
  if (minScale_ > 0 && scale < minScale_) {
    scale = minScale_;
  } else if (maxScale_ > 0 && scale > maxScale_) {
    scale = maxScale_;
  }
}

void CVTXDocumentCOM::SetScale(double scale) {
  // A scale of 0 or one that is not a number would make every conversion divide by nothing; such
  // a value is ignored, whether it came from the caller or from a BeforeScaleChange handler.
  if (!std::isfinite(scale) || scale == 0) return;
  if (FCE_BeforeScaleChange(scale)) return;
  if (!std::isfinite(scale) || scale == 0) return;
  // Clamped after the sinks have had their say, so a scale changed by a handler is held to the
  // limits too.
  validateScale(scale);
  view_.scale = scale;
  EvScaleChanged();
  FCE_ScaleChange();
}

void CVTXDocumentCOM::SetScaleReal(double scale) {
  scaleReal_ = scale;
  notifyChanged();
}

// The current scale is not clamped again; a new limit takes effect with the next SetScale. The
// same goes for SetMaxScale.
void CVTXDocumentCOM::SetMinScale(double scale) {
  minScale_ = scale;
  notifyChanged();
}

void CVTXDocumentCOM::SetMaxScale(double scale) {
  maxScale_ = scale;
  notifyChanged();
}

// Only the unit for showing lengths changes; coordinates stay in metres, so 0.0508 m reads as 2 in
// inches and 50.8 in millimetres. Refusing bad indexes here also keeps DocToUser from dividing by
// the 0 that GetUnitsFactor gives for them.
bool CVTXDocumentCOM::SetUnitsIndex(int index) {
  if (index < 0 || index >= kUnitCount) return false;
  unitsIndex_ = index;
  notifyChanged();
  return true;
}

double CVTXDocumentCOM::GetUnitsFactor(int index) {
  return index >= 0 && index < kUnitCount ? kUnits[index].metres : 0;
}

std::string CVTXDocumentCOM::GetUnitsName(int index) {
  return index >= 0 && index < kUnitCount ? kUnits[index].name : "";
}

void CVTXDocumentCOM::SetArea(const CDRect& area) {
  area_ = area;
  if (area_.left > area_.right) std::swap(area_.left, area_.right);
  if (area_.top > area_.bottom) std::swap(area_.top, area_.bottom);
  // The origin must move before the window is brought up to date, since its conversions start from
  // there.
  updateView();
  if (window_) window_->Actualize(true);
  holder_->SetChangedFlag(true);
  FCE_ParamsChange();
}

void CVTXDocumentCOM::SetScrollPos(const CDPoint& p, bool actualize) {
  // Sinks get this copy by reference and may change either coordinate; if one cancels, the old
  // position stays and no notice follows.
  CDPoint pos = p;
  if (FCE_BeforeScrollChange(pos.x, pos.y)) return;
  scrollPos_ = pos;
  if (actualize && window_) window_->Actualize(false);
  // The holder hears of scrolling only while a window is attached, but the event below is raised
  // either way.
  if (window_) holder_->EvScrollChanged();
  FCE_ScrollChange();
}

bool CVTXDocumentCOM::GetCenterPos(CDPoint& centre) const {
  if (!window_) return false;
  const CSize client = window_->GetClientSize();
  // Only the differences of the sides are used, so any offset in the conversion cancels out and
  // the visible size is left. With 0.2 × 0.15 m visible and the scroll position at (0.1, 0.1), the
  // centre is (0.2, 0.175).
  const CDRect r = DCToDoc(CRect{0, 0, client.cx, client.cy});
  centre = {scrollPos_.x + (r.right - r.left) * 0.5, scrollPos_.y + (r.bottom - r.top) * 0.5};
  return true;
}

// The inverse of GetCenterPos. True says only that there is a window: a BeforeScrollChange sink
// may still cancel or alter the move.
bool CVTXDocumentCOM::SetCenterPos(const CDPoint& centre) {
  if (!window_) return false;
  const CSize client = window_->GetClientSize();
  const CDRect r = DCToDoc(CRect{0, 0, client.cx, client.cy});
  SetScrollPos({centre.x - (r.right - r.left) * 0.5, centre.y - (r.bottom - r.top) * 0.5}, true);
  return true;
}

void CVTXDocumentCOM::SetSelArea(const CDRect& area) {
  selArea_ = area;
  redraw();
}

// The choice goes to the user's settings, not to the document, so the changed flag stays as it is.
void CVTXDocumentCOM::SetAntiAliasing(bool on) {
  antiAliasing_ = on;
  writeSetting("AntiAliasing", on);
  redraw();
}

void CVTXDocumentCOM::SetHighQualityPictures(bool on) {
  highQualityPictures_ = on;
  writeSetting("HighQualityPictures", on);
  redraw();
}

void CVTXDocumentCOM::SetGdiPlus(bool on) {
  drawing_ = on;
  redraw();
}

void CVTXDocumentCOM::SetOffscreenDrawing(bool on) {
  offscreen_ = on;
  if (!window_) return;
  // The buffer is switched before the repaint is asked for, so that the new picture is drawn in
  // the chosen way.
  window_->ResetDrawingBuffer(on);
  redraw();
}

void CVTXDocumentCOM::SetDrawConn(bool on) {
  drawConnections_ = on;
  redraw();
}

void CVTXDocumentCOM::SetShowSelArea(bool on) {
  showSelArea_ = on;
  redraw();
}

void CVTXDocumentCOM::SetDrawLocked(bool on) {
  if (!on) redraw();
  drawLocked_ = on;
}

void CVTXDocumentCOM::SetSysBkgnd(bool on) {
  // The top byte is only a flag and the colour below it is kept: 0xFF336699 becomes 0x00336699,
  // and switching back brings the same colour back.
  bkColor_ = on ? (bkColor_ & 0xFFFFFF) : (bkColor_ | 0xFF000000);
  redraw();
  notifyChanged();
}

void CVTXDocumentCOM::SetBkColor(std::uint32_t rgb) {
  // Keeps the flag byte and drops the caller's, so choosing a colour does not by itself turn the
  // system background off.
  bkColor_ = (bkColor_ & 0xFF000000) | (rgb & 0xFFFFFF);
  redraw();
  notifyChanged();
}

void CVTXDocumentCOM::SetCurLayer(CVTXLayer* layer) {
  if (layer == curLayer_) return;
  // The current layer is always one of the list.
  if (layer && std::find(layers_.begin(), layers_.end(), layer) == layers_.end()) return;
  if (curLayer_) curLayer_->OnKillCurrent();
  // Stored before the notices go out, so a handler that asks for the current layer gets the new
  // one. Null is allowed and leaves no layer current.
  curLayer_ = layer;
  if (layer) holder_->EvLayerNowCurrent(layer, 1);
  holder_->EvCurLayerChanged();
  FCE_ActiveLayerChange();
}

// The window is not owned and must be detached with null before it goes away. The selection brush
// lives only as long as a window is attached.
void CVTXDocumentCOM::SetView(MapWindowLink* window) {
  window_ = window;
  if (window) {
    selectionBrush_ = platform::gfx::Brush::hatch(kSelectionHatch, kSelectionFore, kSelectionBack);
  } else {
    selectionBrush_.reset();
  }
}

void CVTXDocumentCOM::SetPrinterMapping(const PrinterMapping* mapping) { printer_ = mapping; }

// ---------------------------------------------------------------------------------------------
// Layers and shapes

CVTXLayer* CVTXDocumentCOM::CreateLayer(int index) {
  auto* layer = new CVTXLayer;
  layer->SetGuid(platform::com::newGuid());
  layer->SetDoc(this);
  // With three layers, index 1 puts the new one between the first and the second, while 3 or −1
  // appends it.
  if (index >= 0 && static_cast<std::size_t>(index) < layers_.size()) {
    layers_.insert(layers_.begin() + index, layer);
  } else {
    layers_.push_back(layer);
  }
  // Done before the notices, because a handler may look up a shape by id and must not get an
  // answer from the old index.
  InvalidateShapeIndex();
  holder_->EvLayerCreate(layer);
  FCE_LayerCreate(layer);
  holder_->EvLayerListChanged(layer, 0);
  FCE_LayersChange(layer, false);
  holder_->SetChangedFlag(true);
  return layer;
}

bool CVTXDocumentCOM::DropLayer(CVTXLayer* layer) {
  if (!layer || std::find(layers_.begin(), layers_.end(), layer) == layers_.end()) return false;
  if (layer == curLayer_) {
    layer->OnKillCurrent();
    curLayer_ = nullptr;
    holder_->EvCurLayerChanged();
    FCE_ActiveLayerChange();
  }
  // Emptied while still listed and attached to the document. The layer object itself stays alive
  // through all the notices below, so handlers may still use the pointer.
  layer->DeleteContents();
  std::erase(layers_, layer);
  InvalidateShapeIndex();
  holder_->EvLayerListChanged(layer, 1);
  FCE_LayersChange(layer, true);
  holder_->EvLayerDelete(layer);
  FCE_LayerDelete(layer);
  holder_->SetChangedFlag(true);
  return true;
}

bool CVTXDocumentCOM::SetLayerIndex(CVTXLayer* layer, int index) {
  auto it = std::find(layers_.begin(), layers_.end(), layer);
  if (!layer || it == layers_.end()) return false;
  layers_.erase(it);
  InvalidateShapeIndex();
  holder_->EvLayerListChanged(layer, 1);
  FCE_LayersChange(layer, true);
  // The index counts in the list without the moved layer, which makes it the final position:
  // moving A to 2 in A, B, C, D gives B, C, A, D.
  if (index >= 0 && static_cast<std::size_t>(index) < layers_.size()) {
    layers_.insert(layers_.begin() + index, layer);
  } else {
    layers_.push_back(layer);
  }
  holder_->EvLayerListChanged(layer, 0);
  FCE_LayersChange(layer, false);
  holder_->SetChangedFlag(true);
  return true;
}

bool CVTXDocumentCOM::GetLayerIndex(const CVTXLayer* layer, int& index) const {
  auto it = std::find(layers_.begin(), layers_.end(), layer);
  index = it == layers_.end() ? -1 : static_cast<int>(it - layers_.begin());
  return index >= 0;
}

void CVTXDocumentCOM::GetTypes(CVTXTypeList& out) const {
  out.clear();
  for (const CVTXLayer* layer : layers_) {
    const auto& order = layer->GetDrawOrder();
    out.insert(out.end(), order.begin(), order.end());
  }
}

void CVTXDocumentCOM::GetShapes(CVTXObjectList& out) const {
  out.clear();
  for (const CVTXLayer* layer : layers_) {
    for (const CVTXType* type : layer->GetDrawOrder()) {
      const auto& shapes = type->GetShapes();
      out.insert(out.end(), shapes.begin(), shapes.end());
    }
  }
}

// Positions are stored counting from 1, with 0 for none: the second layer with its first class
// current gives 2 and 1.
void CVTXDocumentCOM::UpdatePrefs() {
  prefLayer_ = 0;
  prefType_ = 0;
  int index = -1;
  if (!curLayer_ || !GetLayerIndex(curLayer_, index)) return;
  prefLayer_ = index + 1;
  int typeIndex = -1;
  if (curLayer_->GetCurType() && curLayer_->GetDrawOrderIndex(curLayer_->GetCurType(), typeIndex)) {
    prefType_ = typeIndex + 1;
  }
}

std::string CVTXDocumentCOM::GetPathName() const {
  // The holder may answer null, from which a std::string must not be built.
  const char* path = holder_->GetStorage();
  return path ? path : "";
}

// ---------------------------------------------------------------------------------------------
// Printer conversions

namespace {

// Returns a reference to one of its arguments, so callers keep the plain mapping in a local
// variable for as long as they use the result.
const PrinterMapping& mappingOf(const PrinterMapping* mapping, const CVTXPlainPrinterMapping& plain) {
  return mapping ? *mapping : plain;
}

}  // namespace

CPoint CVTXDocumentCOM::DocToPDC(const CDPoint& p) const {
  const CVTXPlainPrinterMapping plain(area_);
  return mappingOf(printer_, plain).DocToPDC(p.x, p.y);
}

QPointF CVTXDocumentCOM::DocToPDCF(const CDPoint& p) const {
  const CPoint d = DocToPDC(p);
  return {static_cast<double>(d.x), static_cast<double>(d.y)};
}

CRect CVTXDocumentCOM::DocToPDC(const CDRect& r) const {
  // Each corner is converted as a point, so rectangles that share an edge in the document share it
  // on paper as well.
  const CPoint a = DocToPDC(CDPoint{r.left, r.top});
  const CPoint b = DocToPDC(CDPoint{r.right, r.bottom});
  return {a.x, a.y, b.x, b.y};
}

QRectF CVTXDocumentCOM::DocToPDCF(const CDRect& r) const {
  const CRect d = DocToPDC(r);
  // The width is the difference of truncated corners and can differ from the converted length:
  // sides at 0.6 and 2.5 dots give 2, but a length of 1.9 dots gives 1.
  return {static_cast<double>(d.left), static_cast<double>(d.top), static_cast<double>(d.right - d.left),
          static_cast<double>(d.bottom - d.top)};
}

CSize CVTXDocumentCOM::DocToPDC(const CDSize& s) const { return {DocToPDCX(s.cx), DocToPDCY(s.cy)}; }

// Lengths ignore the area's origin. On the plain mapping 0.01 m is 10 mm of paper, 236.2 dots, cut
// to 236.
std::int32_t CVTXDocumentCOM::DocToPDCX(double length) const {
  const CVTXPlainPrinterMapping plain(area_);
  const PrinterMapping& m = mappingOf(printer_, plain);
  return ViewTransform::Trunc(length * m.GetDotsPerMMX() * m.GetPrintScale());
}

std::int32_t CVTXDocumentCOM::DocToPDCY(double length) const {
  const CVTXPlainPrinterMapping plain(area_);
  const PrinterMapping& m = mappingOf(printer_, plain);
  return ViewTransform::Trunc(length * m.GetDotsPerMMY() * m.GetPrintScale());
}

std::int32_t CVTXDocumentCOM::DocToPDC(double length) const {
  // The mean of both directions, for printers whose resolutions differ. The sum is made in 64 bits
  // because two large 32-bit values could overflow; 3 and 4 give 3 here but 3.5 in DocToPDCF.
  return static_cast<std::int32_t>((static_cast<std::int64_t>(DocToPDCX(length)) + DocToPDCY(length)) / 2);
}

double CVTXDocumentCOM::DocToPDCF(double length) const {
  return (static_cast<double>(DocToPDCX(length)) + DocToPDCY(length)) * 0.5;
}

double CVTXDocumentCOM::GetPrintFactorY() const {
  const CVTXPlainPrinterMapping plain(area_);
  const PrinterMapping& m = mappingOf(printer_, plain);
  // Dots per document metre, not truncated; about 23622 on the plain mapping.
  return m.GetDotsPerMMY() * m.GetPrintScale();
}

// ---------------------------------------------------------------------------------------------
// What shapes and classes ask

void CVTXDocumentCOM::DecrementID() {
  if (lastId_ > 0) --lastId_;
}

CSizeI CVTXDocumentCOM::GetMaxMiss() const { return GetCOMApplication().GetMaxMiss(); }

const platform::gfx::Brush* CVTXDocumentCOM::GetSelectionBrushPlus() const {
  // Points into the document's own optional, so the result is valid only until the next SetView.
  return selectionBrush_ ? &*selectionBrush_ : nullptr;
}

bool CVTXDocumentCOM::GetWindowScroll(CPoint& scroll) const {
  if (!window_) return false;
  scroll = DocToDC(scrollPos_);
  return true;
}

void CVTXDocumentCOM::InvalidateWindow(const CRect& rect, bool erase) {
  if (window_) window_->Invalidate(&rect, erase);
}

bool CVTXDocumentCOM::InvalidateHeldWindow() { return window_ && window_->InvalidateAllIfHeld(); }

std::string CVTXDocumentCOM::GetBaseFolder() const {
  const std::string path = GetPathName();
  if (path.empty()) return {};
  // The result is also empty when the path is a bare file name without a folder.
  return std::filesystem::path(path).parent_path().string();
}
