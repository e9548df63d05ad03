// Reads arbitrary bytes as a list of class-tagged objects whose records mix every kind of field.
#include "platform/sys/archive.h"

#include <cstdint>
#include <memory>
#include <vector>

using platform::sys::Archive;
using platform::sys::ArchiveClassRegistry;
using platform::sys::ArchiveObject;

namespace {

struct Record : ArchiveObject {
  std::string name;
  std::vector<std::unique_ptr<ArchiveObject>> children;
  std::string_view archiveClassName() const override { return name; }
  void serialize(Archive& a) override {
    if (a.isStoring()) return;
    a.readString();
    a.readDouble();
    // Two bytes is the least an element can take, since each begins with a 16-bit tag.
    const std::uint32_t n = a.readCount(2);
    for (std::uint32_t i = 0; i < n && !a.failed(); ++i) {
      if (auto* o = a.readObject(true)) children.emplace_back(o);
    }
    // The result can be dropped: a new object stays with the archive, and an old one already has
    // its owner.
    a.readObject(false);  // a reference: not owned here
  }
};

const ArchiveClassRegistry& classes() {
  static ArchiveClassRegistry r = [] {
    // Works on a copy, so the shared engine registry gets no factories from here.
    ArchiveClassRegistry c = ArchiveClassRegistry::engine();
    for (const auto& n : c.names()) {
      c.setFactory(n, [n] {
        auto r = std::make_unique<Record>();
        r->name = n;
        return r;
      });
    }
    return c;
  }();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Archive a(std::span<const std::uint8_t>(data, size), classes());
  std::vector<std::unique_ptr<ArchiveObject>> top;
  while (!a.failed() && a.remaining() > 0) {
    ArchiveObject* o = a.readObject(true);
    if (o) top.emplace_back(o);
    else if (!a.failed()) a.readString();
  }
  return 0;
}
