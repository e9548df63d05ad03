#pragma once
// The framed HTML panel: one HTML control on a white sheet with a soft, rounded frame. The panel is
// as high as its page plus the frame, forwards the control's mouse events in its own coordinates,
// its Complete and its link clicks, and answers picture requests: "res:" and a name is a bitmap
// resource of the program, anything else a picture file under the program folder.

#include "main/html/shell_services.h"
#include "main/html/torvel_html.h"
#include "platform/ui/picture_box.h"

#include <functional>
#include <string>
#include <string_view>

namespace html {

class torvel_shtml : public platform::ui::PictureBox {
 public:
  struct Events {
    std::function<void(const platform::ui::MouseEvent&)> MouseDown;
    std::function<void(const platform::ui::MouseEvent&)> MouseMove;
    std::function<void(const platform::ui::MouseEvent&)> MouseUp;
    std::function<void(Long height)> Complete;  // after the panel has taken its new size
    std::function<void(const std::string& href, const std::string& path)> HyperlinkClick;
    std::function<void()> LinkReleased;  // see torvel_html::Events
  };

  // The page's distance from the panel's left, top and right edges, and from its bottom edge.
  static constexpr int kPageInset = 18;
  static constexpr int kBottomInset = 22;

  explicit torvel_shtml(ShellServices& shell, QWidget* parent = nullptr);

  Events& events() { return events_; }
  torvel_html& HTML() { return *html_; }

  // Shows a page. Pages may call this method through a method-call link.
  void LoadHTML(std::string_view sHTML, bool bAllImagesInCentre, int iTableBorderWidth);

 private:
  void drawFrame();
  std::shared_ptr<const platform::gfx::Picture> loadImage(const std::string& source);

  ShellServices& shell_;
  torvel_html* html_;
  Events events_;
  bool drawing_ = false;
};

}  // namespace html
