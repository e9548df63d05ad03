// The engine's own creatable automation objects, by class id. None of them is in the system's class
// registry: only the engine makes them, for itself and its hosts.

#include "engine/automation/automation.h"
#include "engine/automation/value_proxies.h"
#include "engine/document/document.h"

#include <array>

using platform::com::ComObject;
using platform::com::ComPtr;

namespace VTXGlobalNS {
ComPtr<IUnknown> MakeUnboundCollection(REFCLSID clsid);
ComPtr<IUnknown> MakeUnboundLayer();
ComPtr<IUnknown> MakeUnboundWindow();
ComPtr<IUnknown> MakeUnboundGrid();
ComPtr<IUnknown> MakeUnboundPlugIns();
ComPtr<IUnknown> MakeUnboundPlugInLinks();
ComPtr<IUnknown> MakeUnboundLog();
ComPtr<IUnknown> MakeUnboundMessage();
}  // namespace VTXGlobalNS

namespace {

ComPtr<IUnknown> makeLayers() { return VTXGlobalNS::MakeUnboundCollection(CLSID_Layers); }
ComPtr<IUnknown> makeClasses() { return VTXGlobalNS::MakeUnboundCollection(CLSID_Classes); }
ComPtr<IUnknown> makeShapes() { return VTXGlobalNS::MakeUnboundCollection(CLSID_Shapes); }

template <class Impl>
ComPtr<IUnknown> makeUnbound() {
  auto* made = new (std::nothrow) ComObject<Impl>();
  if (!made) return nullptr;
  return ComPtr<IUnknown>(made->identity());
}

// A new document: muted, with no host until one calls InitHolder.
ComPtr<IUnknown> makeDocument() {
  auto* made = new (std::nothrow) ComObject<CVTXDocumentCOM>();
  if (!made) return nullptr;
  return ComPtr<IUnknown>(made->identity());
}

struct CreatableClass {
  const CLSID* clsid;
  ComPtr<IUnknown> (*make)();
};

// Every creatable class of the type library.
const std::array<CreatableClass, 15> kClassTable = {{
    {&CLSID_Grid, &VTXGlobalNS::MakeUnboundGrid},
    {&CLSID_Point, &makeUnbound<CPointProxy>},
    {&CLSID_Rect, &makeUnbound<CRectProxy>},
    {&CLSID_Window, &VTXGlobalNS::MakeUnboundWindow},
    {&CLSID_PlugIns, &VTXGlobalNS::MakeUnboundPlugIns},
    {&CLSID_Styles, &makeUnbound<CStylesProxy>},
    {&CLSID_Layer, &VTXGlobalNS::MakeUnboundLayer},
    {&CLSID_Layers, &makeLayers},
    {&CLSID_Classes, &makeClasses},
    {&CLSID_Shapes, &makeShapes},
    {&CLSID_PlugInLinks, &VTXGlobalNS::MakeUnboundPlugInLinks},
    {&CLSID_Parameters, &makeUnbound<CParametersProxy>},
    {&CLSID_Message, &VTXGlobalNS::MakeUnboundMessage},
    {&CLSID_Log, &VTXGlobalNS::MakeUnboundLog},
    {&CLSID_Document, &makeDocument},
}};

}  // namespace

namespace VTXGlobalNS {

ComPtr<IUnknown> CreateInstance(REFCLSID clsid) {
  for (const CreatableClass& entry : kClassTable) {
    if (*entry.clsid == clsid) return entry.make ? entry.make() : nullptr;
  }
  return nullptr;
}

}  // namespace VTXGlobalNS
