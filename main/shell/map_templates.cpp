/*
 * Sets up a map document through COM calls, turning each failed call into an exception that
 * carries the call's name and status. A fixed table describes the style templates: the layer, the
 * class kind, the values to set and the place where the finished class is kept. The layers must be
 * created before the templates, because the document version of CreateStyleTemplates finds each
 * layer by the GUID text that CreateMapLayers returned. One loop then walks the table, asks a
 * maker for each class, sets its values and stores it. The initial view is computed from the
 * window's width and repeated until that width stops changing.
 */
#include "main/shell/map_templates.h"

#include "main/shell/text_helpers.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"

#include <cstdio>
#include <vector>

namespace torvel_map {

using platform::com::Bstr;
using platform::com::ComPtr;

// The message is put together in a lambda because the base class needs it before the body runs.
// The status is cast to unsigned so that it prints as eight hex digits: "IDocument.Area" with
// E_POINTER becomes "IDocument.Area 0x80004003". That takes eleven characters with the closing
// zero, so the buffer of sixteen is enough.
MapCallFailed::MapCallFailed(const std::string& call, HRESULT hr)
    : std::runtime_error([&] {
        char status[16];
        std::snprintf(status, sizeof status, "0x%08X", static_cast<unsigned>(hr));
        return call + " " + status;
      }()),
      hr_(hr) {}

namespace {

// FAILED is true only for negative codes, so S_FALSE and other success codes pass. A call can
// therefore pass here and still hand back no object, which is why callers test the returned
// pointer separately.
void check(HRESULT hr, const char* call) {
  if (FAILED(hr)) throw MapCallFailed(call, hr);
}

// Red lands in the low byte, as OLE_COLOR expects. The shifts bind tighter than the ors, so
// rgb(201, 236, 196) gives 0xC4ECC9. Each part must be 0 to 255, or it spills into the next
// colour.
constexpr std::uint32_t rgb(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16; }

// The order is part of the interface: the table's layer goes to the maker as a plain int, 0 for
// Photo to 6 for Rayons. Keep it in step with the list in CreateMapLayers and with the order
// promised to makers in the header.
enum class Layer { Photo, Captions, Buildings, Misc, Roads, Base, Rayons };

// MaxScale and MinScale are set on the class itself, the others on its Styles object. A new entry
// needs its own case in setStyle, since without one the value would be dropped and still count as
// a success.
enum class Prop {
  MaxScale, MinScale, SolidGround, Color, NullBrush, NullPen, GroundColor, BrushStyle, HatchStyle, ContourKind,
  PenStyle, ContourColor, PenWidth, FontName, Alignment, FontCharSet, Gradient, GroundAlpha, Alpha,
};

// One setting of a template. A non-null text takes precedence for colours, and the font name is
// read from text alone. The pointer is not owned, so it must outlive the table; string literals
// do.
struct Value {
  Prop prop;
  double number = 0;        // numbers, flags (0/1) and colours
  const char* text = nullptr;  // a colour text ("cbd8c3") or the font name
};

// Where a template is kept.
enum class Slot { Polygon, Line, Text61, Text62, Text63, Text67, Picture, Picture2, Photo, Marker, Arc };

// The kind must fit the slot, because keep asks the new class for the interface that the slot
// stores. The index is read only for Polygon and Line; other rows carry 0 there.
struct Row {
  Layer layer;
  KvtClassEnum kind;
  Slot slot;
  int index;  // the map type code for Polygon and Line
  std::vector<Value> values;
};

// The text is stored as it is and converted only when the colour is set, in colourOf.
Value hex(Prop p, const char* text) { return {p, 0, text}; }
Value num(Prop p, double v) { return {p, v, nullptr}; }
// The packed colour travels as a double, which holds any 24-bit whole number exactly, so colourOf
// gets the same value back.
Value colour(Prop p, unsigned r, unsigned g, unsigned b) { return {p, double(rgb(r, g, b)), nullptr}; }
Value flag(Prop p, bool v) { return {p, v ? 1.0 : 0.0, nullptr}; }
Value font() { return {Prop::FontName, 0, "Arial"}; }

// Order matters twice: within a layer a class created later is drawn above the earlier ones, and
// the values are set in the order listed.
const std::vector<Row>& templateRows() {
  using P = Prop;
  using L = Layer;
  static const std::vector<Row> rows = {
      {L::Misc, ciPolygon, Slot::Polygon, 12,
       {num(P::MaxScale, 5), flag(P::SolidGround, true), hex(P::Color, "cbd8c3"), flag(P::NullBrush, false),
        flag(P::NullPen, true), hex(P::GroundColor, "a2ca89"), num(P::BrushStyle, 2), num(P::HatchStyle, 27)}},
      {L::Base, ciPolygon, Slot::Polygon, 24,
       {colour(P::Color, 201, 236, 196), flag(P::NullBrush, false), flag(P::NullPen, true), num(P::ContourKind, 0)}},
      {L::Base, ciPolygon, Slot::Polygon, 25,
       {colour(P::Color, 178, 220, 172), flag(P::NullBrush, false), flag(P::NullPen, true), num(P::ContourKind, 0)}},
      {L::Base, ciPolygon, Slot::Polygon, 13,
       {colour(P::Color, 255, 251, 221), flag(P::NullBrush, false), flag(P::NullPen, true), num(P::ContourKind, 1)}},
      {L::Base, ciPolygon, Slot::Polygon, 14,
       {colour(P::Color, 204, 228, 249), flag(P::NullBrush, false), flag(P::NullPen, true), num(P::ContourKind, 1)}},
      {L::Roads, ciLine, Slot::Line, 35, {num(P::PenStyle, 1), colour(P::ContourColor, 250, 250, 250)}},
      {L::Roads, ciPolygon, Slot::Polygon, 11,
       {flag(P::NullBrush, false), flag(P::NullPen, false), colour(P::ContourColor, 219, 219, 220),
        colour(P::Color, 219, 219, 220)}},
      {L::Roads, ciLine, Slot::Line, 34, {colour(P::ContourColor, 219, 219, 220)}},
      {L::Roads, ciPolygon, Slot::Polygon, 10,
       {flag(P::NullBrush, false), flag(P::NullPen, true), colour(P::Color, 208, 208, 208)}},
      {L::Roads, ciLine, Slot::Line, 33, {num(P::PenWidth, 0.00376188976378), colour(P::ContourColor, 216, 214, 128)}},
      {L::Roads, ciPolygon, Slot::Polygon, 9,
       {flag(P::NullBrush, false), flag(P::NullPen, false), colour(P::ContourColor, 193, 193, 195),
        colour(P::Color, 193, 193, 195)}},
      {L::Roads, ciLine, Slot::Line, 32, {colour(P::ContourColor, 193, 193, 195)}},
      {L::Roads, ciPolygon, Slot::Polygon, 8,
       {flag(P::NullBrush, false), flag(P::NullPen, true), colour(P::Color, 167, 169, 171)}},
      {L::Roads, ciLine, Slot::Line, 31, {colour(P::ContourColor, 167, 169, 171)}},
      {L::Buildings, ciPolygon, Slot::Polygon, 29,
       {num(P::MaxScale, 30), colour(P::Color, 242, 236, 195), flag(P::NullBrush, false),
        colour(P::ContourColor, 192, 192, 192), num(P::PenStyle, 1), num(P::PenWidth, 0.001)}},
      {L::Buildings, ciPolygon, Slot::Polygon, 1,
       {num(P::MaxScale, 30), colour(P::Color, 250, 208, 174), flag(P::NullBrush, false),
        colour(P::ContourColor, 183, 150, 128), num(P::PenWidth, 0.0005)}},
      {L::Buildings, ciPolygon, Slot::Polygon, 2,
       {num(P::MaxScale, 30), colour(P::Color, 255, 181, 123), flag(P::NullBrush, false),
        colour(P::ContourColor, 176, 135, 29), num(P::PenWidth, 0.0005)}},
      {L::Buildings, ciPolygon, Slot::Polygon, 3,
       {num(P::MaxScale, 30), colour(P::Color, 229, 160, 137), flag(P::NullBrush, false),
        colour(P::ContourColor, 162, 125, 24), num(P::PenWidth, 0.0005)}},
      {L::Buildings, ciPolygon, Slot::Polygon, 20,
       {num(P::MaxScale, 30), colour(P::Color, 250, 206, 74), flag(P::NullBrush, false),
        colour(P::ContourColor, 173, 134, 42), num(P::PenWidth, 0.0005)}},
      {L::Buildings, ciPolygon, Slot::Polygon, 5,
       {num(P::MaxScale, 30), colour(P::Color, 210, 180, 150), flag(P::NullBrush, false),
        colour(P::ContourColor, 149, 115, 18), num(P::PenWidth, 0.0005)}},
      {L::Buildings, ciPolygon, Slot::Polygon, 4,
       {num(P::MaxScale, 30), colour(P::Color, 139, 126, 68), flag(P::NullBrush, false),
        colour(P::ContourColor, 32, 32, 32), num(P::PenWidth, 0.0005)}},
      {L::Buildings, ciPolygon, Slot::Polygon, 6,
       {num(P::MaxScale, 30), colour(P::Color, 217, 156, 225), flag(P::NullBrush, false),
        colour(P::ContourColor, 151, 112, 158), num(P::PenWidth, 0.0005)}},
      {L::Buildings, ciPolygon, Slot::Polygon, 7,
       {num(P::MaxScale, 30), colour(P::Color, 116, 126, 195), flag(P::NullBrush, false),
        colour(P::ContourColor, 82, 89, 137), num(P::PenWidth, 0.0005)}},
      {L::Buildings, ciPolygon, Slot::Polygon, 21,
       {num(P::MaxScale, 30), colour(P::Color, 89, 203, 89), flag(P::NullBrush, false),
        colour(P::ContourColor, 68, 157, 68), num(P::PenWidth, 0.0005)}},
      {L::Buildings, ciPolygon, Slot::Polygon, 23,
       {num(P::MaxScale, 30), colour(P::Color, 102, 153, 255), flag(P::NullBrush, false),
        colour(P::ContourColor, 0, 85, 255), num(P::PenWidth, 0.0005)}},
      {L::Buildings, ciPolygon, Slot::Polygon, 22,
       {num(P::MaxScale, 30), colour(P::Color, 255, 248, 223), flag(P::NullBrush, false),
        colour(P::ContourColor, 192, 192, 192), num(P::PenWidth, 0.0005)}},
      {L::Buildings, ciPolygon, Slot::Polygon, 15,
       {num(P::MaxScale, 5), colour(P::Color, 255, 255, 0), flag(P::NullBrush, false),
        colour(P::ContourColor, 255, 153, 0), num(P::PenWidth, 0.002)}},
      {L::Rayons, ciPolygon, Slot::Polygon, 18, {num(P::MinScale, 5), flag(P::NullBrush, false), flag(P::NullPen, true)}},
      {L::Captions, ciPolygon, Slot::Polygon, 64, {num(P::MinScale, 20), flag(P::NullPen, true)}},
      {L::Captions, ciPolygon, Slot::Polygon, 65, {num(P::MinScale, 20), flag(P::NullPen, true)}},
      {L::Captions, ciPolygon, Slot::Polygon, 66, {num(P::MinScale, 20), flag(P::NullPen, true)}},
      {L::Captions, ciRectangle, Slot::Picture, 0, {num(P::MaxScale, 7), flag(P::NullPen, true)}},
      {L::Captions, ciRectangle, Slot::Picture2, 0, {flag(P::NullPen, true)}},
      {L::Buildings, ciPolygon, Slot::Marker, 0,
       {flag(P::SolidGround, true), colour(P::Color, 255, 0, 0), colour(P::ContourColor, 255, 255, 255),
        colour(P::GroundColor, 0, 0, 255), flag(P::NullBrush, false), flag(P::NullPen, false)}},
      {L::Captions, ciLine, Slot::Line, 36, {colour(P::ContourColor, 211, 209, 173)}},
      // The character set is given as 1052, as it always was; the engine keeps its low byte.
      {L::Captions, ciText, Slot::Text61, 0,
       {num(P::MaxScale, 5), font(), num(P::Alignment, 2), num(P::FontCharSet, 1052), colour(P::Color, 64, 64, 64)}},
      {L::Captions, ciText, Slot::Text62, 0,
       {num(P::MinScale, 7), num(P::MaxScale, 20), font(), num(P::FontCharSet, 1052), num(P::Alignment, 2)}},
      {L::Captions, ciText, Slot::Text67, 0,
       {num(P::MinScale, 3), num(P::MaxScale, 7), font(), num(P::FontCharSet, 1052), num(P::Alignment, 2)}},
      {L::Captions, ciText, Slot::Text63, 0,
       {num(P::MinScale, 20), font(), num(P::FontCharSet, 1052), num(P::Alignment, 2)}},
      {L::Captions, ciPolygon, Slot::Polygon, 63,
       {num(P::MinScale, 20), colour(P::Color, 89, 203, 89), flag(P::NullBrush, false),
        colour(P::ContourColor, 68, 157, 68), num(P::PenWidth, 0.0005)}},
      {L::Buildings, ciArc, Slot::Arc, 0,
       {num(P::Gradient, 1), flag(P::SolidGround, true), colour(P::Color, 255, 0, 0), num(P::GroundAlpha, 100),
        num(P::Alpha, 100), colour(P::GroundColor, 255, 0, 0), flag(P::NullBrush, false), flag(P::NullPen, true)}},
      {L::Photo, ciRectangle, Slot::Photo, 0, {flag(P::NullPen, true)}},
  };
  return rows;
}

// The switch names every layer without a default, so a compiler can warn when a new one is left
// out. The return after it is reached only by a value outside the enum.
const std::string& guidOf(const MapLayerGuids& g, Layer layer) {
  switch (layer) {
    case Layer::Photo: return g.PhotoLayerGuid;
    case Layer::Captions: return g.CaptionsLayerGuid;
    case Layer::Buildings: return g.BuildingsLayerGuid;
    case Layer::Misc: return g.MiscLayerGuid;
    case Layer::Roads: return g.RoadsLayerGuid;
    case Layer::Base: return g.BaseLayerGuid;
    case Layer::Rayons: return g.RayonsLayerGuid;
  }
  return g.PhotoLayerGuid;
}

// VARIANT_TRUE is -1, not 1, so a flag stored as 1.0 has to be mapped and cannot simply be cast.
VARIANT_BOOL vb(double v) { return v != 0 ? VARIANT_TRUE : VARIANT_FALSE; }

// A text such as "cbd8c3" goes through HexToColor, while a colour made by rgb is already packed
// and is only cast back. Both forms may be mixed within one row, as the first row does.
OLE_COLOR colourOf(const Value& v) {
  if (v.text) return static_cast<OLE_COLOR>(torvel_main::HexToColor(v.text));
  return static_cast<OLE_COLOR>(v.number);
}

// One drawing value: a fresh Styles get, then the put.
void setStyle(IClass& cls, const Value& v) {
  ComPtr<IStyles> styles;
  check(cls.get_Styles(styles.put()), "IClass.Styles");
  // Success without an object must stop here, since the puts below go through this pointer.
  if (!styles) throw MapCallFailed("IClass.Styles", E_POINTER);
  HRESULT hr = S_OK;
  // Numbers are kept as doubles in the table and converted here to the type each put takes. Enum
  // codes and small counts are whole numbers, so the casts lose nothing; the pen width is the one
  // passed on as a double.
  switch (v.prop) {
    case Prop::SolidGround: hr = styles->put_SolidGround(vb(v.number)); break;
    case Prop::Color: hr = styles->put_Color(colourOf(v)); break;
    case Prop::NullBrush: hr = styles->put_NullBrush(vb(v.number)); break;
    case Prop::NullPen: hr = styles->put_NullPen(vb(v.number)); break;
    case Prop::GroundColor: hr = styles->put_GroundColor(colourOf(v)); break;
    case Prop::BrushStyle: hr = styles->put_BrushStyle(static_cast<KvtBrushStyleEnum>(v.number)); break;
    case Prop::HatchStyle: hr = styles->put_HatchStyle(static_cast<KvtHatchStyleEnum>(v.number)); break;
    case Prop::ContourKind: hr = styles->put_ContourKind(static_cast<KvtContourKindEnum>(v.number)); break;
    case Prop::PenStyle: hr = styles->put_PenStyle(static_cast<KvtPenStyleEnum>(v.number)); break;
    case Prop::ContourColor: hr = styles->put_ContourColor(colourOf(v)); break;
    case Prop::PenWidth: hr = styles->put_PenWidth(v.number); break;
    // The temporary Bstr lives until the end of the full statement, so the pointer from get()
    // stays valid during the call.
    case Prop::FontName: hr = styles->put_FontName(Bstr::fromCp1251(v.text).get()); break;
    case Prop::Alignment: hr = styles->put_Alignment(static_cast<KvtAlignmentEnum>(v.number)); break;
    // 1052 fits in a SHORT unchanged; its low byte is 28, as 1052 is 4 × 256 + 28.
    case Prop::FontCharSet: hr = styles->put_FontCharSet(static_cast<SHORT>(v.number)); break;
    case Prop::Gradient: hr = styles->put_Gradient(static_cast<KvtGradientType>(v.number)); break;
    case Prop::GroundAlpha: hr = styles->put_GroundAlpha(static_cast<SHORT>(v.number)); break;
    case Prop::Alpha: hr = styles->put_Alpha(static_cast<SHORT>(v.number)); break;
    // These two are set on the class by CreateStyleTemplates before it would get here. Should one
    // arrive all the same, the status stays S_OK and nothing is set.
    case Prop::MaxScale:
    case Prop::MinScale: break;
  }
  check(hr, "IStyles put");
}

// Asks the general class for its specific interface and throws when it has none, so a row whose
// kind does not fit its slot ends the set-up instead of storing an empty pointer.
template <class I>
ComPtr<I> as(const ComPtr<IClass>& cls) {
  ComPtr<I> out;
  check(cls.queryInterface(out), "IClass kind");
  return out;
}

// Files a finished class under its slot. The indexed slots use at(), so a map type code beyond 66
// for polygons or 37 for lines throws std::out_of_range instead of writing past the array. Two
// rows with the same slot and index would leave only the later class here.
void keep(StyleTemplates& out, const Row& row, const ComPtr<IClass>& cls) {
  switch (row.slot) {
    case Slot::Polygon: out.PolygonClasses.at(size_t(row.index)) = as<IPolygonClass>(cls); break;
    case Slot::Line: out.LineClasses.at(size_t(row.index)) = as<ILineClass>(cls); break;
    case Slot::Text61: out.TextClass61 = as<ITextClass>(cls); break;
    case Slot::Text62: out.TextClass62 = as<ITextClass>(cls); break;
    case Slot::Text63: out.TextClass63 = as<ITextClass>(cls); break;
    case Slot::Text67: out.TextClass67 = as<ITextClass>(cls); break;
    case Slot::Picture: out.PictureClass = as<IRectangleClass>(cls); break;
    case Slot::Picture2: out.PictureClass2 = as<IRectangleClass>(cls); break;
    case Slot::Photo: out.PhotoClass = as<IRectangleClass>(cls); break;
    case Slot::Marker: out.MarkerClass = as<IPolygonClass>(cls); break;
    case Slot::Arc: out.ArcClass = as<IArcClass>(cls); break;
  }
}

}  // namespace

// Stops at the first failing call, and what was set before it stays in the document. The caller
// should treat a throw as a document that is only partly set up.
void ConfigureDocument(IDocument& doc, bool antiAliasing) {
  check(doc.put_Antialiasing(antiAliasing ? VARIANT_TRUE : VARIANT_FALSE), "IDocument.Antialiasing");
  check(doc.put_MinScale(kMinScale), "IDocument.MinScale");
  check(doc.put_MaxScale(kMaxScale), "IDocument.MaxScale");
  check(doc.put_UseSystemBackColor(VARIANT_FALSE), "IDocument.UseSystemBackColor");
  check(doc.put_BackColor(kMapBackColor), "IDocument.BackColor");
  // The area object is live: each side set changes the document at once.
  ComPtr<IRect> area;
  check(doc.get_Area(area.put()), "IDocument.Area");
  if (!area) throw MapCallFailed("IDocument.Area", E_POINTER);
  check(area->put_Bottom(kAreaBottom), "IRect.Bottom");
  // Emptied before the area is fetched again, so that the null test below speaks of the second get
  // and not of the object left from the first.
  area = nullptr;
  check(doc.get_Area(area.put()), "IDocument.Area");
  if (!area) throw MapCallFailed("IDocument.Area", E_POINTER);
  check(area->put_Right(kAreaRight), "IRect.Right");
}

// Each layer name is paired with the address of the field that takes its GUID, so one loop fills
// the whole struct. The addresses point into the local result and are used only before it is
// returned. The order of the pairs is the order of creation and must match the Layer enum.
MapLayerGuids CreateMapLayers(IDocument& doc) {
  MapLayerGuids guids;
  const std::pair<const char*, std::string*> layers[] = {
      {"Photo", &guids.PhotoLayerGuid},   {"Captions", &guids.CaptionsLayerGuid},
      {"Buildings", &guids.BuildingsLayerGuid}, {"Misc", &guids.MiscLayerGuid},
      {"Roads", &guids.RoadsLayerGuid},   {"Base", &guids.BaseLayerGuid},
      {"Rayons", &guids.RayonsLayerGuid},
  };
  for (const auto& [name, guid] : layers) {
    ComPtr<ILayer> layer;
    check(doc.CreateLayer(-1, Bstr::fromCp1251(name).get(), layer.put()), "IDocument.CreateLayer");
    // Checked before the GUID is read, because the next call goes through this pointer.
    if (!layer) throw MapCallFailed("IDocument.CreateLayer", E_POINTER);
    BSTR text = nullptr;
    check(layer->get_GUID(&text), "ILayer.GUID");
    // A string returned through a BSTR out parameter belongs to the caller. Adopting it at once
    // means it is freed at the end of each round, even if the conversion below throws.
    const Bstr owned = Bstr::adopt(text);
    *guid = owned.cp1251();
  }
  return guids;
}

// Supplies a maker that creates classes in the document's own layers and leaves the table walk to
// the other overload. The lambda captures by reference, which holds because it is called only
// while this function runs. Its error texts start with the row prefix it is given, for example
// "template 3: ILayers.Item" followed by the status.
void CreateStyleTemplates(IDocument& doc, const MapLayerGuids& layers, StyleTemplates& out) {
  CreateStyleTemplates(
      [&](int layerIndex, KvtClassEnum kind, const std::string& where) {
        // The int comes straight from the table's Layer value, so casting it back gives the same
        // layer.
        const Layer which = static_cast<Layer>(layerIndex);
        // The layer is looked up again for every template, by its GUID text.
        ComPtr<ILayers> all;
        check(doc.get_Layers(all.put()), (where + "IDocument.Layers").c_str());
        if (!all) throw MapCallFailed(where + "IDocument.Layers", E_POINTER);
        ComPtr<ILayer> layer;
        platform::com::Variant key = platform::com::Variant::fromCp1251(guidOf(layers, which));
        check(all->Item(key, layer.put()), (where + "ILayers.Item").c_str());
        if (!layer) throw MapCallFailed(where + "ILayers.Item", E_POINTER);
        ComPtr<IClass> cls;
        check(layer->CreateClass(kind, nullptr, 0, 0, cls.put()), (where + "ILayer.CreateClass").c_str());
        // An empty result is passed on as it is; the calling loop tests it and throws.
        return cls;
      },
      out);
}

// Walks the table in order and gives each class its values before storing it. If a row throws, the
// rows before it are already in out and the later places keep what they had, so out is complete
// only after a normal return.
void CreateStyleTemplates(const TemplateClassMaker& make, StyleTemplates& out) {
  int number = 0;
  for (const Row& row : templateRows()) {
    // Raised before use so that the first row is number 1: the third row, polygon 25 on the Base
    // layer, reports as "template 3: ".
    ++number;
    const std::string where = "template " + std::to_string(number) + ": ";
    ComPtr<IClass> cls = make(static_cast<int>(row.layer), row.kind, where);
    // A maker may return an empty pointer without throwing, and the value loop below would then
    // call through null.
    if (!cls) throw MapCallFailed(where + "ILayer.CreateClass", E_POINTER);
    for (const Value& v : row.values) {
      // Scale limits belong to the class and are put directly, while the rest go through its
      // Styles object. Handling them one by one in this loop keeps the order in which the row
      // lists them.
      if (v.prop == Prop::MaxScale)
        check(cls->put_MaxScale(v.number), (where + "IClass.MaxScale").c_str());
      else if (v.prop == Prop::MinScale)
        check(cls->put_MinScale(v.number), (where + "IClass.MinScale").c_str());
      else
        setStyle(*cls, v);
    }
    keep(out, row, cls);
  }
}

// Sets the scale and the centre, then measures the width again. With a width of 1000 the first
// round sets 45600 / 1000 = 45.6; if that brings in a scroll bar and leaves 983, the second sets
// about 46.39, and an unchanged width then ends the loop. The limit of three rounds stops it when
// the width keeps switching between two values.
void SetInitialView(IDocument& doc, IWindow& window) {
  LONG width = 0;
  check(window.get_Width(&width), "IWindow.Width");
  // The new scale can show or hide the window's scroll bars, which changes its width: the view is
  // set again for the width it ends with, so that the view does not depend on the one before it
  // (the load and the idle reset come to the same view). A few rounds settle it.
  for (int round = 0; round < 3; ++round) {
    // A window without width would divide by zero; the engine then takes the largest scale.
    const double scale = width > 0 ? kScaleWidthProduct / width : kMaxScale;
    // The product is a double, so the division keeps its fraction. The scale is set before the
    // centre in every round, because the width measured at the end has to reflect it.
    check(doc.put_CurrentScale(scale), "IDocument.CurrentScale");
    ComPtr<IPoint> centre;
    check(window.get_Center(centre.put()), "IWindow.Center");
    if (!centre) throw MapCallFailed("IWindow.Center", E_POINTER);
    check(centre->put_X(kCenterX), "IPoint.X");
    // X is already set through the first object; the pointer is emptied so that the test below
    // proves the second get returned a centre for Y.
    centre = nullptr;
    check(window.get_Center(centre.put()), "IWindow.Center");
    if (!centre) throw MapCallFailed("IWindow.Center", E_POINTER);
    check(centre->put_Y(kCenterY), "IPoint.Y");
    LONG after = 0;
    check(window.get_Width(&after), "IWindow.Width");
    // An equal width means that the scale just set was computed for the window as it now is, so
    // the view is final.
    if (after == width) return;
    // The next round computes its scale from the new width. After the last round the view stays as
    // set, even if the width has changed once more.
    width = after;
  }
}

}  // namespace torvel_map
