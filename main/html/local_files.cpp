/*
 * Works on paths as text and loads pictures from files. The folder test passes both its sides
 * through the same normalisation, so ".." parts are resolved before any prefixes are compared; the
 * picture loader makes no folder test of its own.
 */
#include "main/html/local_files.h"

#include "main/shell/mdlFileSystem.h"
#include "platform/gfx/surface_qt.h"
#include "platform/sys/path.h"
#include "platform/text/cp1251.h"

#include <QImage>
#include <QString>

#include <vector>

namespace html {

std::string normalisedPath(std::string_view path) {
  const std::string slashed = mdlFileSystem::SlashesToBackslashes(path);
  const bool absolute = !slashed.empty() && slashed.front() == '/';
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= slashed.size()) {
    std::size_t end = slashed.find('/', start);
    if (end == std::string::npos) end = slashed.size();
    const std::string part = slashed.substr(start, end - start);
    if (part == "..") {
      // A relative "a/../../b" becomes "../b": the first ".." takes "a" away, the second finds
      // nothing to take and stays. An absolute "/../b" becomes "/b".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  if (!slashed.empty() && slashed.back() == '/' && !parts.empty()) out += '/';
  return out;
}

bool liesUnder(std::string_view path, std::string_view folder) {
  std::string root = normalisedPath(folder);
  if (root.empty()) return false;
  // The separator at the end keeps "/data/html2" from counting as inside "/data/html". The folder
  // itself does not count either, since the path must be longer than this root.
  if (root.back() != '/') root += '/';
  const std::string p = normalisedPath(path);
  return p.size() > root.size() && platform::text::equalsNoCase(std::string_view(p).substr(0, root.size()), root);
}

std::shared_ptr<const platform::gfx::Picture> loadPictureFile(std::string_view path) {
  const std::string native = platform::sys::resolveNoCase(platform::sys::nativePath(path));
  QImage image(QString::fromUtf8(native.data(), static_cast<int>(native.size())));
  if (image.isNull()) return nullptr;
  return std::make_shared<const platform::gfx::Picture>(platform::gfx::pictureFromImage(image));
}

}  // namespace html
