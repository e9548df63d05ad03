// Text from outside (documents, scripts, parameter maps) through the GUID reader and every
// conversion of a text variant; none may crash, and what converts must print back.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/com/guid.h"
#include "platform/com/variant.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  GUID g;
  if (platform::com::parseGuid(text, g) == S_OK && platform::com::guidToString(g).size() != 38) __builtin_trap();

  const platform::com::Variant source = platform::com::Variant::fromUtf8(text);
  for (VARTYPE vt : {VT_I2, VT_I4, VT_UI1, VT_R4, VT_R8, VT_CY, VT_DATE, VT_BOOL}) {
    platform::com::Variant converted;
    if (VariantChangeType(&converted, &source, 0, vt) != S_OK) continue;
    if (converted.vt != vt) __builtin_trap();
    platform::com::Variant printed;
    if (VariantChangeType(&printed, &converted, 0, VT_BSTR) != S_OK) __builtin_trap();
  }
  return 0;
}
