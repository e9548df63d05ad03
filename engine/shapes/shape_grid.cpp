/*
 * Spreads a class's shapes over a uniform grid by their areas and finds those touching a
 * rectangle. ShapesNear compares the stored generations and shape count with the current ones and
 * calls rebuild on a difference, so no caller has to announce a change. It then joins the shapes
 * listed in the cells under the rectangle with those kept in always_, and tests each proper area
 * exactly. Shapes travel as indexes into shapes_ and areas_, which must stay parallel.
 */
#include "engine/shapes/shape_grid.h"

#include "engine/shapes/object.h"

#include <algorithm>
#include <cmath>

namespace {

// About this many shapes per cell; a shape spanning more than a quarter of the cells is given for
// every rectangle rather than listed in each of them.
constexpr double kShapesPerCell = 4;
// Caps each side, so a grid never has more than 512 * 512 = 262144 cells.
constexpr int kMaxSide = 512;

bool proper(const CDRect& a) {
  return std::isfinite(a.left) && std::isfinite(a.top) && std::isfinite(a.right) && std::isfinite(a.bottom) &&
         a.left <= a.right && a.top <= a.bottom;
}

}  // namespace

// False means no cell applies: the grid is empty, the rectangle is not proper, or it lies wholly
// outside. The four outputs are then unset and must not be read.
bool ShapeGrid::cellRange(const CDRect& rect, int& c0, int& r0, int& c1, int& r1) const {
  if (columns_ == 0 || !proper(rect)) return false;
  // The far edge belongs to the last cell: with start 0, size 10 and 4 cells, 40 gives 4 and is
  // clamped to 3. Clamping before the cast keeps a huge quotient from overflowing the int.
  const auto cell = [](double v, double start, double size, int count) {
    const double at = std::floor((v - start) / size);
    return static_cast<int>(std::clamp(at, 0.0, static_cast<double>(count - 1)));
  };
  if (rect.right < left_ || rect.bottom < top_ || rect.left > left_ + cellWidth_ * columns_ ||
      rect.top > top_ + cellHeight_ * rows_)
    return false;
  c0 = cell(rect.left, left_, cellWidth_, columns_);
  c1 = cell(rect.right, left_, cellWidth_, columns_);
  r0 = cell(rect.top, top_, cellHeight_, rows_);
  r1 = cell(rect.bottom, top_, cellHeight_, rows_);
  return true;
}

void ShapeGrid::rebuild(const CIndexedObList<CVTXObject>& shapes) {
  shapes_.assign(shapes.begin(), shapes.end());
  std::vector<CDRect>& areas = areas_;
  areas.clear();
  areas.reserve(shapes_.size());
  for (CVTXObject* s : shapes_) areas.push_back(s->GetArea());
  // Taken after the areas: reading one may work it out now, which counts as a change.
  listGeneration_ = shapes.generation();
  areaGeneration_ = CVTXObject::AreaGeneration();
  built_ = true;
  always_.clear();
  cellItems_.clear();
  // Stamps and query number restart together; 0 means not taken yet, as ShapesNear counts up
  // before it stamps.
  seen_.assign(shapes_.size(), 0);
  query_ = 0;
  columns_ = rows_ = 0;

  CDRect bounds{};
  bool any = false;
  for (const CDRect& a : areas) {
    if (!proper(a)) continue;
    if (!any) {
      bounds = a;
      any = true;
      continue;
    }
    bounds.left = std::min(bounds.left, a.left);
    bounds.top = std::min(bounds.top, a.top);
    bounds.right = std::max(bounds.right, a.right);
    bounds.bottom = std::max(bounds.bottom, a.bottom);
  }
  // With no proper area there is nothing to lay a grid over: columns_ stays 0, cellRange refuses,
  // and always_ supplies every shape.
  if (!any) {
    for (std::uint32_t i = 0; i < shapes_.size(); ++i) always_.push_back(i);
    return;
  }
  // The floor keeps cell sizes above zero when all areas lie on one point or line.
  const double width = std::max(bounds.right - bounds.left, 1e-9), height = std::max(bounds.bottom - bounds.top, 1e-9);
  const double cells = std::max(1.0, static_cast<double>(shapes_.size()) / kShapesPerCell);
  // Makes cells roughly square. 400 shapes over 200 by 50 want 100 cells: sqrt(100 * 200 / 50) =
  // 20 columns, then 5 rows, each cell 10 by 10.
  const double side = std::sqrt(cells * width / height);
  columns_ = std::clamp(static_cast<int>(std::ceil(side)), 1, kMaxSide);
  rows_ = std::clamp(static_cast<int>(std::ceil(cells / columns_)), 1, kMaxSide);
  left_ = bounds.left;
  top_ = bounds.top;
  cellWidth_ = width / columns_;
  cellHeight_ = height / rows_;

  const std::size_t cellCount = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
  const std::size_t wide = std::max<std::size_t>(4, cellCount / 4);
  std::vector<std::uint32_t> counts(cellCount + 1, 0);
  // Runs twice, first to count and then to fill, so both passes must visit the same pairs. Cell -1
  // sends a shape to always_, never to a cell as well.
  auto place = [&](auto&& visit) {
    for (std::uint32_t i = 0; i < shapes_.size(); ++i) {
      int c0, r0, c1, r1;
      if (!proper(areas[i]) || !cellRange(areas[i], c0, r0, c1, r1) ||
          static_cast<std::size_t>(c1 - c0 + 1) * static_cast<std::size_t>(r1 - r0 + 1) > wide) {
        visit(i, -1);
        continue;
      }
      for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) visit(i, r * columns_ + c);
    }
  };
  place([&](std::uint32_t, int cell) {
    if (cell >= 0) ++counts[static_cast<std::size_t>(cell) + 1];
  });
  cellStart_.assign(cellCount + 1, 0);
  // Running sums: cells holding 2, 0 and 3 shapes give starts 0, 2, 2, 5. The extra last entry
  // lets a reader take cell + 1 for the last cell too.
  for (std::size_t c = 0; c < cellCount; ++c) cellStart_[c + 1] = cellStart_[c] + counts[c + 1];
  cellItems_.resize(cellStart_[cellCount]);
  std::vector<std::uint32_t> next(cellStart_.begin(), cellStart_.end() - 1);
  place([&](std::uint32_t i, int cell) {
    if (cell < 0)
      always_.push_back(i);
    else
      cellItems_[next[static_cast<std::size_t>(cell)]++] = i;
  });
}

void ShapeGrid::ShapesNear(const CIndexedObList<CVTXObject>& shapes, const CDRect& rect, std::vector<CVTXObject*>& out) {
  out.clear();
  if (!built_ || listGeneration_ != shapes.generation() || areaGeneration_ != CVTXObject::AreaGeneration() ||
      shapes_.size() != shapes.GetCount())
    rebuild(shapes);
  // When the counter wraps to 0, old stamps could match new queries and hide shapes, so they are
  // wiped.
  if (++query_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    query_ = 1;
  }
  if (!proper(rect)) {
    out = shapes_;
    return;
  }
  found_.assign(always_.begin(), always_.end());
  int c0, r0, c1, r1;
  if (cellRange(rect, c0, r0, c1, r1)) {
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) {
        const std::size_t cell = static_cast<std::size_t>(r) * columns_ + c;
        for (std::uint32_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) {
          const std::uint32_t i = cellItems_[k];
          if (seen_[i] == query_) continue;
          seen_[i] = query_;
          found_.push_back(i);
        }
      }
  }
  // Indexes were gathered cell by cell; sorting them brings back the list order.
  std::sort(found_.begin(), found_.end());
  out.reserve(found_.size());
  for (std::uint32_t i : found_) {
    const CDRect& a = areas_[i];
    // A cell is coarser than the areas in it: only the areas that touch the rectangle count.
    if (proper(a) && (a.right < rect.left || rect.right < a.left || a.bottom < rect.top || rect.bottom < a.top)) continue;
    out.push_back(shapes_[i]);
  }
}
