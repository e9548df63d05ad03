/*
 * Exposes engine values to automation clients through four classes derived from one ProxyBase
 * template, each pairing an interface with the engine type behind it. A client call arrives at a
 * get or a put that works on the bound value; a put answers with what the owner returned, so a
 * failure can follow a change already stored. Clone on a point, rectangle or style set gives an
 * object over its own copy, whose changes notify nobody. The parameter map's object comes from the
 * map itself, and reports destruction once that map has gone.
 */
#pragma once
// The value objects: a point, a rectangle, a set of drawing parameters and a parameter map, bound in
// place to engine data (a put changes the engine at once, then tells the owner) or owning a copy.

#include "engine/automation/proxy.h"
#include "engine/document/parameters.h"
#include "engine/shapes/draw_parameters.h"

// X and Y are separate puts and so separate notifications: setting both on a window's centre
// scrolls the map twice.
class CPointProxy : public ProxyBase<IPoint, IPoint, CDPoint, LineforgeFoundation::kPoint> {
 public:
  HRESULT get_X(double* pVal) override;
  HRESULT put_X(double value) override;
  HRESULT get_Y(double* pVal) override;
  HRESULT put_Y(double value) override;
  HRESULT Clone(IPoint** pVal) override;
};

// Sides are kept as given and never put in order, so a width or height can be negative.
class CRectProxy : public ProxyBase<IRect, IRect, CDRect, LineforgeFoundation::kRect> {
 public:
  HRESULT get_Left(double* pVal) override;
  HRESULT put_Left(double value) override;
  HRESULT get_Top(double* pVal) override;
  HRESULT put_Top(double value) override;
  HRESULT get_Right(double* pVal) override;
  HRESULT put_Right(double value) override;
  HRESULT get_Bottom(double* pVal) override;
  HRESULT put_Bottom(double value) override;
  // Both sides of an axis move, so the width changes by twice DX: 0 to 10 inflated by -6 becomes 6
  // to 4. The whole call is one notification.
  HRESULT Inflate(double DX, double DY) override;
  HRESULT Offset(double DX, double DY) override;
  HRESULT get_Width(double* pVal) override;
  HRESULT get_Height(double* pVal) override;
  // The point is a separate object; moving it leaves the rectangle alone.
  HRESULT get_Center(IPoint** pVal) override;
  HRESULT Clone(IRect** pVal) override;

 private:
  // The pointer to member selects the side, so one body can serve all four properties.
  HRESULT getSide(double CDRect::* side, double* pVal);
  HRESULT putSide(double CDRect::* side, double value);
};

class CStylesProxy : public ProxyBase<IStyles, IStyles, CVTXDrawParameters, LineforgeFoundation::kStyles> {
 public:
  HRESULT get_NullPen(VARIANT_BOOL* pVal) override;
  HRESULT put_NullPen(VARIANT_BOOL value) override;
  HRESULT get_NullBrush(VARIANT_BOOL* pVal) override;
  HRESULT put_NullBrush(VARIANT_BOOL value) override;
  HRESULT get_Color(OLE_COLOR* pVal) override;
  HRESULT put_Color(OLE_COLOR value) override;
  HRESULT get_ContourColor(OLE_COLOR* pVal) override;
  HRESULT put_ContourColor(OLE_COLOR value) override;
  HRESULT get_GroundColor(OLE_COLOR* pVal) override;
  HRESULT put_GroundColor(OLE_COLOR value) override;
  HRESULT get_SolidGround(VARIANT_BOOL* pVal) override;
  HRESULT put_SolidGround(VARIANT_BOOL value) override;
  HRESULT get_PenStyle(KvtPenStyleEnum* pVal) override;
  HRESULT put_PenStyle(KvtPenStyleEnum value) override;
  HRESULT get_PenWidth(double* pVal) override;
  HRESULT put_PenWidth(double value) override;
  HRESULT get_BrushStyle(KvtBrushStyleEnum* pVal) override;
  HRESULT put_BrushStyle(KvtBrushStyleEnum value) override;
  HRESULT get_HatchStyle(KvtHatchStyleEnum* pVal) override;
  HRESULT put_HatchStyle(KvtHatchStyleEnum value) override;
  HRESULT get_FontName(BSTR* pVal) override;
  // The font record holds 31 characters and a terminator; a longer name is cut.
  HRESULT put_FontName(BSTR value) override;
  HRESULT get_FontSize(double* pVal) override;
  HRESULT put_FontSize(double value) override;
  HRESULT get_FontWeight(LONG* pVal) override;
  HRESULT put_FontWeight(LONG value) override;
  HRESULT get_FontItalic(VARIANT_BOOL* pVal) override;
  HRESULT put_FontItalic(VARIANT_BOOL value) override;
  HRESULT get_FontUnderline(VARIANT_BOOL* pVal) override;
  HRESULT put_FontUnderline(VARIANT_BOOL value) override;
  HRESULT get_FontStrikeOut(VARIANT_BOOL* pVal) override;
  HRESULT put_FontStrikeOut(VARIANT_BOOL value) override;
  HRESULT get_FontCharSet(SHORT* pVal) override;
  HRESULT put_FontCharSet(SHORT value) override;
  HRESULT get_Leading(double* pVal) override;
  HRESULT put_Leading(double value) override;
  HRESULT get_Alignment(KvtAlignmentEnum* pVal) override;
  HRESULT put_Alignment(KvtAlignmentEnum value) override;
  HRESULT get_Alpha(SHORT* pVal) override;
  HRESULT put_Alpha(SHORT value) override;
  HRESULT get_ContourAlpha(SHORT* pVal) override;
  // The low byte is kept, without clamping: 300 becomes 44 and -1 becomes 255.
  HRESULT put_ContourAlpha(SHORT value) override;
  HRESULT get_GroundAlpha(SHORT* pVal) override;
  HRESULT put_GroundAlpha(SHORT value) override;
  HRESULT get_ContourKind(KvtContourKindEnum* pVal) override;
  // Kind follows tension. Choosing a cardinal spline at tension 0 sets 0.5, while an existing 0.7
  // stays and nobody is notified.
  HRESULT put_ContourKind(KvtContourKindEnum value) override;
  HRESULT get_Tension(double* pVal) override;
  HRESULT put_Tension(double value) override;
  HRESULT get_Texture(BSTR* pVal) override;
  HRESULT put_Texture(BSTR value) override;
  HRESULT get_Gradient(KvtGradientType* pVal) override;
  HRESULT put_Gradient(KvtGradientType value) override;
  HRESULT Clone(IStyles** pVal) override;

 private:
  // Reads or writes one field of the bound parameters; a write then tells the owner.
  template <class T, class Get>
  HRESULT read(T* pVal, Get get);
  template <class Set>
  HRESULT write(Set set);
};

class CParametersProxy : public ProxyBase<IParameters, IParameters, CVTXParameters, LineforgeFoundation::kParameters> {
 public:
  HRESULT putref_Item(VARIANT* Key, VARIANT* value) override;
  HRESULT put_Item(VARIANT* Key, VARIANT* value) override;
  // Not a pure read: an absent key is added with an empty value. Exists tests for a key without
  // adding it.
  HRESULT get_Item(VARIANT* Key, VARIANT* pVal) override;
  HRESULT Add(VARIANT* Key, VARIANT* Item) override;
  HRESULT Remove(VARIANT* Key) override;
  HRESULT RemoveAll() override;
  HRESULT get_Count(LONG* pVal) override;
  HRESULT Exists(VARIANT* Key, VARIANT_BOOL* pVal) override;
  HRESULT Keys(VARIANT* pVal) override;
  HRESULT Items(VARIANT* pVal) override;
  // Renaming onto a key in use replaces that entry: with A=1 and B=2, renaming A to B leaves only
  // B=1.
  HRESULT put_Key(VARIANT* Key, VARIANT* value) override;
  HRESULT get_Parent(IDispatch** pVal) override;
  HRESULT get_Application(IApplication** pVal) override;
  HRESULT _NewEnum(IUnknown** pVal) override;

 private:
  HRESULT listOf(bool keys, VARIANT* pVal);
};
