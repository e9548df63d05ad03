#pragma once
// A uniform grid over the areas of a class's shapes, so that drawing a strip of the window or
// testing a point looks at the shapes near it rather than at every shape of the class. The grid
// is made again, when next asked, after any change of the class's list or of any shape's area (the
// list's generation and CVTXObject::AreaGeneration tell), so it always answers for the shapes as
// they are. Answers keep the class's drawing order.

#include "engine/shapes/geometry.h"
#include "engine/shapes/indexed_list.h"

#include <cstdint>
#include <vector>

class CVTXObject;

class ShapeGrid {
 public:
  // The shapes of `shapes` whose areas touch `rect` (edges included), in list order, into `out`
  // (cleared first). Shapes whose areas are not proper rectangles (inverted, not finite) are always
  // given, and so is every shape for a rectangle that is not proper.
  void ShapesNear(const CIndexedObList<CVTXObject>& shapes, const CDRect& rect, std::vector<CVTXObject*>& out);

 private:
  void rebuild(const CIndexedObList<CVTXObject>& shapes);
  bool cellRange(const CDRect& rect, int& c0, int& r0, int& c1, int& r1) const;

  std::uint64_t listGeneration_ = 0;
  std::uint64_t areaGeneration_ = 0;
  bool built_ = false;
  std::vector<CVTXObject*> shapes_;  // in list order
  std::vector<CDRect> areas_;         // theirs, as they were when the grid was made
  std::vector<std::uint32_t> always_;  // indexes of shapes given for every rectangle
  double left_ = 0, top_ = 0, cellWidth_ = 1, cellHeight_ = 1;
  int columns_ = 0, rows_ = 0;
  std::vector<std::uint32_t> cellStart_;  // per cell, where its indexes begin in cellItems_
  std::vector<std::uint32_t> cellItems_;
  std::vector<std::uint32_t> seen_;  // per shape: the query that last took it
  std::uint32_t query_ = 0;
  std::vector<std::uint32_t> found_;
};
