#pragma once
// The class images of the engine: one list of 32 × 32 and one of 16 × 16 pictures, for tree views
// of layers and classes. Each list holds seven overlays first (drawn over an item's icon: hidden,
// not clickable, children hidden, and their mixes, as the overlay masks select them), then the
// layer icon, then one icon per class kind in registration order. The pictures are drawn here.

#include <QImage>

#include <cstdint>
#include <vector>

class CVTXImageList {
 public:
  explicit CVTXImageList(int size) : size_(size) {}
  int GetSize() const { return size_; }
  int GetImageCount() const { return static_cast<int>(images_.size()); }
  // The image's index; an image of another size is scaled to the list's.
  int Add(const QImage& image);
  // A null image for an index outside the list.
  QImage GetImage(int index) const;
  // Makes image `index` overlay `overlay` (1 … 7); false when either is out of range.
  bool SetOverlayImage(int index, int overlay);
  // The image index of overlay 1 … 7; -1 when unset.
  int GetOverlayImage(int overlay) const;
  void Clear();

 private:
  int size_;
  std::vector<QImage> images_;
  int overlays_[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

// The overlay icons' resource ids, overlay 1 to 7 in this order, and the layer icon's.
inline constexpr std::uint32_t kOverlayIconIds[7] = {24016, 24017, 24018, 20, 18, 17, 19};
inline constexpr std::uint32_t kLayerIconId = 24004;

// The engine's icon of that resource id at `size` pixels; a null image for an id it has none of.
QImage EngineIcon(std::uint32_t iconId, int size);
