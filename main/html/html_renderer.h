#pragma once
// The program's own HTML renderer: load a page, lay it out at a width on a drawing surface (a
// measuring pass, then a drawing pass), and read back the document's height, scroll extent and
// link boxes for hit-testing. Pictures come from the host through the LoadImage callback, asked
// once per image and once for the background in each pass.

#include "main/html/html_document.h"
#include "main/html/html_options.h"
#include "platform/gfx/picture.h"
#include "platform/gfx/surface.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace html {

// Gives the picture for a source ("res:" and a name, or a file path) and the document path, or
// nullptr when there is none.
using LoadImageHandler = std::function<std::shared_ptr<const platform::gfx::Picture>(
    const std::string& source, const std::string& path)>;
// Receives one plain line per fault that ended a layout pass early.
using LogSink = std::function<void(const std::string&)>;

struct LinkBox {
  int element = 0;  // index of the A element
  std::string href;
  std::string title;
  Long left = -1, top = -1, right = -1, bottom = -1;  // -1 when the layout never reached the link
};

// A piece of the page where the drawing pass put it: one line's words under one anchor (or under
// none), or an image. Right and bottom are exclusive. Hit-testing, the document's height and the
// scroll range read these, so that a click lands on what is drawn under the pointer.
struct PageBox {
  Long left = 0, top = 0, right = 0, bottom = 0;
  int anchor = -1;  // index of the A element around it; -1 for none
};

struct LayoutExtent {
  Long layoutHeight = 0;  // the document's height
  Long scrollWidth = 0;   // the document's extent for scroll bars
  Long scrollHeight = 0;
  Long contentBottom = 0;      // below everything the pass drew: text lines, images, rules, tables
  std::vector<PageBox> boxes;  // text line pieces and images, in drawing order
};

// How a point is tested against a link's pieces: with their edges (presses and releases) or
// strictly inside (the hover pointer).
enum class HitTest { kWithEdges, kInside };

class HtmlRenderer {
 public:
  explicit HtmlRenderer(HtmlOptions options = {});

  // Options take effect at the next load (parser values) or layout (the rest).
  const HtmlOptions& options() const { return options_; }
  void setOptions(HtmlOptions options) { options_ = std::move(options); }
  void setLoadImage(LoadImageHandler handler) { loadImage_ = std::move(handler); }
  void setLogSink(LogSink sink) { log_ = std::move(sink); }

  // Parses a page; the previous document is gone.
  void load(std::string_view html);
  // Both passes at `width` pixels. The surface is resized to the width before the measuring pass
  // and to the document's height before the drawing pass, and keeps the drawn page.
  void layout(platform::gfx::Surface& surface, int width);

  const HtmlDocument& document() const { return document_; }
  // The page colour of the loaded document for the next layout (a host's new back colour).
  void setPageBackColor(platform::gfx::Color color) { document_.PageBackColor = color; }
  const LayoutExtent& extent() const { return extent_; }
  // Each link's drawn extent: the smallest box around its pieces.
  std::vector<LinkBox> linkBoxes() const;
  // The position in Anchors of the first anchor one of whose drawn pieces holds the point (page
  // pixels), counting only anchors with an HREF when `linksOnly`; -1 for none.
  int anchorAt(double x, double y, HitTest test, bool linksOnly) const;

 private:
  HtmlOptions options_;
  LoadImageHandler loadImage_;
  LogSink log_;
  HtmlDocument document_;
  LayoutExtent extent_;
  std::vector<int> anchorPosition_;  // for each element, its position in Anchors, or -1
};

}  // namespace html
