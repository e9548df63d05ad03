/*
 * Ties the class names found in archives to functions that make empty shapes, ready to be filled
 * from a record.
 */
#include "engine/shapes/primitives.h"

#include "platform/sys/archive.h"

#include <mutex>

namespace VTXGlobalNS {

void RegisterPrimitiveShapes() {
  static std::once_flag once;
  // Repeated or simultaneous calls register the factories once; later callers wait until the first
  // has finished.
  std::call_once(once, [] {
    auto& registry = platform::sys::ArchiveClassRegistry::engine();
    registry.setFactory("CVTXLine", [] { return std::make_unique<CVTXLine>(); });
    registry.setFactory("CVTXPolygon", [] { return std::make_unique<CVTXPolygon>(); });
    registry.setFactory("CVTXRectangle", [] { return std::make_unique<CVTXRectangle>(); });
    registry.setFactory("CVTXArc", [] { return std::make_unique<CVTXArc>(); });
    registry.setFactory("CVTXText", [] { return std::make_unique<CVTXText>(); });
  });
}

}  // namespace VTXGlobalNS
