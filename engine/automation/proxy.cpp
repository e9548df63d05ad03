/*
 * Raises the errors of automation members, binds automation objects to engine objects and detaches
 * them, and converts point lists to and from SAFEARRAYs. BindProxy and DropProxy work through the
 * private IProxy interface, so they need not know the concrete class. Both treat the binding
 * first, then the other links between the object and its owner. The array functions share one
 * layout, with all x values before all y values.
 */
#include "engine/automation/proxy.h"

#include "engine/document/parameters.h"
#include "engine/document/strings.h"
#include "engine/shapes/draw_parameters.h"
#include "engine/shapes/object.h"

using platform::com::ComPtr;

namespace {
// The facility of the errors automation members raise themselves.
constexpr std::uint32_t kCustomErrorBase = 0x800A0000u;
constexpr char16_t kErrorSource[] = u"Sketchwell";
}  // namespace

// The id is placed in the low bits of the status: 0x6001 gives 0x800A6001.
HRESULT ProxyReportError(std::uint32_t id) {
  const HRESULT status = static_cast<HRESULT>(kCustomErrorBase | id);
  const std::string text = VTXGlobalNS::LoadVTXString(id);
  // The table's automation texts are plain ASCII.
  const std::u16string description(text.begin(), text.end());
  return platform::com::reportError(status, IID_IDispatch, kErrorSource, description);
}

void DropProxy(IUnknown* proxy) {
  if (!proxy) return;
  // Held here: detaching releases the owner, which may be what kept the object alive.
  ComPtr<IProxy> binding;
  // An object without IProxy has no engine binding and is left alone.
  if (proxy->QueryInterface(IProxy::iid, binding.putVoid()) != S_OK) return;
  // Comes first so that members already answer as destroyed while the releases below run. It also
  // clears the cache field and destroys an owned object.
  binding->Attach(nullptr, nullptr, 0);
  // The notify target lives inside the owner: it goes before the owner may.
  binding->SetNotify(nullptr);
  binding->SetOwner(nullptr);
}

HRESULT BindProxy(IUnknown* proxy, void* object, void** cacheSlot, LONG flags, IUnknown* owner, IUnknown* notify) {
  ComPtr<IProxy> binding;
  HRESULT hr = proxy->QueryInterface(IProxy::iid, binding.putVoid());
  if (hr != S_OK) return hr;
  // A failing step returns at once and leaves the earlier ones in place; the object undoes them on
  // its last release.
  if ((hr = binding->Attach(object, cacheSlot, flags)) != S_OK) return hr;
  if ((hr = binding->SetOwner(owner)) != S_OK) return hr;
  return binding->SetNotify(notify);
}

namespace proxy_detail {
// A shape is removed through its own Delete, unlike the plain data objects below.
void destroyOwned(CVTXObject* shape) { shape->Delete(); }
void destroyOwned(CVTXDrawParameters* parameters) { delete parameters; }
void destroyOwned(CVTXParameters* map) { delete map; }
}  // namespace proxy_detail

// ---------------------------------------------------------------------------------------------
// Point arrays

bool SafeArrayIsOfType(SAFEARRAY* psa, VARTYPE elementType) {
  VARTYPE vt = VT_EMPTY;
  return psa && SafeArrayGetVartype(psa, &vt) == S_OK && vt == elementType;
}

// The result is borrowed: the VARIANT still owns the array, so the caller must not destroy it.
SAFEARRAY* VariantArrayOf(VARTYPE elementType, const VARIANT& v) {
  if (v.vt == (VT_ARRAY | elementType)) return v.parray;
  if (v.vt == (VT_BYREF | VT_ARRAY | elementType)) return v.pparray ? *v.pparray : nullptr;
  return nullptr;
}

// The shape and type checks come before out is touched, but a bad element found later leaves the
// points before it appended.
bool SafeArrayToPointList(SAFEARRAY* psa, CDPointList& out, LONG minimum) {
  if (!psa || SafeArrayGetDim(psa) != 2) return false;
  if (platform::com::safeArrayCount(psa, 2) != 2) return false;
  if (!SafeArrayIsOfType(psa, VT_VARIANT)) return false;
  const LONG count = platform::com::safeArrayCount(psa, 1);
  if (count < minimum) return false;
  platform::com::SafeArrayData data(psa);
  if (!data.ok()) return false;
  const VARIANT* elements = data.as<VARIANT>();
  auto read = [](const VARIANT& element, double& value) {
    if (element.vt == VT_R8) {
      value = element.dblVal;
      return true;
    }
    // Integers and numeric strings are accepted through conversion, and an empty element reads as
    // 0.
    platform::com::Variant converted;
    if (VariantChangeType(&converted, &element, 0, VT_R8) != S_OK) return false;
    value = converted.dblVal;
    return true;
  };
  out.reserve(out.size() + static_cast<std::size_t>(count));
  for (LONG i = 0; i < count; ++i) {
    CDPoint p;
    // The first dimension varies fastest in memory. With count = 3, x values sit at 0 to 2 and y
    // values at 3 to 5, so point 1 is elements 1 and 4.
    if (!read(elements[i], p.x) || !read(elements[count + i], p.y)) return false;
    out.push_back(p);
  }
  return true;
}

SAFEARRAY* PointListToSafeArray(const CDPointList& points) {
  const SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(points.size()), 0}, {2, 0}};
  SAFEARRAY* psa = SafeArrayCreate(VT_VARIANT, 2, bounds);
  if (!psa) return nullptr;
  platform::com::SafeArrayData data(psa);
  if (!data.ok()) {
    SafeArrayDestroy(psa);
    return nullptr;
  }
  VARIANT* elements = data.as<VARIANT>();
  const std::size_t n = points.size();
  for (std::size_t i = 0; i < n; ++i) {
    // New VARIANT elements start out empty, so they can be overwritten without clearing. The
    // caller owns the finished array.
    elements[i].vt = VT_R8;
    elements[i].dblVal = points[i].x;
    elements[n + i].vt = VT_R8;
    elements[n + i].dblVal = points[i].y;
  }
  return psa;
}
