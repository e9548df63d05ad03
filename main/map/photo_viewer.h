#pragma once
// The main window's way to the photo viewer: the window is made on first use and again after it
// was closed, gets the list and the photo, and the focus.

#include <functional>
#include <memory>

#include "main/map/Form4.h"
#include "main/shell/photo_viewer_link.h"

namespace torvel_map {

class Form4Link : public PhotoViewerLink {
 public:
  // `makeDownloadControl` gives each new window its control; none: no downloads.
  explicit Form4Link(std::function<std::unique_ptr<DownloadControl>()> makeDownloadControl = {},
                     DialogsBackend* dialogs = nullptr);
  ~Form4Link() override;
  void Show(Form1& form, const std::string& photos, const std::string& photoId) override;
  void Close() override;
  // The window while it is loaded; null before the first opening.
  Form4* Viewer() const { return viewer_.get(); }

 private:
  std::function<std::unique_ptr<DownloadControl>()> makeDownloadControl_;
  DialogsBackend* dialogs_;
  std::unique_ptr<Form4> viewer_;
};

}  // namespace torvel_map
