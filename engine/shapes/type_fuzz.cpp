// Reads arbitrary bytes as a class record: the root of a layer read directly, then a class-tagged
// class, under serialisation flags taken from the first byte. Whatever the bytes, reading must end
// with an error or a whole tree, and tearing the tree down must free everything.
#include "engine/shapes/shapes_testing.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (shapes_testing::registerFakeShapes(), true);
  (void)ready;
  if (size < 1) return 0;
  CVTXSerialize flags(data[0] & (kSerialNoShapes | kSerialNoChildren));
  std::span<const std::uint8_t> bytes(data + 1, size - 1);
  {
    platform::sys::Archive in(bytes);
    CVTXRootType root;
    root.Serialize(in);
  }
  {
    platform::sys::Archive in(bytes);
    std::unique_ptr<CVTXType> type = in.readOwned<CVTXType>();
  }
  return 0;
}
