#include "main/html/html_renderer.h"

#include "main/html/html_layout.h"

#include <algorithm>

namespace html {
namespace {

// Pixel sizes handed to a surface stay within what a picture can be.
constexpr Long kMaxSurfaceSide = 1 << 20;

int surfaceSide(Long value) { return static_cast<int>(std::clamp<Long>(value, 1, kMaxSurfaceSide)); }

}  // namespace

HtmlRenderer::HtmlRenderer(HtmlOptions options) : options_(std::move(options)) {}

void HtmlRenderer::load(std::string_view html) {
  document_.load(html, options_);
  extent_.boxes.clear();
  anchorPosition_.assign(static_cast<size_t>(std::max(document_.ElementCount(), 0)), -1);
  for (size_t a = 0; a < document_.Anchors.size(); ++a) {
    const int index = document_.Anchors[a];
    if (index >= 0 && static_cast<size_t>(index) < anchorPosition_.size()) {
      anchorPosition_[static_cast<size_t>(index)] = static_cast<int>(a);
    }
  }
}

void HtmlRenderer::layout(platform::gfx::Surface& surface, int width) {
  if (document_.ElementCount() <= 0) return;
  HtmlLayout pass(document_, options_, surface, loadImage_, log_, extent_);
  // The measuring pass draws on a picture that does not keep its drawing.
  surface.setKeepsDrawing(false);
  surface.resize(surfaceSide(width), surfaceSide(surface.height()));
  pass.mLayoutAndDraw(false);
  // The page picture takes the document's height between the passes and keeps it.
  surface.resize(surfaceSide(width), surfaceSide(extent_.layoutHeight));
  surface.setKeepsDrawing(true);
  pass.mLayoutAndDraw(true);
  if (surface.height() < surfaceSide(extent_.layoutHeight)) {
    // The drawing pass reached below what the measuring pass saw (cells aligned in their rows): the
    // picture grows and the page is drawn once more, so that nothing drawn is cut off.
    surface.resize(surfaceSide(width), surfaceSide(extent_.layoutHeight));
    pass.mLayoutAndDraw(true);
  }
  if (surface.height() != surfaceSide(extent_.layoutHeight)) {
    surface.resize(surfaceSide(width), surfaceSide(extent_.layoutHeight));
  }
}

std::vector<LinkBox> HtmlRenderer::linkBoxes() const {
  std::vector<LinkBox> boxes;
  for (int index : document_.Anchors) {
    const HtmlElement& a = document_.Elements[static_cast<size_t>(index)];
    boxes.push_back({index, a.Href, a.Title});
  }
  for (const PageBox& piece : extent_.boxes) {
    if (piece.anchor < 0 || static_cast<size_t>(piece.anchor) >= anchorPosition_.size()) continue;
    const int position = anchorPosition_[static_cast<size_t>(piece.anchor)];
    if (position < 0) continue;
    LinkBox& b = boxes[static_cast<size_t>(position)];
    const bool first = b.right < 0;
    b.left = first ? piece.left : std::min(b.left, piece.left);
    b.top = first ? piece.top : std::min(b.top, piece.top);
    b.right = first ? piece.right : std::max(b.right, piece.right);
    b.bottom = first ? piece.bottom : std::max(b.bottom, piece.bottom);
  }
  return boxes;
}

int HtmlRenderer::anchorAt(double x, double y, HitTest test, bool linksOnly) const {
  int found = -1;
  for (const PageBox& piece : extent_.boxes) {
    if (piece.anchor < 0 || static_cast<size_t>(piece.anchor) >= anchorPosition_.size()) continue;
    const bool hit = test == HitTest::kWithEdges
                         ? piece.left <= x && x <= piece.right && piece.top <= y && y <= piece.bottom
                         : piece.left < x && x < piece.right && piece.top < y && y < piece.bottom;
    if (!hit) continue;
    const int position = anchorPosition_[static_cast<size_t>(piece.anchor)];
    if (position < 0 || (found >= 0 && position >= found)) continue;
    if (linksOnly && document_.Elements[static_cast<size_t>(piece.anchor)].Href.empty()) continue;
    found = position;
  }
  return found;
}

}  // namespace html
