/*
 * Turns map records into engine shapes. A polygon or line record takes one path: its id is rounded
 * and looked up, the entry's type code picks the style template, the vertex lists are compared,
 * and then the shape is made, styled and named. The table entry must therefore hold its type code
 * and house before the record arrives. Polygons write their engine id back to the entry, and the
 * order of creation puts a caption before its building and a casing below its line. A failing
 * engine call ends in a MapBuilderError, except in PolygonOf, which returns null.
 */
#include "main/map/map_builders.h"

#include <cmath>
#include <cstdio>

#include "platform/com/bstr.h"
#include "platform/com/comptr.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

namespace torvel_map {

using platform::com::Bstr;
using platform::com::ComPtr;

namespace {

// Success codes other than S_OK pass. A failure is thrown with the call's name and eight hex
// digits, so E_FAIL reads "IShape.Name 0x80004005".
void check(HRESULT hr, const char* call) {
  if (FAILED(hr)) {
    char status[16];
    std::snprintf(status, sizeof status, "0x%08X", static_cast<unsigned>(hr));
    throw MapBuilderError(std::string(call) + " " + status);
  }
}

// Guards against a call that reports success but hands back a null pointer; it has to run before
// the first dereference.
template <class T>
void present(const ComPtr<T>& p, const char* call) {
  if (!p) throw MapBuilderError(std::string(call) + " gave nothing");
}

// A grey with 64 in each channel: 64 + 16384 + 4194304 = 4210752.
constexpr std::uint32_t kCasingColour = 64 | 64 << 8 | 64 << 16;
constexpr double kCasingWidthFactor = 1.4;
constexpr double kPoly2PenWidth = 0.01;

// putNodes gets its count from x alone, so a shorter y would be read past its end.
void checkVertices(const std::vector<double>& x, const std::vector<double>& y) {
  if (x.size() != y.size())
    throw MapBuilderError("vertex lists of unequal length: " + std::to_string(x.size()) + " x, " +
                          std::to_string(y.size()) + " y");
}

// The type code is the index into the list. The range is tested before the place is read, so a
// negative or too large code throws just as an empty place does. The result refers into the
// templates and lives as long as they do.
const ComPtr<IPolygonClass>& polygonTemplate(const StyleTemplates& t, int type) {
  if (type < 0 || type >= static_cast<int>(t.PolygonClasses.size()) || !t.PolygonClasses[type])
    throw MapBuilderError("no polygon template for type " + std::to_string(type));
  return t.PolygonClasses[type];
}

// Lines have their own list, so a type with a polygon template can still be refused here.
const ComPtr<ILineClass>& lineTemplate(const StyleTemplates& t, int type) {
  if (type < 0 || type >= static_cast<int>(t.LineClasses.size()) || !t.LineClasses[type])
    throw MapBuilderError("no line template for type " + std::to_string(type));
  return t.LineClasses[type];
}

// The shape's own styles: from here on it no longer follows its class.
ComPtr<IStyles> ownStyles(IShape& shape) {
  check(shape.put_CustomDraw(VARIANT_TRUE), "IShape.CustomDraw");
  ComPtr<IStyles> styles;
  check(shape.get_Styles(styles.put()), "IShape.Styles");
  present(styles, "IShape.Styles");
  return styles;
}

void name(IShape& shape, const std::string& text) {
  check(shape.put_Name(Bstr::fromCp1251(text).get()), "IShape.Name");
}

std::int32_t shapeId(IShape& shape) {
  LONG id = 0;
  check(shape.get_ID(&id), "IShape.ID");
  return id;
}

// Moves a new text so that its area is centred on its origin.
void centreOnOrigin(IShape& text) {
  // A text whose area is 0.4 by 0.2 moves by -0.2 and -0.1. The area depends on the string and the
  // font size, so both must be set before this is called.
  double w = 0, h = 0;
  check(text.get_AreaWidth(&w), "IShape.AreaWidth");
  check(text.get_AreaHeight(&h), "IShape.AreaHeight");
  check(text.Move(-0.5 * w, -0.5 * h), "IShape.Move");
}

// The nodes of a new line or polygon in one call: the same nodes as added one by one at the tail,
// whatever the class's tension, with one repaint of the shape's area rather than one per node. Fewer
// nodes than the kind needs to be whole are added one by one, as they always were.
template <class Shape>
HRESULT putNodes(Shape& shape, const double* x, const double* y, std::size_t count, std::size_t minimum) {
  // The minimum is 3 for a polygon and 2 for a line. A count of 0 adds nothing and still succeeds.
  if (count < minimum) {
    for (std::size_t i = 0; i < count; ++i)
      if (const HRESULT hr = shape.AddNode(x[i], y[i], -1); FAILED(hr)) return hr;
    return S_OK;
  }
  // One row per node and two columns, x and y, both indexes counted from 0.
  const SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(count), 0}, {2, 0}};
  platform::com::Variant points;
  points.parray = SafeArrayCreate(VT_VARIANT, 2, bounds);
  if (!points.parray) return E_OUTOFMEMORY;
  // Set once the array exists, so the early return above leaves a variant that does not claim to
  // hold one.
  points.vt = VT_ARRAY | VT_VARIANT;
  {
    // The block lets the accessor go out of scope before put_Nodes receives the array.
    platform::com::SafeArrayData data(points.parray);
    if (!data.ok()) return E_FAIL;
    // The first index varies fastest: all x, then all y.
    auto* element = data.as<VARIANT>();
    // The nodes (1,1), (2,1), (2,2) are laid out as 1, 2, 2, 1, 1, 2.
    for (std::size_t i = 0; i < count; ++i) {
      element[i].vt = VT_R8;
      element[i].dblVal = x[i];
      element[count + i].vt = VT_R8;
      element[count + i].dblVal = y[i];
    }
  }
  return shape.put_Nodes(points);
}

ComPtr<IPolygon> newPolygon(IPolygonClass& cls, const std::vector<double>& x, const std::vector<double>& y) {
  ComPtr<IPolygon> p;
  check(cls.CreateEmpty(p.put()), "IPolygonClass.CreateEmpty");
  present(p, "IPolygonClass.CreateEmpty");
  check(putNodes(*p, x.data(), y.data(), x.size(), 3), "IPolygon.Nodes");
  return p;
}

ComPtr<ILine> newLine(ILineClass& cls, const std::vector<double>& x, const std::vector<double>& y) {
  ComPtr<ILine> l;
  check(cls.CreateEmpty(l.put()), "ILineClass.CreateEmpty");
  present(l, "ILineClass.CreateEmpty");
  check(putNodes(*l, x.data(), y.data(), x.size(), 2), "ILine.Nodes");
  return l;
}

ComPtr<IStyles> classStyles(IClass& cls) {
  ComPtr<IStyles> styles;
  check(cls.get_Styles(styles.put()), "IClass.Styles");
  present(styles, "IClass.Styles");
  return styles;
}

}  // namespace

platform::com::ComPtr<IPolygon> PolygonOf(IPolygonClass& cls, const double* x, const double* y, std::size_t count) {
  ComPtr<IPolygon> p;
  if (FAILED(cls.CreateEmpty(p.put())) || !p) return nullptr;
  if (FAILED(putNodes(*p, x, y, count, 3))) {
    // The polygon already exists at this point, so it is deleted rather than left without its
    // nodes.
    p->Delete();
    return nullptr;
  }
  return p;
}

int RecordId(double id) {
  // Tested first because both comparisons below are false for a NaN, which would then reach the
  // conversion.
  if (!std::isfinite(id)) throw MapBuilderError("map object id is not a number");
  // The table's own bounds check follows; this only keeps the conversion defined.
  if (id < -2e9 || id > 2e9) throw std::out_of_range("map object id out of range");
  // nearbyint follows the current rounding mode, whose default sends halves to even: 4.5 gives 4,
  // where std::round would give 5.
  return static_cast<int>(std::nearbyint(id));
}

// The id, type, vertex lists and caption template are checked before the first shape is made. The
// caption is created ahead of its polygon and left unnamed; the tests find it as the shape just
// before the building.
void MapBuilders::AddPoly(const std::vector<double>& mPX, const std::vector<double>& mPY, double Id,
                          double CenterX, double CenterY, std::int32_t lBackColor) {
  const int id = RecordId(Id);
  torvel_data::MapObjectEntry& entry = table_.at(id);
  const auto& cls = polygonTemplate(templates_, entry.typeCode);
  checkVertices(mPX, mPY);
  // A numberless object, and type 23 always, gets no caption; "н/д" is shown like a number.
  if (!entry.house.empty() && entry.typeCode != 23) {
    if (!templates_.TextClass61) throw MapBuilderError("no house-number template");
    ComPtr<IText> caption;
    check(templates_.TextClass61->Create(CenterX, CenterY, Bstr::fromCp1251(entry.house).get(), caption.put()),
          "ITextClass.Create");
    present(caption, "ITextClass.Create");
    centreOnOrigin(*caption);
  }
  ComPtr<IPolygon> p = newPolygon(*cls, mPX, mPY);
  // Polygons carry the prefix and lines the bare number, so a name tells the two apart.
  name(*p, "gis|" + std::to_string(id));
  // Colour 0 means that the record has none of its own: the shape stays on its class's styles and
  // follows later changes to them.
  if (lBackColor != 0) check(ownStyles(*p)->put_Color(static_cast<OLE_COLOR>(lBackColor)), "IStyles.Color");
  // Written last, so a throw further up leaves the entry's former id in place.
  entry.shapeId = shapeId(*p);
}

// Fill, contour colour and pen width are three separate switches, and 0 leaves that one unset.
// With all three 0 the shape keeps following its class. A house number in the entry gets no
// caption here.
void MapBuilders::AddPoly2(const std::vector<double>& mPX, const std::vector<double>& mPY, double Id,
                           std::int32_t lBackColor, std::int32_t lContourColor, std::int32_t lPenWidth) {
  const int id = RecordId(Id);
  torvel_data::MapObjectEntry& entry = table_.at(id);
  const auto& cls = polygonTemplate(templates_, entry.typeCode);
  checkVertices(mPX, mPY);
  ComPtr<IPolygon> p = newPolygon(*cls, mPX, mPY);
  name(*p, "gis|" + std::to_string(id));
  if (lBackColor != 0) {
    ComPtr<IStyles> s = ownStyles(*p);
    // The template may draw without a fill, so the brush is switched on along with the colour.
    check(s->put_NullBrush(VARIANT_FALSE), "IStyles.NullBrush");
    check(s->put_Color(static_cast<OLE_COLOR>(lBackColor)), "IStyles.Color");
  }
  if (lContourColor != 0) {
    ComPtr<IStyles> s = ownStyles(*p);
    check(s->put_NullPen(VARIANT_FALSE), "IStyles.NullPen");
    check(s->put_ContourColor(static_cast<OLE_COLOR>(lContourColor)), "IStyles.ContourColor");
  }
  // Any non-zero pen width is a switch for the one thin outline.
  if (lPenWidth != 0) {
    ComPtr<IStyles> s = ownStyles(*p);
    check(s->put_NullPen(VARIANT_FALSE), "IStyles.NullPen");
    // The record's number is dropped: a width of 7 still gives 0.01.
    check(s->put_PenWidth(kPoly2PenWidth), "IStyles.PenWidth");
  }
  entry.shapeId = shapeId(*p);
}

// The entry is const because a line does not write its engine id back; its shapeId stays as it
// was.
void MapBuilders::AddLine(const std::vector<double>& mPX, const std::vector<double>& mPY, double Id, double,
                          double, double LineWidth, double) {
  const int id = RecordId(Id);
  const torvel_data::MapObjectEntry& entry = table_.at(id);
  const auto& cls = lineTemplate(templates_, entry.typeCode);
  checkVertices(mPX, mPY);
  // Main streets get a dark casing just below the line, in the same class.
  if (entry.typeCode == 35) {
    // Made before the line so that it lies below, and left without a name so that a search by name
    // finds the line itself. A line of width 0.01 gets a casing of 0.014.
    ComPtr<ILine> casing = newLine(*cls, mPX, mPY);
    ComPtr<IStyles> s = ownStyles(*casing);
    check(s->put_PenWidth(kCasingWidthFactor * LineWidth), "IStyles.PenWidth");
    // Replaces the template's own pen style, which the line on top keeps.
    check(s->put_PenStyle(static_cast<KvtPenStyleEnum>(0)), "IStyles.PenStyle");
    check(s->put_ContourColor(kCasingColour), "IStyles.ContourColor");
  }
  ComPtr<ILine> line = newLine(*cls, mPX, mPY);
  // Railways get styles of their own too, so they stop following their class even though their
  // width is left alone.
  ComPtr<IStyles> s = ownStyles(*line);
  // Railways keep the template's width whatever the record says.
  if (entry.typeCode != 33) check(s->put_PenWidth(LineWidth), "IStyles.PenWidth");
  name(*line, std::to_string(id));
}

// The id is checked before the type, so a NaN id throws even though a type without a case below
// draws nothing and is no error.
void MapBuilders::AddText(double CenterX, double CenterY, double Id, const std::string& Text, double Angle,
                          std::int32_t Color, double FontSize) {
  const int id = RecordId(Id);
  const torvel_data::MapObjectEntry& entry = table_.at(id);
  // Points at the template's place rather than at the class, so an unlisted type and a listed type
  // with an empty place can be told apart.
  const ComPtr<ITextClass>* cls = nullptr;
  switch (entry.typeCode) {
    case 61: cls = &templates_.TextClass61; break;  // street captions share the house numbers' class
    case 62: cls = &templates_.TextClass62; break;
    case 63: cls = &templates_.TextClass63; break;
    case 67: cls = &templates_.TextClass67; break;
    default: return;
  }
  if (!*cls) throw MapBuilderError("no caption template for type " + std::to_string(entry.typeCode));
  ComPtr<IText> t;
  check((*cls)->Create(CenterX, CenterY, Bstr::fromCp1251(Text).get(), t.put()), "ITextClass.Create");
  present(t, "ITextClass.Create");
  ComPtr<IStyles> s = ownStyles(*t);
  // No test for 0 here: for a text it is plain black, not a missing colour.
  check(s->put_Color(static_cast<OLE_COLOR>(Color)), "IStyles.Color");
  check(s->put_FontSize(FontSize), "IStyles.FontSize");
  // Centring comes after the font size, which changes the measured area, and before the rotation,
  // which turns the text about that same centre.
  centreOnOrigin(*t);
  check(t->Rotate(Angle, CenterX, CenterY), "IShape.Rotate");
}

// Pictures belong to no map object, so the table is neither read nor written.
void MapBuilders::AddPicture(double dx, double dy, double dW, double dH, const std::string& PicturePath) {
  if (!templates_.PictureClass) throw MapBuilderError("no picture template");
  ComPtr<IRectangle> r;
  check(templates_.PictureClass->Create(dx, dy, dW, dH, Bstr::fromCp1251(PicturePath).get(), r.put()),
        "IRectangleClass.Create");
}

// Both templates are found and both style objects fetched before the first change, so a missing
// template throws with neither of them altered.
void SetForestStyle(const StyleTemplates& templates, std::int32_t lColor1, std::int32_t lColor2, std::int32_t lCC) {
  const auto& a = polygonTemplate(templates, 24);
  const auto& b = polygonTemplate(templates, 25);
  ComPtr<IStyles> sa = classStyles(*a);
  ComPtr<IStyles> sb = classStyles(*b);
  check(sa->put_Color(static_cast<OLE_COLOR>(lColor1)), "IStyles.Color");
  check(sb->put_Color(static_cast<OLE_COLOR>(lColor2)), "IStyles.Color");
  check(sa->put_ContourKind(static_cast<KvtContourKindEnum>(lCC)), "IStyles.ContourKind");
  check(sb->put_ContourKind(static_cast<KvtContourKindEnum>(lCC)), "IStyles.ContourKind");
}

// Changes the class's styles, so shapes that were given styles of their own keep their colours.
void SetTradeColor(const StyleTemplates& templates, std::int32_t lColor, std::int32_t lCountourColor) {
  ComPtr<IStyles> s = classStyles(*polygonTemplate(templates, 20));
  check(s->put_Color(static_cast<OLE_COLOR>(lColor)), "IStyles.Color");
  check(s->put_ContourColor(static_cast<OLE_COLOR>(lCountourColor)), "IStyles.ContourColor");
}

}  // namespace torvel_map
