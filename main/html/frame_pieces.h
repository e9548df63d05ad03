#pragma once
// The eight pieces of the framed panel's soft frame, drawn from one 17-pixel profile across the
// edge (a four-pixel shadow band, a light line, then near-white); the corners carry the same bands
// round a quarter circle and fade outside it into the colour of the scroll container behind.

#include <QImage>

namespace html {

struct FramePieces {
  static constexpr int kThickness = 17;  // across every edge; the corners are square
  static constexpr int kEdgeLength = 10;  // along an edge piece, which the panel stretches
  QImage leftTop, centreTop, rightTop;
  QImage leftMiddle, rightMiddle;
  QImage leftBottom, centreBottom, rightBottom;
};

const FramePieces& framePieces();

}  // namespace html
