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

struct LayoutExtent {
  Long layoutHeight = 0;  // the document's height
  Long scrollWidth = 0;   // the document's extent for scroll bars
  Long scrollHeight = 0;
};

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
  std::vector<LinkBox> linkBoxes() const;

 private:
  HtmlOptions options_;
  LoadImageHandler loadImage_;
  LogSink log_;
  HtmlDocument document_;
  LayoutExtent extent_;
};

}  // namespace html
