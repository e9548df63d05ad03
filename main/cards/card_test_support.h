#pragma once
// Stand-ins and helpers shared by the card tests: a tiny map, a counting photo catalogue, a
// temporary folder, and "u8" for writing system text in UTF-8 source.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "main/cards/map_object_lookup.h"
#include "main/cards/photo_catalogue.h"
#include "platform/text/cp1251.h"

namespace cards_test {

inline std::string u8(const char* utf8) { return platform::text::fromUtf8(utf8); }

// Object 123 is Садовая 10; object 77 is a street with no house number.
class TinyMap final : public MapObjectLookup {
 public:
  std::string Street(std::int32_t id) const override {
    if (id == 123) return u8("Садовая");
    if (id == 77) return u8("Лесная");
    return {};
  }
  std::string House(std::int32_t id) const override { return id == 123 ? "10" : ""; }
};

class CountingCatalogue final : public PhotoCatalogue {
 public:
  explicit CountingCatalogue(std::vector<std::string> ids) : ids_(std::move(ids)), linkCalls_(ids_.size(), 0) {}
  int FindSlot(std::string_view id) const override {
    for (std::size_t i = 0; i < ids_.size(); ++i)
      if (platform::text::equalsNoCase(ids_[i], id)) return static_cast<int>(i);
    return -1;
  }
  void SetLinked(int slot) override { ++linkCalls_.at(static_cast<std::size_t>(slot)); }
  int linkCalls(int slot) const { return linkCalls_.at(static_cast<std::size_t>(slot)); }
  bool Linked(std::string_view id) const override {
    for (std::size_t i = 0; i < ids_.size(); ++i)
      if (linkCalls_[i] > 0 && platform::text::equalsNoCase(ids_[i], id)) return true;
    return false;
  }

 private:
  std::vector<std::string> ids_;
  std::vector<int> linkCalls_;
};

class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/cards_test_XXXXXX";
    path_ = ::mkdtemp(name);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder with a trailing "/".
  std::string path() const { return path_ + "/"; }

  // Writes bytes to a file under the folder, making its folders.
  std::string write(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path file = path_ + "/" + relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
  }

  std::string read(const std::string& relative) const {
    std::ifstream in(path_ + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path_)) out.push_back(e.path().filename().string());
    return out;
  }

 private:
  std::string path_;
};

}  // namespace cards_test
