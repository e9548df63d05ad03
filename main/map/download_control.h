#pragma once
// What the photo viewer needs of a download control: start a download of a path of the program's
// web site under a tag, and hear of its progress and its end. The program binds the informers'
// HTTP control (main/map/photo_download.h); tests bind their own.

#include <cstdint>
#include <functional>
#include <string>

namespace torvel_map {

class DownloadControl {
 public:
  virtual ~DownloadControl() = default;
  // `sitePath` starts with "/"; the control adds the site's address.
  virtual void Start(const std::string& sitePath, const std::string& tag) = 0;

  std::function<void(const std::string& tag, std::int32_t percent, std::int32_t read, std::int32_t expected)> Progress;
  std::function<void(const std::string& tag, const std::string& bytes)> Complete;
  std::function<void(const std::string& tag)> Error;
};

}  // namespace torvel_map
