#include "main/map/map_photos.h"

#include <algorithm>
#include <cmath>

#include "main/map/photo_fan_layout.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"

namespace torvel_map {

using platform::com::ComPtr;

bool IsPhotoId(const std::string& id) {
  constexpr std::size_t kLength = 8;
  if (id.size() != kLength) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

namespace {

// The list split at every single blank, as the callers write it; empty parts are dropped, since
// they name no photo and would only leave holes in the pile.
std::vector<std::string> splitIds(const std::string& ids) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= ids.size()) {
    const std::size_t blank = std::min(ids.find(' ', start), ids.size());
    if (blank > start) out.push_back(ids.substr(start, blank - start));
    start = blank + 1;
  }
  return out;
}

}  // namespace

MapPhotos::MapPhotos(platform::ui::Scheduler& scheduler) : scheduler_(scheduler), timer_(scheduler, kPhotoTimerMs) {
  timer_.onTick = [this] {
    // One tick: stopped first, so a gather that spreads nothing again cannot re-arm it.
    timer_.setEnabled(false);
    if (PhotoAnimationState == "full" && shapeCount() > 0) ArrangeMapPhotos(false);
  };
}

MapPhotos::~MapPhotos() { cancelAdding(); }

double MapPhotos::toDocX(int pixels) const {
  double v = 0;
  if (site_.doc) site_.doc->WindowToDocumentX(pixels, &v);
  return v;
}

double MapPhotos::toDocY(int pixels) const {
  double v = 0;
  if (site_.doc) site_.doc->WindowToDocumentY(pixels, &v);
  return v;
}

long MapPhotos::shapeCount() const {
  if (!site_.photoClass) return 0;
  ComPtr<IShapes> shapes;
  LONG n = 0;
  if (FAILED(site_.photoClass->get_Shapes(shapes.put())) || !shapes || FAILED(shapes->get_Count(&n))) return 0;
  return n;
}

ComPtr<IShape> MapPhotos::shapeAt(long index) const {
  ComPtr<IShape> s;
  ComPtr<IShapes> shapes;
  if (!site_.photoClass || FAILED(site_.photoClass->get_Shapes(shapes.put())) || !shapes) return s;
  shapes->Item(platform::com::Variant(static_cast<std::int32_t>(index)), s.put());
  return s;
}

void MapPhotos::cancelAdding() {
  if (addScheduled_) scheduler_.cancel(addTask_);
  addScheduled_ = false;
  pending_.clear();
}

void MapPhotos::RemoveMapPhotos() {
  if (CurrentPhotoList.empty()) return;
  CurrentPhotoList.clear();
  PhotoAnimationState.clear();
  cancelAdding();
  timer_.setEnabled(false);
  // Always the first, as many times as the class counted shapes.
  for (long n = shapeCount(); n > 0; --n)
    if (ComPtr<IShape> s = shapeAt(0)) s->Delete();
}

void MapPhotos::AddMapPhotos(double x, double y, const std::string& ids) {
  RemoveMapPhotos();
  cancelAdding();
  CurrentPhotoList = ids;
  PhotoAnimationState = "add...";
  std::vector<std::string> list = splitIds(ids);
  if (list.size() > kMaxThumbnails) list.resize(kMaxThumbnails);
  if (list.empty()) {
    finishAdding();
    return;
  }
  step_ = toDocX(kPileStep);
  const double m = static_cast<double>(list.size() - 1);
  top_ = y - toDocX(kHeight);
  left_ = x - toDocX(kWidth / 2) - m * step_ / 2;
  pending_ = std::move(list);
  addNext();
}

// Makes the picture of the last id still pending; item i of the class is then id i, since each
// new shape goes before the ones made earlier.
void MapPhotos::addNext() {
  addScheduled_ = false;
  if (PhotoAnimationState.empty() || pending_.empty()) return;
  const std::size_t i = pending_.size() - 1;
  const std::string id = pending_.back();
  pending_.pop_back();
  if (site_.photoClass) {
    const std::string file = IsPhotoId(id) ? site_.appFolder + "photo/96x60/" + id + ".jpg" : std::string();
    ComPtr<IRectangle> r;
    site_.photoClass->Create(left_ + static_cast<double>(i) * step_, top_ + static_cast<double>(i) * step_,
                             toDocX(kWidth), toDocY(kHeight), platform::com::Bstr::fromCp1251(file).get(), r.put());
    if (r) r->put_Name(platform::com::Bstr::fromCp1251(id).get());
  }
  lastMadeMs_ = scheduler_.nowMs();
  scheduleNext();
}

void MapPhotos::scheduleNext() {
  if (addScheduled_) scheduler_.cancel(addTask_);
  const int delay = PhotoAnimationState == "add faster" ? kAddFasterDelayMs : kAddDelayMs;
  const std::int64_t due = lastMadeMs_ + delay - scheduler_.nowMs();
  addScheduled_ = true;
  addTask_ = scheduler_.callAfter(static_cast<int>(std::max<std::int64_t>(due, 0)), [this] {
    addScheduled_ = false;
    if (PhotoAnimationState.empty()) return;
    if (pending_.empty()) {
      finishAdding();
      return;
    }
    addNext();
  });
}

void MapPhotos::finishAdding() {
  if (PhotoAnimationState == "add faster") {
    ArrangeMapPhotos(true);
    return;
  }
  PhotoAnimationState = "compact";
}

void MapPhotos::ArrangeMapPhotos(bool spread) {
  PhotoAnimationState = spread ? "full..." : "compact...";
  if (spread) PhotoLayoutCount = static_cast<std::int32_t>(shapeCount());
  const int n = PhotoLayoutCount;
  if (n < mdlMisc::kPhotoFanMin || n > mdlMisc::kPhotoFanMax) return;
  std::vector<double> cx, cy, fx, fy;
  mdlMisc::PhotoFanLayout(n, cx, cy, fx, fy);
  const std::vector<double>& sx = spread ? cx : fx;
  const std::vector<double>& sy = spread ? cy : fy;
  const std::vector<double>& tx = spread ? fx : cx;
  const std::vector<double>& ty = spread ? fy : cy;
  std::vector<double> movedX(n, 0), movedY(n, 0);
  const int total = mdlMisc::PhotoFanDistance(n);
  // Every thumbnail as it stands now, so that a removal in between moves nothing that is gone.
  std::vector<ComPtr<IShape>> shapes;
  for (int i = 0; i < n; ++i) shapes.push_back(shapeAt(i));
  for (int step : mdlMisc::PhotoFanSteps(total)) {
    for (int i = 0; i < n; ++i) {
      // Halves go to the even pixel, the default rounding of the floating-point unit.
      const double px = std::nearbyint(static_cast<double>(step) / total * (tx[i] - sx[i]));
      const double py = std::nearbyint(static_cast<double>(step) / total * (ty[i] - sy[i]));
      const double ox = toDocX(static_cast<int>(px)), oy = toDocY(static_cast<int>(py));
      if (shapes[i]) shapes[i]->Move(ox - movedX[i], oy - movedY[i]);
      movedX[i] = ox;
      movedY[i] = oy;
    }
    if (site_.wnd) site_.wnd->Update();
  }
  PhotoAnimationState = spread ? "full" : "compact";
  if (spread) timer_.setEnabled(true);
}

void MapPhotos::Hover() {
  if (PhotoAnimationState == "add...") {
    PhotoAnimationState = "add faster";
    // The wait in progress is measured again with the shorter delay.
    if (addScheduled_) scheduleNext();
    return;
  }
  if (PhotoAnimationState == "compact") {
    timer_.setEnabled(false);
    ArrangeMapPhotos(true);
    return;
  }
  if (PhotoAnimationState == "full") {
    timer_.setEnabled(false);
    timer_.setEnabled(true);
  }
}

}  // namespace torvel_map
