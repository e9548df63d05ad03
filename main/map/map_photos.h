#pragma once
// The photo thumbnails a building click puts on the map: a pile of up to twenty 96 x 60 pictures
// (rectangles of the main window's photo class on the topmost layer), added one by one above the
// clicked point; touching the pile spreads it into the block of its layout, and three seconds
// after the pointer last moved over the spread pictures they gather again.
//
// The adding and the photo timer run on the scheduler, so the user-interface thread stays free
// between pictures as it always was: a click, a hover or a zoom in the meantime sees the state the
// adding has reached, and a removal ends it. Spreading and gathering run to their end at once,
// repainting the map after every step.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/automation/lineforge_foundation.h"
#include "platform/com/comptr.h"
#include "platform/ui/scheduler.h"

namespace torvel_map {

// What the thumbnails need of the main window. Without a document, a window or the photo class
// nothing is drawn (the states still move).
struct MapPhotoSite {
  platform::com::ComPtr<IDocument> doc;
  platform::com::ComPtr<IWindow> wnd;
  platform::com::ComPtr<IRectangleClass> photoClass;
  std::string appFolder;  // with a trailing separator; thumbnails are under photo/96x60/
};

// A photo id names files: only eight hexadecimal digits are ever turned into a path.
bool IsPhotoId(const std::string& id);

class MapPhotos {
 public:
  static constexpr int kMaxThumbnails = 20;
  static constexpr int kAddDelayMs = 100;
  static constexpr int kAddFasterDelayMs = 20;  // once the pointer touched the pile
  static constexpr int kPhotoTimerMs = 3000;
  static constexpr int kWidth = 96, kHeight = 60, kPileStep = 4;

  explicit MapPhotos(platform::ui::Scheduler& scheduler);
  ~MapPhotos();
  MapPhotos(const MapPhotos&) = delete;
  MapPhotos& operator=(const MapPhotos&) = delete;

  // The main window's document, window and class; taken again before every operation.
  void Bind(MapPhotoSite site) { site_ = std::move(site); }

  // Replaces the thumbnails by a new pile centred on x whose first picture's bottom edge is at y
  // (document units). Ids are split at single blanks; the first twenty make pictures, and
  // CurrentPhotoList keeps the whole text.
  void AddMapPhotos(double x, double y, const std::string& ids);
  void RemoveMapPhotos();
  // True spreads the pile, False gathers the spread thumbnails.
  void ArrangeMapPhotos(bool spread);
  // The pointer is over a thumbnail.
  void Hover();

  std::string CurrentPhotoList;
  std::string PhotoAnimationState;
  std::int32_t PhotoLayoutCount = 0;
  bool PhotoTimerOn() const { return timer_.enabled(); }

 private:
  void addNext();
  void scheduleNext();
  void finishAdding();
  void cancelAdding();
  double toDocX(int pixels) const;
  double toDocY(int pixels) const;
  long shapeCount() const;
  platform::com::ComPtr<IShape> shapeAt(long index) const;

  platform::ui::Scheduler& scheduler_;
  MapPhotoSite site_;
  platform::ui::Timer timer_;
  // The adding in progress: ids still to make (made from the last to the first), where, and when
  // the last picture was made.
  std::vector<std::string> pending_;
  double left_ = 0, top_ = 0, step_ = 0;
  std::int64_t lastMadeMs_ = 0;
  platform::ui::Scheduler::TaskId addTask_ = 0;
  bool addScheduled_ = false;
};

}  // namespace torvel_map
