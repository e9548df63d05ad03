// Reads arbitrary bytes as a layer body and as a layer record inside a document. Whatever the
// bytes, the layer ends empty or whole, with every connection joining two shapes it holds, and
// tearing the document down frees everything.
#include "engine/document/document_testing.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

void check(const CVTXLayer& layer) {
  for (const auto& [key, conn] : layer.GetConnections()) {
    if (!conn.first || !conn.second || conn.first->GetLayer() != &layer || conn.second->GetLayer() != &layer) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (document_testing::useFixedDisplay(), VTXGlobalNS::RegisterEngineTypes(), true);
  (void)ready;
  auto doc = document_testing::Document::create();
  std::span<const std::uint8_t> bytes(data, size);
  {
    CVTXLayer* layer = doc->CreateLayer(-1);
    platform::sys::Archive in(bytes);
    layer->Load(in);
    if (in.failed() && !layer->GetDrawOrder().empty()) __builtin_trap();
    check(*layer);
  }
  {
    platform::sys::Archive in(bytes);
    std::unique_ptr<CVTXLayer> layer = in.readOwned<CVTXLayer>();
    if (layer) check(*layer);
  }
  return 0;
}
