#include "engine/shapes/view_transform.h"

#include <gtest/gtest.h>

#include <limits>

namespace {
// The default document area at scale 1 on a 96 dpi display.
ViewTransform defaultView() {
  ViewTransform v;
  v.origin = {0, 0};
  v.pxPerMetreX = v.pxPerMetreY = ViewTransform::PixelsPerMetre(96);
  v.scale = 1;
  return v;
}
}  // namespace

TEST(ViewTransform, PointsRoundTripAtNinetySixDpi) {
  const ViewTransform v = defaultView();
  EXPECT_EQ(v.DocToDC(CDPoint{0.0254, 0.0254}), (CPoint{96, 96}));
  const CDPoint back = v.DCToDoc(CPoint{96, 96});
  EXPECT_NEAR(back.x, 0.0254, 1e-15);
  EXPECT_NEAR(back.y, 0.0254, 1e-15);

  ViewTransform far = v;
  far.scale = 2;
  far.origin = {0.0254, 0};
  EXPECT_EQ(far.DocToDC(CDPoint{0.0508, 0.0508}), (CPoint{48, 96}));
  EXPECT_EQ(far.DocToDC(CDSize{0.0254, 0.0508}), (CSize{48, 96}));
  EXPECT_EQ(far.DocToDC(CDRect{0.0254, 0, 0.0508, 0.0254}), (CRect{0, 0, 48, 48}));
  const QRectF rf = far.DocToDCF(CDRect{0.0254, 0, 0.0508, 0.0254});
  EXPECT_DOUBLE_EQ(rf.width(), 48);
  EXPECT_DOUBLE_EQ(far.DCToDocX(48), 0.0254);
}

TEST(ViewTransform, SinglesRoundHalfAwayFromZeroArraysTruncate) {
  ViewTransform v = defaultView();
  v.pxPerMetreX = v.pxPerMetreY = 1024;  // a power of two keeps the pixel values below exact
  const double px = 1 / v.pxPerMetreX;
  struct Case { double pixels; int rounded; int truncated; };
  const Case cases[] = {{2.5, 3, 2}, {-2.5, -3, -2}, {0.4, 0, 0}, {-0.4, 0, 0}, {2.9, 3, 2}, {-2.9, -3, -2}};
  for (const auto& c : cases) {
    // Built from exact pixel values so that the conversion reproduces them.
    EXPECT_EQ(ViewTransform::Round(c.pixels), c.rounded) << c.pixels;
    EXPECT_EQ(v.DocToDCX(c.pixels * px), c.rounded) << c.pixels;
    const CDPoint in[] = {{c.pixels * px, c.pixels * px}};
    CPoint out[1];
    ASSERT_EQ(v.DocToDC(in, out), 1u);
    EXPECT_EQ(out[0].x, c.truncated) << c.pixels;
  }
  // The array form subtracts the offset after truncating.
  const CDPoint in[] = {{2.9 * px, -2.9 * px}};
  CPoint out[1];
  v.DocToDC(in, out, CPoint{1, 1});
  EXPECT_EQ(out[0], (CPoint{1, -3}));
}

TEST(ViewTransform, LengthsAndOutOfRangeValues) {
  ViewTransform v = defaultView();
  v.pxPerMetreY = 2 * v.pxPerMetreX;  // uneven resolution: the mean decides a plain length
  EXPECT_EQ(v.DocToDC(0.0254), 144);
  EXPECT_EQ(v.DocToDCY(0.0254), 192);
  // Values beyond the 32-bit range saturate; NaN gives 0.
  EXPECT_EQ(v.DocToDCX(1e12), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(v.DocToDCX(-1e12), std::numeric_limits<std::int32_t>::min());
  v.scale = 0;
  EXPECT_EQ(v.DocToDC(CDPoint{1, 1}).x, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(ViewTransform::Round(std::nan("")), 0);
  const CDPoint in[] = {{-1e12, 1e12}};
  CPoint out[1];
  v.scale = 1;
  v.DocToDC(in, out, CPoint{5, -5});
  EXPECT_EQ(out[0], (CPoint{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}));
}
