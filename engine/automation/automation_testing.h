#pragma once
// Helpers for tests and benchmarks of the automation objects: a live document with one layer and
// a window that counts repaints, point arrays as clients build them, early-bound slot calls and
// the thread's error information.

#include "engine/automation/automation.h"
#include "engine/automation/proxy.h"
#include "engine/document/document_testing.h"
#include "engine/document/layer.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/gfx/gui_app_for_tests.h"

#include <string>
#include <utility>
#include <vector>

namespace automation_testing {

using platform::com::ComPtr;

// A document out of its transition state (events fire), with one layer and a 1000 × 600 window.
struct Scene {
  document_testing::Fixture f{true};
  CVTXLayer* layer = nullptr;

  Scene() {
    platform::gfx::ensureGuiApp();  // texts measure themselves with the toolkit's fonts
    f.doc->Reset();
    layer = f.doc->CreateLayer(-1);
  }
  CVTXType* newClass(KvtClassEnum id) { return layer->CreateType(id, -1, nullptr, -1); }
  // The class's automation object asked for its kind's interface.
  template <class I>
  ComPtr<I> classObject(CVTXType* type) {
    return type->GetInterface().template as<I>();
  }
  int repaints() const { return f.window.invalidations; }
};

// An N × 2 array of VARIANT points with the given lower bounds, all x values first.
inline SAFEARRAY* pointArray(const std::vector<std::pair<double, double>>& points, LONG lower1 = 0, LONG lower2 = 0,
                             ULONG secondExtent = 2, VARTYPE elements = VT_VARIANT) {
  const SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(points.size()), lower1}, {secondExtent, lower2}};
  SAFEARRAY* psa = SafeArrayCreate(elements, 2, bounds);
  for (std::size_t i = 0; i < points.size(); ++i) {
    for (ULONG d = 0; d < secondExtent; ++d) {
      LONG index[2] = {lower1 + static_cast<LONG>(i), lower2 + static_cast<LONG>(d)};
      double v = d == 0 ? points[i].first : points[i].second;
      if (elements == VT_VARIANT) {
        platform::com::Variant element(v);
        SafeArrayPutElement(psa, index, &element);
      } else {
        SafeArrayPutElement(psa, index, &v);
      }
    }
  }
  return psa;
}

// A VARIANT holding the array (taking it over).
inline platform::com::Variant arrayVariant(SAFEARRAY* psa, VARTYPE elements = VT_VARIANT) {
  platform::com::Variant v;
  v.vt = VT_ARRAY | elements;
  v.parray = psa;
  return v;
}

// The points of a returned N × 2 array.
inline std::vector<std::pair<double, double>> pointsOf(const VARIANT& v) {
  std::vector<std::pair<double, double>> out;
  CDPointList list;
  if (v.vt == (VT_ARRAY | VT_VARIANT) && SafeArrayToPointList(v.parray, list, 0)) {
    for (const CDPoint& p : list) out.emplace_back(p.x, p.y);
  }
  return out;
}

// Calls function-table slot `slot` of `object` as an early-bound client does.
template <class... A>
HRESULT callSlot(void* object, int slot, A... args) {
  using Fn = HRESULT (*)(void*, A...);
  return reinterpret_cast<Fn>((*static_cast<void***>(object))[slot])(object, args...);
}

struct ErrorText {
  std::string description;
  std::string source;
  GUID iid{};
  bool present = false;
};
// Takes the thread's error information.
inline ErrorText takeError() {
  ErrorText out;
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put()) != S_OK || !info) return out;
  out.present = true;
  BSTR text = nullptr;
  info->GetDescription(&text);
  out.description = platform::com::bstrToUtf8(text);
  SysFreeString(text);
  info->GetSource(&text);
  out.source = platform::com::bstrToUtf8(text);
  SysFreeString(text);
  info->GetGUID(&out.iid);
  return out;
}

inline constexpr HRESULT kIllegalArgument = static_cast<HRESULT>(0x800A6000);
inline constexpr HRESULT kDestroyed = static_cast<HRESULT>(0x800A6001);
inline constexpr HRESULT kInvalidIndex = static_cast<HRESULT>(0x800A6002);

}  // namespace automation_testing
