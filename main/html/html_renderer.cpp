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

void HtmlRenderer::load(std::string_view html) { document_.load(html, options_); }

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
  if (surface.height() != surfaceSide(extent_.layoutHeight)) {
    surface.resize(surfaceSide(width), surfaceSide(extent_.layoutHeight));
  }
}

std::vector<LinkBox> HtmlRenderer::linkBoxes() const {
  std::vector<LinkBox> boxes;
  for (int index : document_.Anchors) {
    const HtmlElement& a = document_.Elements[static_cast<size_t>(index)];
    boxes.push_back({index, a.Href, a.Title, a.Left, a.Top, a.Right, a.Bottom});
  }
  return boxes;
}

}  // namespace html
