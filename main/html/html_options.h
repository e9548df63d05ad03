#pragma once
// The renderer's settings, as the control around it holds them. A load freezes the ones the parser
// reads into the elements; the layout reads the rest at every pass.

#include "platform/gfx/color.h"

#include <string>

namespace html {

struct HtmlOptions {
  std::string defaultFontName = "Tahoma";
  float defaultFontSize = 8;
  platform::gfx::Color backColor = platform::gfx::kWhite;
  bool enableAnchors = true;
  bool enableScroll = false;
  bool underlineLinks = true;
  int defaultPadding = 0;  // page margin
  int defaultSpacing = 0;  // extra pixels for every text line
  bool imagesCentred = false;
  int tableBorderDefault = 0;
  bool inlineImages = true;
  // The control's hidden viewport, whose size starts the scroll extent.
  int viewportWidth = 47;
  int viewportHeight = 35;
  std::string documentPath;  // handed back with every picture request
};

}  // namespace html
