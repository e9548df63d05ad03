#include "main/shell/map_view.h"

#include <cmath>
#include <cstdio>

#include "main/shell/Form1.h"
#include "main/shell/log.h"
#include "main/shell/torvel_button.h"
#include "main/shell/torvel_main.h"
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
