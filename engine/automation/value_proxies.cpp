/*
 * Exposes points, rectangles, drawing styles and a parameter dictionary to automation clients as
 * COM objects that forward to native engine data. An object either owns a private copy of that
 * data or is bound to data held elsewhere, and both kinds are built through one helper that ends
 * in BindProxy. Methods first check that the proxy is still attached, then check their pointer
 * arguments, and only then touch the native object. Setters on the point, rectangle and style
 * proxies write first and notify the owner afterwards, while dictionary changes send no
 * notification. Objects returned by Clone and by the rectangle's centre are independent copies, so
 * editing them leaves the source as it was.
 */
#include "engine/automation/value_proxies.h"

#include "engine/automation/automation.h"
#include "engine/document/application.h"
#include "engine/document/strings.h"
#include "platform/com/bstr.h"
#include "platform/com/enumvariant.h"

using platform::com::ComObject;
using platform::com::ComPtr;
using platform::com::Variant;
using namespace VTXGlobalNS;

namespace {

// The shared answer of a proxy whose native data is gone. It has to be returned before object_ is
// dereferenced, which is why the detached check comes ahead of even the null pointer check.
HRESULT destroyed() { return ProxyReportError(IDS_ERR_OBJECT_DESTROYED); }

// A new automation object of `Impl`, bound as asked, handed out as I.
template <class Impl, class I>
ComPtr<I> makeBound(void* data, void** slot, LONG flags, IUnknown* owner, IUnknown* notify) {
  // The nothrow form turns a failed allocation into a null result, which the Clone methods report
  // as E_OUTOFMEMORY.
  auto* made = new (std::nothrow) ComObject<Impl>();
  if (!made) return nullptr;
  // The smart pointer takes hold before binding, so the early return on a failed bind also lets go
  // of the new object.
  ComPtr<I> out(static_cast<I*>(made));
  // Callers see one null result for both a failed allocation and a failed bind. The data is not
  // deleted here; that stays with whoever allocated it.
  if (BindProxy(out.get(), data, slot, flags, owner, notify) != S_OK) return nullptr;
  return out;
}

}  // namespace

// The new object works on a heap copy and has neither owner nor notification target, so changing
// it cannot affect p or anything that contains p.
ComPtr<IPoint> NewPointObject(const CDPoint& p) {
  auto* copy = new CDPoint(p);
  ComPtr<IPoint> out = makeBound<CPointProxy, IPoint>(copy, nullptr, kProxyOwned, nullptr, nullptr);
  // kProxyOwned hands the copy over only when binding succeeds. With a null result no proxy is
  // left to free it, so it is deleted here.
  if (!out) delete copy;
  return out;
}

// Same ownership scheme as NewPointObject: the proxy owns the copy on success, and this function
// deletes it on failure.
ComPtr<IRect> NewRectObject(const CDRect& r) {
  auto* copy = new CDRect(r);
  ComPtr<IRect> out = makeBound<CRectProxy, IRect>(copy, nullptr, kProxyOwned, nullptr, nullptr);
  if (!out) delete copy;
  return out;
}

// Copies the whole parameter record, so later changes to vp do not show in the returned object,
// nor the reverse.
ComPtr<IStyles> NewStylesObject(const CVTXDrawParameters& vp) {
  auto* copy = new CVTXDrawParameters(vp);
  ComPtr<IStyles> out = makeBound<CStylesProxy, IStyles>(copy, nullptr, kProxyOwned, nullptr, nullptr);
  if (!out) delete copy;
  return out;
}

// Binds to the caller's point itself: without kProxyOwned nothing is copied and the proxy does not
// own the data, so put_X and put_Y write straight into it. A new proxy is made on each call; the
// slot is passed on to BindProxy and is not looked at here for an existing one.
ComPtr<IPoint> BindPointObject(CDPoint& data, IPoint** cacheSlot, IUnknown* owner, IUnknown* notify) {
  return makeBound<CPointProxy, IPoint>(&data, reinterpret_cast<void**>(cacheSlot), 0, owner, notify);
}

ComPtr<IRect> BindRectObject(CDRect& data, IRect** cacheSlot, IUnknown* owner, IUnknown* notify) {
  return makeBound<CRectProxy, IRect>(&data, reinterpret_cast<void**>(cacheSlot), 0, owner, notify);
}

ComPtr<IStyles> BindStylesObject(CVTXDrawParameters& data, IStyles** cacheSlot, IUnknown* owner, IUnknown* notify) {
  return makeBound<CStylesProxy, IStyles>(&data, reinterpret_cast<void**>(cacheSlot), 0, owner, notify);
}

// The slot comes from the map itself, and no owner or notification target is given. A dictionary
// object made here therefore has no parent to report through get_Parent.
ComPtr<IParameters> MakeParametersObject(CVTXParameters& map) {
  return makeBound<CParametersProxy, IParameters>(&map, reinterpret_cast<void**>(map.AutomationCache()), 0, nullptr,
                                                  nullptr);
}

// ---------------------------------------------------------------------------------------------
// IPoint

HRESULT CPointProxy::get_X(double* pVal) {
  if (detached()) return destroyed();
  if (!pVal) return E_POINTER;
  *pVal = object_->x;
  return S_OK;
}
// The value is stored before the owner is told, so the owner already sees the new coordinate. The
// result of the notification becomes the result of the call. Writing an unchanged value still
// notifies.
HRESULT CPointProxy::put_X(double value) {
  if (detached()) return destroyed();
  object_->x = value;
  return notifyOwner();
}
HRESULT CPointProxy::get_Y(double* pVal) {
  if (detached()) return destroyed();
  if (!pVal) return E_POINTER;
  *pVal = object_->y;
  return S_OK;
}
HRESULT CPointProxy::put_Y(double value) {
  if (detached()) return destroyed();
  object_->y = value;
  return notifyOwner();
}
// Gives a free-standing point even when this one is bound to live data. The output is set to null
// first, so a failed allocation does not leave a stray pointer with the client.
HRESULT CPointProxy::Clone(IPoint** pVal) {
  if (detached()) return destroyed();
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  ComPtr<IPoint> copy = NewPointObject(*object_);
  return copy ? copy.copyTo(pVal) : E_OUTOFMEMORY;
}

// ---------------------------------------------------------------------------------------------
// IRect: values are stored as given, never normalised.

HRESULT CRectProxy::getSide(double CDRect::* side, double* pVal) {
  if (detached()) return destroyed();
  if (!pVal) return E_POINTER;
  *pVal = object_->*side;
  return S_OK;
}
// Only the named side changes. Setting left to 30 on a rectangle whose right is 20 is accepted and
// gives a width of -10.
HRESULT CRectProxy::putSide(double CDRect::* side, double value) {
  if (detached()) return destroyed();
  object_->*side = value;
  return notifyOwner();
}
HRESULT CRectProxy::get_Left(double* pVal) { return getSide(&CDRect::left, pVal); }
HRESULT CRectProxy::put_Left(double value) { return putSide(&CDRect::left, value); }
HRESULT CRectProxy::get_Top(double* pVal) { return getSide(&CDRect::top, pVal); }
HRESULT CRectProxy::put_Top(double value) { return putSide(&CDRect::top, value); }
HRESULT CRectProxy::get_Right(double* pVal) { return getSide(&CDRect::right, pVal); }
HRESULT CRectProxy::put_Right(double value) { return putSide(&CDRect::right, value); }
HRESULT CRectProxy::get_Bottom(double* pVal) { return getSide(&CDRect::bottom, pVal); }
HRESULT CRectProxy::put_Bottom(double value) { return putSide(&CDRect::bottom, value); }

// Each side moves outwards by the full amount, so the size grows by twice DX and twice DY: left 10
// and right 20 with DX 2 become 8 and 22, width 14. Negative amounts shrink, and may cross the
// sides: DX -6 gives 16 and 14, width -2. The owner is notified once, after all four sides are
// consistent.
HRESULT CRectProxy::Inflate(double DX, double DY) {
  if (detached()) return destroyed();
  object_->left -= DX;
  object_->right += DX;
  object_->top -= DY;
  object_->bottom += DY;
  return notifyOwner();
}
// Both sides of each axis move by the same amount, so width and height stay as they were, apart
// from rounding.
HRESULT CRectProxy::Offset(double DX, double DY) {
  if (detached()) return destroyed();
  object_->left += DX;
  object_->right += DX;
  object_->top += DY;
  object_->bottom += DY;
  return notifyOwner();
}
// The result is signed, since the sides are not ordered: left 20 and right 5 give -15. Callers
// that need a size must take the absolute value themselves.
HRESULT CRectProxy::get_Width(double* pVal) {
  if (detached()) return destroyed();
  if (!pVal) return E_POINTER;
  *pVal = object_->right - object_->left;
  return S_OK;
}
HRESULT CRectProxy::get_Height(double* pVal) {
  if (detached()) return destroyed();
  if (!pVal) return E_POINTER;
  *pVal = object_->bottom - object_->top;
  return S_OK;
}
HRESULT CRectProxy::get_Center(IPoint** pVal) {
  if (detached()) return destroyed();
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // The midpoint does not depend on the order of the sides: 10 and 20 give 15 either way round.
  // The point is a snapshot, so moving it does not move the rectangle.
  const CDPoint centre{(object_->left + object_->right) * 0.5, (object_->top + object_->bottom) * 0.5};
  ComPtr<IPoint> point = NewPointObject(centre);
  return point ? point.copyTo(pVal) : E_OUTOFMEMORY;
}
HRESULT CRectProxy::Clone(IRect** pVal) {
  if (detached()) return destroyed();
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  ComPtr<IRect> copy = NewRectObject(*object_);
  return copy ? copy.copyTo(pVal) : E_OUTOFMEMORY;
}

// ---------------------------------------------------------------------------------------------
// IStyles

template <class T, class Get>
HRESULT CStylesProxy::read(T* pVal, Get get) {
  // Common path of the simple style getters: get picks a value from the record and the cast
  // converts it to the automation type, such as an enum or a SHORT. On either error *pVal is left
  // untouched.
  if (detached()) return destroyed();
  if (!pVal) return E_POINTER;
  *pVal = static_cast<T>(get(*object_));
  return S_OK;
}

// Common path of the simple style setters. The callback runs at once, inside this call, which is
// what lets the setters capture their argument by reference. A detached proxy never runs it, and
// the owner is notified only after it has finished.
template <class Set>
HRESULT CStylesProxy::write(Set set) {
  if (detached()) return destroyed();
  set(*object_);
  return notifyOwner();
}

using VP = CVTXDrawParameters;

// Automation booleans are -1 for true and 0 for false, so flags are converted in both directions
// instead of being passed through as a C++ bool.
HRESULT CStylesProxy::get_NullPen(VARIANT_BOOL* pVal) {
  return read(pVal, [](const VP& p) { return ToVariantBool(p.IsNullPen()); });
}
HRESULT CStylesProxy::put_NullPen(VARIANT_BOOL value) {
  return write([&](VP& p) { p.SetNullPen(IsTrue(value)); });
}
HRESULT CStylesProxy::get_NullBrush(VARIANT_BOOL* pVal) {
  return read(pVal, [](const VP& p) { return ToVariantBool(p.IsNullBrush()); });
}
HRESULT CStylesProxy::put_NullBrush(VARIANT_BOOL value) {
  return write([&](VP& p) { p.SetNullBrush(IsTrue(value)); });
}
HRESULT CStylesProxy::get_Color(OLE_COLOR* pVal) {
  return read(pVal, [](const VP& p) { return p.GetObjectColor(); });
}
HRESULT CStylesProxy::put_Color(OLE_COLOR value) {
  return write([&](VP& p) { p.SetObjectColor(value); });
}
HRESULT CStylesProxy::get_ContourColor(OLE_COLOR* pVal) {
  return read(pVal, [](const VP& p) { return p.GetContourColor(); });
}
HRESULT CStylesProxy::put_ContourColor(OLE_COLOR value) {
  return write([&](VP& p) { p.SetContourColor(value); });
}
HRESULT CStylesProxy::get_GroundColor(OLE_COLOR* pVal) {
  return read(pVal, [](const VP& p) { return p.GetGroundColor(); });
}
HRESULT CStylesProxy::put_GroundColor(OLE_COLOR value) {
  return write([&](VP& p) { p.SetGroundColor(value); });
}
HRESULT CStylesProxy::get_SolidGround(VARIANT_BOOL* pVal) {
  return read(pVal, [](const VP& p) { return ToVariantBool(p.IsOpaqueGround()); });
}
HRESULT CStylesProxy::put_SolidGround(VARIANT_BOOL value) {
  return write([&](VP& p) { p.SetOpaqueGround(IsTrue(value)); });
}
HRESULT CStylesProxy::get_PenStyle(KvtPenStyleEnum* pVal) {
  // The whole word, end caps and joins included: new parameters read 512.
  return read(pVal, [](const VP& p) { return p.GetPenStyle(); });
}
HRESULT CStylesProxy::put_PenStyle(KvtPenStyleEnum value) {
  return write([&](VP& p) { p.SetPenStyle(static_cast<std::uint32_t>(value)); });
}
HRESULT CStylesProxy::get_PenWidth(double* pVal) {
  return read(pVal, [](const VP& p) { return p.GetPenWidth(); });
}
HRESULT CStylesProxy::put_PenWidth(double value) {
  return write([&](VP& p) { p.SetPenWidth(value); });
}
HRESULT CStylesProxy::get_BrushStyle(KvtBrushStyleEnum* pVal) {
  return read(pVal, [](const VP& p) { return p.GetBrushStyle(); });
}
HRESULT CStylesProxy::put_BrushStyle(KvtBrushStyleEnum value) {
  return write([&](VP& p) { p.SetBrushStyle(value); });
}
HRESULT CStylesProxy::get_HatchStyle(KvtHatchStyleEnum* pVal) {
  return read(pVal, [](const VP& p) { return p.GetHatchStyle(); });
}
HRESULT CStylesProxy::put_HatchStyle(KvtHatchStyleEnum value) {
  return write([&](VP& p) { p.SetHatchStyle(value); });
}
// Returns a newly made string that the client must free, as for any BSTR output. The record keeps
// the name in code page 1251, so it is widened here.
HRESULT CStylesProxy::get_FontName(BSTR* pVal) {
  if (detached()) return destroyed();
  if (!pVal) return E_POINTER;
  *pVal = platform::com::bstrFromCp1251(object_->GetFaceName());
  return S_OK;
}
// Characters that code page 1251 lacks cannot survive this conversion, so the name read back may
// differ from the one written.
HRESULT CStylesProxy::put_FontName(BSTR value) {
  // The record's face field holds 31 characters and its terminator; longer names are cut there.
  return write([&](VP& p) { p.SetFaceName(platform::com::bstrToCp1251(value)); });
}
HRESULT CStylesProxy::get_FontSize(double* pVal) {
  return read(pVal, [](const VP& p) { return p.GetFontSize(); });
}
HRESULT CStylesProxy::put_FontSize(double value) {
  return write([&](VP& p) { p.SetFontSize(value); });
}
HRESULT CStylesProxy::get_FontWeight(LONG* pVal) {
  return read(pVal, [](const VP& p) { return p.GetLOGFONT().lfWeight; });
}
HRESULT CStylesProxy::put_FontWeight(LONG value) {
  // The font fields have no setters of their own here: GetLF gives writable access to the font
  // record that the getters read through GetLOGFONT.
  return write([&](VP& p) { p.GetLF().lfWeight = value; });
}
HRESULT CStylesProxy::get_FontItalic(VARIANT_BOOL* pVal) {
  return read(pVal, [](const VP& p) { return ToVariantBool(p.GetLOGFONT().lfItalic != 0); });
}
HRESULT CStylesProxy::put_FontItalic(VARIANT_BOOL value) {
  // Any value counted as true is stored as exactly 1, and the getter treats any nonzero byte as
  // true.
  return write([&](VP& p) { p.GetLF().lfItalic = IsTrue(value) ? 1 : 0; });
}
HRESULT CStylesProxy::get_FontUnderline(VARIANT_BOOL* pVal) {
  return read(pVal, [](const VP& p) { return ToVariantBool(p.GetLOGFONT().lfUnderline != 0); });
}
HRESULT CStylesProxy::put_FontUnderline(VARIANT_BOOL value) {
  return write([&](VP& p) { p.GetLF().lfUnderline = IsTrue(value) ? 1 : 0; });
}
HRESULT CStylesProxy::get_FontStrikeOut(VARIANT_BOOL* pVal) {
  return read(pVal, [](const VP& p) { return ToVariantBool(p.GetLOGFONT().lfStrikeOut != 0); });
}
HRESULT CStylesProxy::put_FontStrikeOut(VARIANT_BOOL value) {
  return write([&](VP& p) { p.GetLF().lfStrikeOut = IsTrue(value) ? 1 : 0; });
}
HRESULT CStylesProxy::get_FontCharSet(SHORT* pVal) {
  return read(pVal, [](const VP& p) { return p.GetLOGFONT().lfCharSet; });
}
HRESULT CStylesProxy::put_FontCharSet(SHORT value) {
  // The field is a single byte, so only the low eight bits are kept: 204 stays 204, 256 becomes 0
  // and -1 becomes 255. No error is reported for values out of range.
  return write([&](VP& p) { p.GetLF().lfCharSet = static_cast<std::uint8_t>(value & 0xFF); });
}
HRESULT CStylesProxy::get_Leading(double* pVal) {
  return read(pVal, [](const VP& p) { return p.GetLeading(); });
}
HRESULT CStylesProxy::put_Leading(double value) {
  return write([&](VP& p) { p.SetLeading(value); });
}
HRESULT CStylesProxy::get_Alignment(KvtAlignmentEnum* pVal) {
  return read(pVal, [](const VP& p) { return p.GetAlignment(); });
}
HRESULT CStylesProxy::put_Alignment(KvtAlignmentEnum value) {
  return write([&](VP& p) { p.SetAlignment(value); });
}
HRESULT CStylesProxy::get_Alpha(SHORT* pVal) {
  return read(pVal, [](const VP& p) { return p.GetObjectAlpha(); });
}
HRESULT CStylesProxy::put_Alpha(SHORT value) {
  // Alpha wraps and is not clamped: 255 is stored as is, 300 becomes 44 and -1 becomes 255. The
  // contour and ground alpha setters do the same.
  return write([&](VP& p) { p.SetObjectAlpha(static_cast<std::uint8_t>(value & 0xFF)); });
}
HRESULT CStylesProxy::get_ContourAlpha(SHORT* pVal) {
  return read(pVal, [](const VP& p) { return p.GetContourAlpha(); });
}
HRESULT CStylesProxy::put_ContourAlpha(SHORT value) {
  return write([&](VP& p) { p.SetContourAlpha(static_cast<std::uint8_t>(value & 0xFF)); });
}
HRESULT CStylesProxy::get_GroundAlpha(SHORT* pVal) {
  return read(pVal, [](const VP& p) { return p.GetGroundAlpha(); });
}
HRESULT CStylesProxy::put_GroundAlpha(SHORT value) {
  return write([&](VP& p) { p.SetGroundAlpha(static_cast<std::uint8_t>(value & 0xFF)); });
}

namespace {
// The contour kind is derived from the sign of the tension: 0.5 is a cardinal spline, -1 a Bezier
// line and exactly 0 a broken line. The size of a negative tension makes no difference here.
KvtContourKindEnum contourKindOf(double tension) {
  if (tension > 0) return ckCardinalSpline;
  if (tension < 0) return ckBezierLine;
  return ckBrokenLine;
}
}  // namespace

HRESULT CStylesProxy::get_ContourKind(KvtContourKindEnum* pVal) {
  return read(pVal, [](const VP& p) { return contourKindOf(p.GetTension()); });
}

HRESULT CStylesProxy::put_ContourKind(KvtContourKindEnum value) {
  if (detached()) return destroyed();
  const double old = object_->GetTension();
  // Asking for the current kind changes nothing and notifies nobody. This also protects a custom
  // tension: a spline at 0.8 stays at 0.8 and is not reset to the default 0.5.
  if (value == contourKindOf(old)) return S_OK;
  double tension = 0;
  switch (value) {
    case ckBrokenLine: tension = 0.0; break;
    case ckCardinalSpline: tension = 0.5; break;
    case ckBezierLine: tension = -1.0; break;
    // An unknown kind is refused before anything has been written, so the old tension remains in
    // force.
    default: return ProxyReportError(IDS_ERR_ILLEGAL_ARGUMENT);
  }
  object_->SetTension(tension);
  // The owner also receives the previous tension, which can no longer be read from the record at
  // this point. The pointer refers to a local variable and is valid only during the call.
  return notifyOwner(&old);
}

HRESULT CStylesProxy::get_Tension(double* pVal) {
  return read(pVal, [](const VP& p) { return p.GetTension(); });
}

// Sets the strength of a spline, and can turn a curve into a spline or a spline into something
// else. From 0, a value of 0.7 makes a spline; from 0.7, a value of 0 makes a broken line. From 0
// or -1, any value of zero or below is refused, even one equal to the current tension.
HRESULT CStylesProxy::put_Tension(double value) {
  if (detached()) return destroyed();
  const double old = object_->GetTension();
  // Between a broken line and a Bezier line only the contour kind switches.
  if (old <= 0 && value <= 0) return ProxyReportError(IDS_ERR_ILLEGAL_ARGUMENT);
  // Unlike put_ContourKind, this stores and notifies even when a positive tension is set to the
  // value it already has.
  object_->SetTension(value);
  return notifyOwner(&old);
}

// As with the font name, the client receives a new string that it must free.
HRESULT CStylesProxy::get_Texture(BSTR* pVal) {
  if (detached()) return destroyed();
  if (!pVal) return E_POINTER;
  *pVal = platform::com::bstrFromCp1251(object_->GetTexture());
  return S_OK;
}
HRESULT CStylesProxy::put_Texture(BSTR value) {
  return write([&](VP& p) { p.SetTexture(platform::com::bstrToCp1251(value), true); });
}
HRESULT CStylesProxy::get_Gradient(KvtGradientType* pVal) {
  return read(pVal, [](const VP& p) { return p.GetGradient(); });
}
HRESULT CStylesProxy::put_Gradient(KvtGradientType value) {
  return write([&](VP& p) { p.SetGradient(value); });
}
// Copies every style at once into a record of its own, so a client can alter the clone without
// notifying this object's owner.
HRESULT CStylesProxy::Clone(IStyles** pVal) {
  if (detached()) return destroyed();
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  ComPtr<IStyles> copy = NewStylesObject(*object_);
  return copy ? copy.copyTo(pVal) : E_OUTOFMEMORY;
}

// ---------------------------------------------------------------------------------------------
// IParameters

namespace {
// Keys and values come by reference; a client may also pass a reference to its own variant.
Variant argument(const VARIANT* v) {
  // VariantCopyInd follows a by-reference variant and copies what it points to: a reference to a
  // LONG holding 5 becomes a plain LONG 5. Storing the reference itself would leave the dictionary
  // pointing into the caller's variable after the call has ended.
  Variant out;
  VariantCopyInd(&out, v);
  return out;
}
}  // namespace

// Scripts reach this through an object assignment with Set. Objects and plain values are stored in
// the same way, so both forms share put_Item.
HRESULT CParametersProxy::putref_Item(VARIANT* Key, VARIANT* value) { return put_Item(Key, value); }

// Both arguments are copied before they reach the map, so the client may reuse its variables
// afterwards.
HRESULT CParametersProxy::put_Item(VARIANT* Key, VARIANT* value) {
  if (detached()) return destroyed();
  if (!Key || !value) return E_POINTER;
  object_->SetAt(argument(Key), argument(value));
  return S_OK;
}

// Because a read can add an entry, it can also change Count: reading a missing key in a dictionary
// of two leaves three. Clients that only want to test for a key should call Exists.
HRESULT CParametersProxy::get_Item(VARIANT* Key, VARIANT* pVal) {
  if (detached()) return destroyed();
  if (!Key || !pVal) return E_POINTER;
  // The output is initialised, not cleared: its former content is treated as meaningless and is
  // not released.
  VariantInit(pVal);
  const Variant key = argument(Key);
  Variant value;
  // Reading an absent key adds it, empty: scripts rely on the dictionary growing this way.
  if (!object_->Lookup(key, value)) object_->SetAt(key, Variant());
  // For an absent key value is still empty, so the client gets an empty variant and a success
  // code. Otherwise it gets a copy of its own.
  return VariantCopy(pVal, &value);
}

// Goes the same way as an item assignment, so a key that is already present is not reported as an
// error here.
HRESULT CParametersProxy::Add(VARIANT* Key, VARIANT* Item) { return put_Item(Key, Item); }

// In contrast to get_Item, a missing key is an error here and is not added.
HRESULT CParametersProxy::Remove(VARIANT* Key) {
  if (detached()) return destroyed();
  if (!Key) return E_POINTER;
  if (!object_->RemoveKey(argument(Key))) return ProxyReportError(IDS_ERR_ITEM_NOT_FOUND);
  return S_OK;
}

HRESULT CParametersProxy::RemoveAll() {
  if (detached()) return destroyed();
  object_->RemoveAll();
  return S_OK;
}

HRESULT CParametersProxy::get_Count(LONG* pVal) {
  if (detached()) return destroyed();
  if (!pVal) return E_POINTER;
  *pVal = static_cast<LONG>(object_->GetCount());
  return S_OK;
}

// Looks the key up without adding it. The value found is needed only to satisfy Lookup and is
// dropped.
HRESULT CParametersProxy::Exists(VARIANT* Key, VARIANT_BOOL* pVal) {
  if (detached()) return destroyed();
  if (!Key || !pVal) return E_POINTER;
  Variant value;
  *pVal = ToVariantBool(object_->Lookup(argument(Key), value));
  return S_OK;
}

// Builds the array behind Keys and Items. Both walk the map by the same index, so element i of one
// belongs to element i of the other as long as the dictionary is not changed between the two
// calls.
HRESULT CParametersProxy::listOf(bool keys, VARIANT* pVal) {
  if (detached()) return destroyed();
  if (!pVal) return E_POINTER;
  // Clearing releases what the variant held, so pVal must already be a valid, initialised variant,
  // unlike in get_Item.
  if (HRESULT hr = VariantClear(pVal); hr != S_OK) return hr;
  const std::size_t n = object_->GetCount();
  // The lower bound is 0, and an empty dictionary gives an array of no elements, not an error.
  SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(n));
  if (!psa) return E_OUTOFMEMORY;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& [key, value] = object_->GetAt(i);
    const LONG index = static_cast<LONG>(i);
    // SafeArrayPutElement copies the variant into the array, so the list stays valid after the
    // dictionary changes. The const_cast is there only because the API takes a non-const pointer.
    SafeArrayPutElement(psa, &index, const_cast<Variant*>(keys ? &key : &value));
  }
  pVal->vt = VT_ARRAY | VT_VARIANT;
  pVal->parray = psa;
  return S_OK;
}

HRESULT CParametersProxy::Keys(VARIANT* pVal) { return listOf(true, pVal); }
HRESULT CParametersProxy::Items(VARIANT* pVal) { return listOf(false, pVal); }

// Renames a key and keeps its value: an entry "a" holding 5 becomes "b" holding 5. A missing key
// is an error, and the dictionary is then left unchanged.
HRESULT CParametersProxy::put_Key(VARIANT* Key, VARIANT* value) {
  if (detached()) return destroyed();
  if (!Key || !value) return E_POINTER;
  const Variant from = argument(Key);
  Variant held;
  if (!object_->Lookup(from, held)) return ProxyReportError(IDS_ERR_ITEM_NOT_FOUND);
  // The value has already been copied into held, so removing the old entry does not lose it.
  // Removing before adding also lets a key be renamed to itself; the other order would delete the
  // entry just written.
  object_->RemoveKey(from);
  object_->SetAt(argument(value), held);
  return S_OK;
}

HRESULT CParametersProxy::get_Parent(IDispatch** pVal) {
  if (detached()) return destroyed();
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // The result is not checked: with no owner, or one that does not offer IDispatch, the client
  // gets a null parent together with S_OK.
  if (IUnknown* parent = owner()) parent->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
  return S_OK;
}

HRESULT CParametersProxy::get_Application(IApplication** pVal) {
  if (detached()) return destroyed();
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return GetCOMApplication().GetInterface().copyTo(pVal);
}

// Supports For Each, which yields the keys and not the values, as Keys does.
HRESULT CParametersProxy::_NewEnum(IUnknown** pVal) {
  if (detached()) return destroyed();
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // The keys are copied up front, so a loop body may add, remove or read missing entries without
  // disturbing the walk. Entries added during the loop are not visited, and removed ones still
  // appear.
  std::vector<Variant> snapshot;
  snapshot.reserve(object_->GetCount());
  for (std::size_t i = 0; i < object_->GetCount(); ++i) snapshot.push_back(object_->GetAt(i).first);
  ComPtr<IEnumVARIANT> enumerator;
  HRESULT hr = platform::com::createVariantEnumerator(std::move(snapshot), static_cast<IParameters*>(this),
                                                     enumerator.put());
  if (hr != S_OK) return hr;
  // The client gets its own reference through QueryInterface; the local one is released on return.
  return enumerator->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pVal));
}
