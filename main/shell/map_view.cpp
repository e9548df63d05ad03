#include "main/shell/map_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "main/cards/card_store.h"
#include "main/shell/Form1.h"
#include "main/shell/log.h"
#include "main/shell/torvel_button.h"
#include "main/shell/torvel_main.h"
#include "platform/com/bstr.h"
#include "platform/com/comptr.h"
#include "platform/ui/repaint_lock.h"

namespace {

using platform::com::ComPtr;

// Polygon templates whose outlines are dropped at far scales, where they would only blur the fills.
constexpr int kOutlinedTypes[] = {1, 2, 3, 5, 20, 21, 23, 6, 7, 4, 29};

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
  double x = 0, y = 0;
  if (centre(form, x, y)) setCentre(form, x + dx, y + dy);
}

void MapView::MouseWheel2(Form1& form, int, int rotation, int, int) {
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
  SavedScale = s;
  RemoveMapPhotos(form);
  if (!form.MapLoading) {
    if (!form.FittingView && !form.ScaleByCode) DrawMarkers(form, true);
    // Landmark pictures keep their pixel size: re-created by the window's landmark refresh once
    // that exists.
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
  for (const auto& [cart, e] : marks) {
    ComPtr<IPolygon> star;
    if (FAILED(form.Templates.MarkerClass->CreateEmpty(star.put())) || !star) continue;
    const double cx = e->centreX - kStarOffset, cy = e->centreY - kStarOffset;
    for (const auto& v : kStar) star->AddNode(cx + k * v[0], cy + k * v[1], -1);
    star->put_Name(platform::com::Bstr::fromCp1251("mrk|" + std::to_string(cart)).get());
    stars_.push_back(ComPtr<IShape>(star.get()));
  }
  if (keepView || minX == kBoxStart || minY == kBoxStart) return;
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
  for (auto& s : stars_) s->Delete();
  stars_.clear();
}
