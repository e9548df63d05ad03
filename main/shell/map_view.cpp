#include "main/shell/map_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "main/cards/card_store.h"
#include "main/shell/Form1.h"
#include "main/shell/log.h"
#include "main/shell/map_templates.h"
#include "main/shell/torvel_button.h"
#include "main/shell/form1_links.h"
#include "main/shell/torvel_main.h"
#include "platform/com/bstr.h"
#include "platform/com/comptr.h"
#include "platform/com/variant.h"
#include "platform/text/cp1251.h"
#include "platform/ui/repaint_lock.h"

namespace {

using platform::com::ComPtr;

bool centre(Form1& form, double& x, double& y) {
  ComPtr<IPoint> p;
  if (!form.Wnd || FAILED(form.Wnd->get_Center(p.put())) || !p) return false;
  return SUCCEEDED(p->get_X(&x)) && SUCCEEDED(p->get_Y(&y));
}

// The centre point is live: each put scrolls the view at once.
void setCentre(Form1& form, double x, double y) {
  ComPtr<IPoint> p;
  if (!form.Wnd || FAILED(form.Wnd->get_Center(p.put())) || !p) return;
  p->put_X(x);
  p = nullptr;
  if (FAILED(form.Wnd->get_Center(p.put())) || !p) return;
  p->put_Y(y);
}

}  // namespace

std::string ScaleText(double scale) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", scale);
  return text;
}

torvel_data::MapBuilder& MapView::Builder(Form1& form) {
  torvel_data::MapObjectTable* table = form.MapData().table;
  if (!form.Doc || !table) return MapViewServices::Builder(form);
  builders_ = std::make_unique<torvel_map::MapBuilders>(form.Templates, *table);
  return *builders_;
}

void MapView::AddPicture(Form1& form, double x, double y, double width, double height, const std::string& file) {
  if (!form.Doc || !form.Templates.PictureClass) return;
  torvel_data::MapObjectTable* table = form.MapData().table;
  if (!builders_ && table) builders_ = std::make_unique<torvel_map::MapBuilders>(form.Templates, *table);
  if (builders_) builders_->AddPicture(x, y, width, height, file);
}

void MapView::Interface_MapControls(Form1& form) {
  // The buttons' pictures and repeat rate come with the window; their actions are bound once.
  if (!clicksBound_) {
    clicksBound_ = true;
    Form1* f = &form;
    if (form.MapPlus) form.MapPlus->Click = [this, f] { ZoomMap(*f, currentScale(*f) / kButtonZoom); };
    if (form.MapMinus) form.MapMinus->Click = [this, f] { ZoomMap(*f, currentScale(*f) * kButtonZoom); };
    if (form.MapUp) form.MapUp->Click = [this, f] { Pan(*f, 0, -kPanStep); };
    if (form.MapDown) form.MapDown->Click = [this, f] { Pan(*f, 0, kPanStep); };
    if (form.MapLeft) form.MapLeft->Click = [this, f] { Pan(*f, -kPanStep, 0); };
    if (form.MapRight) form.MapRight->Click = [this, f] { Pan(*f, kPanStep, 0); };
  }
  ApplyMapButtons(form, torvel_main::State().MapControlsOn);
}

void MapView::ApplyMapButtons(Form1& form, bool show) {
  if (MapButtonsApplied && show == MapButtonsShown) return;
  MapButtonsApplied = true;
  MapButtonsShown = show;
  MapViewServices::ApplyMapButtons(form, show);
}

double MapView::currentScale(Form1& form) {
  double s = 0;
  if (form.Doc) form.Doc->get_CurrentScale(&s);
  return s;
}

void MapView::ZoomMap(Form1& form, double scale) {
  form.ViewUntouched = false;
  if (!form.Doc || !std::isfinite(scale) || scale <= 0) return;
  double x = 0, y = 0;
  const bool keep = centre(form, x, y);
  platform::ui::RepaintLock frozen(form.MapWindow);
  form.Doc->put_CurrentScale(scale);  // the scale-change handler runs inside
  UpdateZoomButtons(form);
  if (keep) setCentre(form, x, y);
}

void MapView::UpdateZoomButtons(Form1& form) {
  if (!form.Doc) return;
  double s = 0, lo = torvel_map::kMinScale, hi = torvel_map::kMaxScale;
  form.Doc->get_CurrentScale(&s);
  form.Doc->get_MinScale(&lo);
  form.Doc->get_MaxScale(&hi);
  // Both buttons are set every time, so a jump from one limit to the other leaves neither stuck.
  if (form.MapPlus) form.MapPlus->EnableDisable(s > lo);
  if (form.MapMinus) form.MapMinus->EnableDisable(s < hi);
}

void MapView::Pan(Form1& form, double dx, double dy) {
  form.ViewUntouched = false;
  double x = 0, y = 0;
  if (centre(form, x, y)) setCentre(form, x + dx, y + dy);
}

void MapView::MouseWheel2(Form1& form, int, int rotation, int, int) {
  form.ViewUntouched = false;
  const double s = currentScale(form);
  ZoomMap(form, rotation <= 0 ? s * kWheelZoom : s / kWheelZoom);
}

void MapView::SetAA(Form1& form, bool on) {
  if (form.Doc) form.Doc->put_Antialiasing(on ? VARIANT_TRUE : VARIANT_FALSE);
}

void MapView::ScaleChange(Form1& form) {
  platform::ui::RepaintLock frozen(form.MapWindow);
  const double s = currentScale(form);
  torvel_main::LogEvent("Map    ScaleChange    " + ScaleText(s), false);
  UpdateZoomButtons(form);
  // A new scale is a new view: what was under the pointer is no longer there.
  EndHover(form);
  SavedScale = s;
  RemoveMapPhotos(form);
  if (!form.MapLoading) {
    if (!form.FittingView && !form.ScaleByCode) DrawMarkers(form, true);
    // Landmark pictures keep their size on the screen: they are made again for the new scale. A
    // failed engine call must not unwind through the engine's event that called us.
    try {
      form.Command8_Click();
    } catch (const torvel_map::MapCallFailed& e) {
      torvel_main::LogEvent(std::string("Map    PicturesRedraw    Error    ") + e.what(), false);
    }
  }
  const bool hide = SavedScale >= kOutlinesOffScale;
  if (hide != OutlinesHidden) {
    OutlinesHidden = hide;
    for (int type : kOutlinedTypes) {
      const auto& cls = form.Templates.PolygonClasses[type];
      if (!cls) continue;
      ComPtr<IStyles> styles;
      if (SUCCEEDED(cls->get_Styles(styles.put())) && styles)
        styles->put_NullPen(hide ? VARIANT_TRUE : VARIANT_FALSE);
    }
  }
}

namespace {

// The star around a building centre, in multiples of the size factor (y grows downwards). The
// last point is not the mirror of the second: the star has always been drawn that way.
constexpr double kStar[10][2] = {{0, -20},      {4.721, -5.279},  {21.029, -5.279}, {8.032, 4.721},
                                 {12.997, 20},  {0, 10.557},      {-12.997, 20},    {-8.032, 4.721},
                                 {-21.029, -5.279}, {-4.964, -5.279}};
constexpr double kStarOffset = 0.008;
constexpr double kStarFactor = 0.00015;
constexpr double kFitMargin = 1.2;
constexpr double kSingleExtent = 0.2;
constexpr double kBoxStart = 255;

// A marked address's building, when the map wrote it: an id in the table with a type code.
const torvel_data::MapObjectEntry* building(Form1& form, std::int32_t id) {
  const torvel_data::MapObjectTable* table = form.MapData().table;
  if (!table || id < 1 || id > torvel_data::MapObjectTable::kUpperBound) return nullptr;
  const torvel_data::MapObjectEntry& e = table->at(id);
  return e.typeCode != 0 ? &e : nullptr;
}

void setMarkersVisible(Form1& form, bool visible) {
  if (form.Templates.MarkerClass) form.Templates.MarkerClass->put_Visible(visible ? VARIANT_TRUE : VARIANT_FALSE);
}

bool markersVisible(Form1& form) {
  VARIANT_BOOL v = VARIANT_TRUE;
  if (form.Templates.MarkerClass) form.Templates.MarkerClass->get_Visible(&v);
  return v == VARIANT_TRUE;
}

}  // namespace

void MapView::DrawMarkers(Form1& form, bool keepView) {
  if (!keepView) form.ViewUntouched = false;
  torvel_main::LogEvent("Markers    DrawAndShow    " + std::to_string(form.FoundCartCount) + "    " +
                            (keepView ? "True" : "False"),
                        false);
  if (form.FoundCartCount == 0 || !form.Doc || !form.Templates.MarkerClass) return;
  const CartTable& carts = form.CardData().carts;
  // Each marked building once per card, skipping cards that never get stars and cards gone.
  std::vector<std::pair<std::int32_t, const torvel_data::MapObjectEntry*>> marks;
  for (std::int32_t cart : form.MarkedCarts.items) {
    if (cart < 1 || cart > carts.Count()) continue;
    const CartRecord& card = carts[cart];
    if (card.SortClass == "5") continue;
    for (const AddressRecord& a : card.Addresses)
      if (a.BuildingId != 0)
        if (const auto* e = building(form, a.BuildingId)) marks.emplace_back(cart, e);
  }
  const double scale = currentScale(form);
  double minX = kBoxStart, minY = kBoxStart, maxX = 0, maxY = 0, fitted = scale;
  if (!keepView) {
    for (const auto& [cart, e] : marks) {
      if (e->centreX == 0 || e->centreY == 0) continue;
      minX = std::min(minX, e->centreX);
      maxX = std::max(maxX, e->centreX);
      minY = std::min(minY, e->centreY);
      maxY = std::max(maxY, e->centreY);
    }
    double w = maxX - minX, h = maxY - minY;
    if (w == 0) w = kSingleExtent;
    if (h == 0) h = kSingleExtent;
    // The window's size in document units at the current scale, whatever part of the map it shows.
    const LONG px = form.MapWindow ? form.MapWindow->width() : 0, py = form.MapWindow ? form.MapWindow->height() : 0;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    form.Doc->WindowToDocumentX(0, &x0);
    form.Doc->WindowToDocumentX(px, &x1);
    form.Doc->WindowToDocumentY(0, &y0);
    form.Doc->WindowToDocumentY(py, &y1);
    const double ratioX = x1 > x0 ? scale * w / (x1 - x0) : 0;
    const double ratioY = y1 > y0 ? scale * h / (y1 - y0) : 0;
    fitted = std::max(torvel_map::kMinScale, kFitMargin * (ratioX > ratioY ? ratioX : ratioY));
  }
  ClearMarkers(form);
  const double k = kStarFactor * fitted;
  constexpr std::size_t kStarNodes = std::size(kStar);
  double x[kStarNodes], y[kStarNodes];
  for (const auto& [cart, e] : marks) {
    const double cx = e->centreX - kStarOffset, cy = e->centreY - kStarOffset;
    for (std::size_t i = 0; i < kStarNodes; ++i) {
      x[i] = cx + k * kStar[i][0];
      y[i] = cy + k * kStar[i][1];
    }
    const ComPtr<IPolygon> star = torvel_map::PolygonOf(*form.Templates.MarkerClass, x, y, kStarNodes);
    if (!star) continue;
    star->put_Name(platform::com::Bstr::fromCp1251("mrk|" + std::to_string(cart)).get());
  }
  if (keepView || minX == kBoxStart || minY == kBoxStart) return;
  // The new scale and centre are painted once, together.
  platform::ui::RepaintLock frozen(form.MapWindow);
  form.FittingView = true;
  form.Doc->put_CurrentScale(fitted);
  form.FittingView = false;
  setCentre(form, minX + (maxX - minX) / 2, minY + (maxY - minY) / 2);
  if (!markersVisible(form)) setMarkersVisible(form, true);
  // A short blink draws the eye to the stars.
  if (!tmrMarkersBlink_) {
    tmrMarkersBlink_ = std::make_unique<platform::ui::Timer>(form.Scheduler(), kBlinkMs);
    Form1* f = &form;
    tmrMarkersBlink_->onTick = [this, f] {
      if (f->PaneSliding || f->ListScrolling || f->PageScrolling) return;
      setMarkersVisible(*f, !markersVisible(*f));
      if (++blinkToggles_ >= kBlinkToggles) StopMarkersBlink(*f);
    };
  }
  blinkToggles_ = 0;
  tmrMarkersBlink_->setEnabled(true);
}

void MapView::StopMarkersBlink(Form1& form) {
  if (!tmrMarkersBlink_ || !tmrMarkersBlink_->enabled()) return;
  tmrMarkersBlink_->setEnabled(false);
  blinkToggles_ = 0;
  if (!markersVisible(form)) setMarkersVisible(form, true);
}

void MapView::ClearMarkers(Form1& form) {
  StopMarkersBlink(form);
  if (!form.Templates.MarkerClass) return;
  // Every shape of the marker class goes, whoever drew it. The list is taken first: deleting a
  // shape changes the class's collection under an index walk.
  ComPtr<IShapes> shapes;
  LONG count = 0;
  if (FAILED(form.Templates.MarkerClass->get_Shapes(shapes.put())) || !shapes || FAILED(shapes->get_Count(&count)))
    return;
  std::vector<ComPtr<IShape>> stars;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IShape> s;
    platform::com::Variant at(static_cast<std::int32_t>(i));
    if (SUCCEEDED(shapes->Item(at, s.put())) && s) stars.push_back(s);
  }
  for (auto& s : stars) s->Delete();
}

namespace {

// The map object id in a shape name "gis|<id>": the digits after the first "|"; 0 when there are
// none or they leave the table.
int objectIdOf(const std::string& name) {
  const auto bar = name.find('|');
  if (bar == std::string::npos || bar + 1 >= name.size() || name.size() - bar - 1 > 9) return 0;
  int id = 0;
  for (std::size_t i = bar + 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    id = id * 10 + (name[i] - '0');
  }
  return id >= 1 && id <= torvel_data::MapObjectTable::kUpperBound ? id : 0;
}

std::string shapeName(IShape& shape) {
  BSTR b = nullptr;
  if (FAILED(shape.get_Name(&b))) return {};
  return platform::com::Bstr::adopt(b).cp1251();
}

ComPtr<IStyles> ownStylesOf(IShape& shape) {
  shape.put_CustomDraw(VARIANT_TRUE);
  ComPtr<IStyles> s;
  shape.get_Styles(s.put());
  return s;
}

ComPtr<IShape> shapeById(Form1& form, std::int32_t id) {
  ComPtr<IShape> s;
  if (form.Doc && id != 0) form.Doc->GetShapeByID(id, s.put());
  return s;
}

struct Area {
  double left = 0, top = 0, width = 0, height = 0;
};
Area areaOf(IShape& s) {
  Area a;
  s.get_AreaLeft(&a.left);
  s.get_AreaTop(&a.top);
  s.get_AreaWidth(&a.width);
  s.get_AreaHeight(&a.height);
  return a;
}

std::string sixDecimals(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", v);
  std::string s = text;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

constexpr std::uint32_t kHoverColour = 0x5DE4EA;  // "eae45d"
constexpr int kDistrictType = 18;

}  // namespace

ComPtr<IShape> MapView::FindOnLayer(Form1& form, const std::string& layerGuid, double x, double y) {
  ComPtr<IShape> found;
  if (!form.Doc || layerGuid.empty()) return found;
  ComPtr<ILayers> layers;
  if (FAILED(form.Doc->get_Layers(layers.put())) || !layers) return found;
  ComPtr<ILayer> layer;
  platform::com::Variant key = platform::com::Variant::fromCp1251(layerGuid);
  if (FAILED(layers->Item(key, layer.put())) || !layer) return found;
  layer->Find(x, y, nullptr, found.put());
  return found;
}

void MapView::WindowMouse(Form1& form, int event, std::int32_t flags, double x, double y) {
  if (event != 1) form.ViewUntouched = false;
  switch (event) {
    case 1: MapMouse(form, x, y, "move"); break;
    case 2:
      if (torvel_main::State().EditorModeOn && flags > 1) {
        // The editor's colour pick: the class colour of the shape under the pointer.
        ComPtr<IShape> shape;
        if (form.Doc && SUCCEEDED(form.Doc->FindShape(x, y, shape.put())) && shape) {
          PickedShape = shape;
          ComPtr<IClass> cls;
          ComPtr<IStyles> styles;
          OLE_COLOR colour = 0;
          if (SUCCEEDED(shape->get_Parent(cls.put())) && cls && SUCCEEDED(cls->get_Styles(styles.put())) && styles)
            styles->get_Color(&colour);
          form.Editor().FindColor(colour);
        }
      } else {
        MapMouse(form, x, y, "down");
      }
      break;
    case 5: MapMouse(form, x, y, "down"); break;
    case 3:
    case 6: MapMouse(form, x, y, "up"); break;
    case 4: ZoomMap(form, currentScale(form) / 2); break;
    case 7: ZoomMap(form, currentScale(form) * 2); break;
    default: break;
  }
}

void MapView::MapMouse(Form1& form, double x, double y, const std::string& kind) {
  if (form.MapLoading || !form.Doc) return;
  if (kind == "down") {
    PressX = x;
    PressY = y;
    centre(form, PressCenterX, PressCenterY);
    MouseState = "down";
  } else if (kind == "up") {
    const bool isClick = MouseState == "down";
    MouseState = "up";
    if (isClick) click(form, x, y);
  } else if (kind == "move") {
    if (MouseState == "down" || MouseState == "move") {
      LONG px = 0, py = 0;
      form.Doc->DocumentToWindowX(PressX - x, &px);
      form.Doc->DocumentToWindowY(PressY - y, &py);
      const double threshold = torvel_main::State().DragThreshold;
      if (MouseState == "move" || std::abs(px) > threshold || std::abs(py) > threshold) {
        MouseState = "move";
        drag(form, x, y);
      }
    }
    if (MouseState != "move") hover(form, x, y);
  }
}

void MapView::drag(Form1& form, double x, double y) {
  form.ShowKeyboard(0);
  if (torvel_main::State().MapFullScreen) form.Interface("101000");
  // The point pressed stays under the pointer.
  setCentre(form, PressCenterX - x + PressX, PressCenterY - y + PressY);
  centre(form, PressCenterX, PressCenterY);
}

void MapView::hover(Form1& form, double x, double y) {
  if (SavedScale > kFarView) {
    ComPtr<IShape> shape = FindOnLayer(form, form.Layers.RayonsLayerGuid, x, y);
    const int id = shape ? objectIdOf(shapeName(*shape)) : 0;
    const torvel_data::MapObjectTable* table = form.MapData().table;
    // Off every district the highlight ends: it shows where the pointer is, nothing else.
    if (id == 0 || !table || table->at(id).typeCode != kDistrictType) {
      EndHover(form);
      return;
    }
    LONG shapeId = 0;
    shape->get_ID(&shapeId);
    if (shapeId == HoverShapeId) return;
    EndHover(form);
    HoverShapeId = shapeId;
    VARIANT_BOOL own = VARIANT_FALSE;
    HoverHadOwnStyles = SUCCEEDED(shape->get_CustomDraw(&own)) && own == VARIANT_TRUE;
    // Own styles first: the colour read is then the one the district is drawn with.
    ComPtr<IStyles> s = ownStylesOf(*shape);
    HoverColorSaved = s && SUCCEEDED(s->get_Color(&HoverSavedColor));
    if (s) s->put_Color(kHoverColour);
    return;
  }
  if (SavedScale >= kFarView) return;
  if (FindOnLayer(form, form.Layers.PhotoLayerGuid, x, y)) Photos(form).Hover();
}

void MapView::EndHover(Form1& form) {
  if (HoverShapeId == 0) return;
  if (ComPtr<IShape> old = shapeById(form, HoverShapeId)) {
    // A saved colour is marked by its flag: black is a colour like any other.
    if (HoverColorSaved)
      if (ComPtr<IStyles> s = ownStylesOf(*old)) s->put_Color(HoverSavedColor);
    // A district that drew with its class's styles before goes back to them.
    if (!HoverHadOwnStyles) old->put_CustomDraw(VARIANT_FALSE);
  }
  HoverShapeId = 0;
  HoverColorSaved = false;
}

void MapView::MapPointerLeft(Form1& form) { EndHover(form); }

void MapView::click(Form1& form, double x, double y) {
  form.ShowKeyboard(0);
  platform::ui::RepaintLock frozen(form.MapWindow);
  const double scale = currentScale(form);
  if (scale >= kFarView) {
    ComPtr<IShape> area = FindOnLayer(form, form.Layers.RayonsLayerGuid, x, y);
    if (!area) return;
    torvel_main::LogEvent("Map    Area    " + shapeName(*area), true);
    const Area a = areaOf(*area);
    form.Doc->LockPaint(VARIANT_TRUE);
    form.Doc->put_CurrentScale(kAreaZoom * a.width);
    setCentre(form, a.left + a.width / 2, a.top + a.height / 2);
    form.Doc->LockPaint(VARIANT_FALSE);
    return;
  }
  if (torvel_main::State().MapFullScreen) form.Interface("0z1zzz");
  if (ComPtr<IShape> photo = FindOnLayer(form, form.Layers.PhotoLayerGuid, x, y)) {
    const std::string id = shapeName(*photo);
    torvel_main::LogEvent("Map    Photo    " + id, true);
    photo->Select(static_cast<KvtSelectionEnum>(2));  // smSingle: it alone
    // The viewer's column shows the whole list the thumbnails were made from.
    ShowPhotoViewer(form, photos_ ? photos_->CurrentPhotoList : id, id);
    return;
  }
  ComPtr<IShape> building = FindOnLayer(form, form.Layers.BuildingsLayerGuid, x, y);
  if (!building) {
    RemoveMapPhotos(form);
    return;
  }
  const std::string name = shapeName(*building);
  torvel_main::LogEvent("Map    Building    " + name, true);
  if (name.rfind("gis|", 0) != 0) return;  // a star marker lies on the same layer
  const int id = objectIdOf(name);
  if (id == 0 || !form.MapData().table) return;
  buildingClick(form, *building, id, x, y);
}

void MapView::buildingClick(Form1& form, IShape& shape, int id, double x, double y) {
  const torvel_data::MapObjectEntry& entry = form.MapData().table->at(id);
  StopMarkersBlink(form);
  form.BuildingClickX = x;
  form.BuildingClickY = y;
  const Area a = areaOf(shape);
  const bool editor = torvel_main::State().EditorModeOn;
  if (editor && form.tSearch2) {
    form.tSearch2->setText(QString::number(id));
    form.tSearch2->setToolTip(QString::fromStdString("x = " + ScaleText(a.left) + "\ny = " + ScaleText(a.top) +
                                                     "\nw = " + sixDecimals(a.width) + "\nh = " + sixDecimals(a.height)));
  }
  HighlightStreet(form, entry.street);
  LONG shapeId = 0;
  shape.get_ID(&shapeId);
  HighlightShapes(form, {shapeId});
  form.KeepViewOnBack = true;
  form.SetSearchModeTag("adres " + std::to_string(id));
  static const std::string missing = platform::text::fromUtf8("отсутствует");
  form.Search(entry.street + ", " + (entry.house.empty() ? missing : entry.house));
  // A building partly outside the window is brought to the middle.
  double cx = 0, cy = 0;
  if (centre(form, cx, cy) && form.MapWindow) {
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    form.Doc->WindowToDocumentX(0, &x0);
    form.Doc->WindowToDocumentX(form.MapWindow->width(), &x1);
    form.Doc->WindowToDocumentY(0, &y0);
    form.Doc->WindowToDocumentY(form.MapWindow->height(), &y1);
    const double hw = (x1 - x0) / 2, hh = (y1 - y0) / 2;
    const bool inside = a.left >= cx - hw && a.left + a.width <= cx + hw && a.top >= cy - hh && a.top + a.height <= cy + hh;
    if (!inside) setCentre(form, a.left + a.width / 2, a.top + a.height / 2);
  }
  if (editor) {
    char card[16];
    std::snprintf(card, sizeof card, "G%05d", id);
    form.Editor().SetGCart(card);
  }
}

void MapView::HighlightStreet(Form1& form, const std::string& street) {
  const torvel_data::MapObjectTable* table = form.MapData().table;
  for (std::int32_t id : HighlightedStreetIds)
    if (table)
      if (ComPtr<IShape> s = shapeById(form, table->at(id).shapeId)) s->put_CustomDraw(VARIANT_FALSE);
  HighlightedStreetIds.clear();
  if (street.empty() || !table) return;
  for (int id = 1; id <= torvel_data::MapObjectTable::kUpperBound; ++id) {
    const torvel_data::MapObjectEntry& e = table->at(id);
    if (e.street != street) continue;
    ComPtr<IShape> s = shapeById(form, e.shapeId);
    if (!s) continue;  // objects without a polygon
    HighlightedStreetIds.push_back(id);
    if (ComPtr<IStyles> st = ownStylesOf(*s)) {
      st->put_Color(torvel_data::paletteColour(e.colourIndex));
      st->put_FontStrikeOut(VARIANT_TRUE);
    }
  }
}

void MapView::HighlightShapes(Form1& form, const std::vector<std::int32_t>& shapeIds) {
  for (std::int32_t id : HatchedShapeIds) {
    ComPtr<IShape> s = shapeById(form, id);
    VARIANT_BOOL own = VARIANT_FALSE;
    if (s && SUCCEEDED(s->get_CustomDraw(&own)) && own == VARIANT_TRUE) {
      ComPtr<IStyles> st;
      if (SUCCEEDED(s->get_Styles(st.put())) && st) st->put_BrushStyle(static_cast<KvtBrushStyleEnum>(0));
    }
  }
  HatchedShapeIds = shapeIds;
  for (std::int32_t id : shapeIds) {
    ComPtr<IShape> s = shapeById(form, id);
    if (!s) continue;
    if (ComPtr<IStyles> st = ownStylesOf(*s)) {
      st->put_BrushStyle(static_cast<KvtBrushStyleEnum>(2));
      st->put_HatchStyle(static_cast<KvtHatchStyleEnum>(18));
      st->put_SolidGround(VARIANT_TRUE);
    }
  }
}

torvel_map::MapPhotos& MapView::Photos(Form1& form) {
  if (!photos_) photos_ = std::make_unique<torvel_map::MapPhotos>(form.Scheduler());
  photos_->Bind({form.Doc, form.Wnd, form.Templates.PhotoClass, torvel_main::State().AppFolder});
  return *photos_;
}

void MapView::AddMapPhotos(Form1& form, double x, double y, const std::string& photoIds) {
  Photos(form).AddMapPhotos(x, y, photoIds);
}

void MapView::RemoveMapPhotos(Form1& form) {
  if (photos_) Photos(form).RemoveMapPhotos();
}

std::string MapView::PhotoAnimationState(Form1&) { return photos_ ? photos_->PhotoAnimationState : std::string(); }

void MapView::ShowPhotoViewer(Form1& form, const std::string& photos, const std::string& photoId) {
  if (Viewer) Viewer->Show(form, photos, photoId);
}

void MapView::ReturnToStart(Form1& form) {
  MouseState.clear();
  // The district the pointer last lit takes its own colour again.
  if (HoverColorSaved)
    if (ComPtr<IShape> lit = shapeById(form, HoverShapeId))
      if (ComPtr<IStyles> s = ownStylesOf(*lit)) s->put_Color(HoverSavedColor);
  HoverShapeId = 0;
  HoverColorSaved = false;
  if (Viewer) Viewer->Close();
}
