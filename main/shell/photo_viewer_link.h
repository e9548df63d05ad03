#pragma once
// How the main window reaches the photo viewer: the program binds the viewer window; without one,
// photo links and thumbnail clicks open nothing.

#include <string>

class Form1;

class PhotoViewerLink {
 public:
  virtual ~PhotoViewerLink() = default;
  // Makes the viewer visible (loading it on first use), gives it `photos` (ids separated by single
  // blanks) as its list, shows `photoId` and gives it the focus.
  virtual void Show(Form1& form, const std::string& photos, const std::string& photoId) = 0;
  // Closes the viewer when it is open, as its close mark does.
  virtual void Close() {}
};
