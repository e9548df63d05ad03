/*
 * Generates a repeatable random map as plain data and loads it into an engine document. makeData
 * fills MapData from a fixed seed, newMap prepares a document with layers and classes but no
 * shapes, and fillMap then creates one shape per entry. Style numbers in MapData are positions in
 * styles(), and makeClasses creates the classes in that same order, so they also index
 * Map::classes. data() and map() build once on first use and are shared, so a scale set by one run
 * is still there for the next.
 */
#pragma once
// The seeded city map of the engine benchmarks: 19.25 × 11.475 m with the main program's seven
// layers and 42 classes (building outlines hidden from scale 5), 10,000 buildings of 4–16 nodes,
// 1,000 lines of 2–50 nodes and 10,000 texts of 1–25 characters; a tiny map when ctest runs a
// benchmark once (QELVAR_BENCH_TINY).

#include "engine/document/document_testing.h"
#include "engine/shapes/primitives.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace seeded_map {

// Only the variable's presence counts, so setting it to 0 also gives the tiny map. It has to be
// set before the first data() call, which keeps its result.
inline bool tiny() { return std::getenv("QELVAR_BENCH_TINY") != nullptr; }

// The city map's extent and its counts; a tiny map when ctest runs the benchmark once.
inline constexpr CDRect kArea{0, 0, 19.25, 11.475};
inline std::size_t buildingCount() { return tiny() ? 200 : 10'000; }
inline std::size_t lineCount() { return tiny() ? 20 : 1'000; }
inline std::size_t textCount() { return tiny() ? 200 : 10'000; }
inline std::size_t findCount() { return tiny() ? 200 : 10'000; }

inline constexpr int kWidth = 1920;
inline constexpr int kHeight = 1080;
inline constexpr double kMinScale = 1.5;
inline constexpr double kMaxScale = 60;
// The main program hides building outlines from this scale on.
inline constexpr double kOutlineLimit = 5;
inline constexpr double kBuildScale = 45;

// ---------------------------------------------------------------------------------------------
// The map

enum LayerIndex { Photo, Captions, Buildings, Misc, Roads, Base, Rayons };
// Must stay in the order of LayerIndex: makeClasses creates one layer per name, and Style::layer
// then indexes Map::layers.
inline const char* const kLayerNames[] = {"Photo", "Captions", "Buildings", "Misc", "Roads", "Base", "Rayons"};

// styles() fills this by position, so a field inserted in the middle shifts the values after it. A
// fontSize of 0 leaves the class's own font size, and a polygon with contour 0 gets no outline
// (see makeClasses).
struct Style {
  KvtClassEnum kind;
  LayerIndex layer;
  double minScale = -1, maxScale = -1;
  std::uint32_t fill = 0;     // 0xRRGGBB
  std::uint32_t contour = 0;  // 0xRRGGBB
  double penWidth = 0.000381;
  double fontSize = 0;
  bool building = false;
};

// Swaps red and blue, giving the 0xBBGGRR order of a Windows COLORREF: 0xE0D0B0 becomes 0xB0D0E0.
inline std::uint32_t colorRef(std::uint32_t rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

// 27 polygon styles (20 for buildings), 6 line styles, 4 text styles, 3 rectangle styles, the star
// marker and one arc style: the main program's 42 templates.
inline std::vector<Style> styles() {
  std::vector<Style> s;
  // Buildings must keep positions 0 to 19, because makeData draws their style from exactly that
  // range. Each one is a little darker, down to 0xA79777 for the last, with no borrow between the
  // colour bytes.
  for (int i = 0; i < 20; ++i) {
    Style b{ciPolygon, Buildings};
    b.fill = 0xE0D0B0u - static_cast<std::uint32_t>(i) * 0x030303u;
    b.contour = 0x806040;
    b.building = true;
    s.push_back(b);
  }
  for (int i = 0; i < 5; ++i) s.push_back({ciPolygon, Base, -1, -1, 0xB0E0A0u + static_cast<std::uint32_t>(i) * 0x010101u, 0, 0});
  s.push_back({ciPolygon, Rayons, 20, -1, 0xF0F0E0, 0x909090});
  s.push_back({ciPolygon, Rayons, 20, -1, 0xE8E8D8, 0x909090});
  for (int i = 0; i < 6; ++i) {
    Style l{ciLine, Roads};
    l.contour = 0xFFFFFF - static_cast<std::uint32_t>(i) * 0x101010u;
    l.penWidth = 0.002 + 0.0008 * i;
    if (i >= 4) l.maxScale = 20;  // lanes and paths only close up
    s.push_back(l);
  }
  // Scale ranges of the four text classes, so that larger lettering takes over as the scale grows:
  // 10 falls only in the second range, 30 in the third and 60 in the last.
  const double textLimits[4][2] = {{-1, kOutlineLimit}, {-1, 15}, {15, 45}, {45, -1}};
  const double textSizes[4] = {0.003, 0.006, 0.05, 0.12};
  for (int i = 0; i < 4; ++i) {
    Style t{ciText, Captions, textLimits[i][0], textLimits[i][1], 0x202020};
    t.fontSize = textSizes[i];
    s.push_back(t);
  }
  s.push_back({ciRectangle, Photo});
  s.push_back({ciRectangle, Photo});
  s.push_back({ciRectangle, Captions});
  // Not flagged as a building, so setScale leaves its outline alone.
  s.push_back({ciPolygon, Buildings, -1, -1, 0xFFD700, 0xA08000});  // star markers
  s.push_back({ciArc, Misc});
  return s;
}

// Parallel lists: entry i of a shape list belongs to entry i of its style list, and textAt, texts
// and textStyle go together likewise.
struct MapData {
  std::vector<CDPointList> buildings;
  std::vector<int> buildingStyle;
  std::vector<CDPointList> lines;
  std::vector<int> lineStyle;
  std::vector<CDPoint> textAt;
  std::vector<std::string> texts;
  std::vector<int> textStyle;
  std::vector<CDPoint> findAt;
};

// The first style of a kind and how many follow it.
inline std::pair<int, int> styleRange(KvtClassEnum kind, LayerIndex layer) {
  // The pair is a usable index range only where the matching styles are adjacent, as for roads
  // (27, 6) and caption texts (33, 4). With no match it is (-1, 0).
  const std::vector<Style> all = styles();
  int first = -1, count = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].kind != kind || all[i].layer != layer) continue;
    if (first < 0) first = static_cast<int>(i);
    ++count;
  }
  return {first, count};
}

inline MapData makeData() {
  // All the data comes from this one generator, so an added, removed or reordered draw changes
  // everything generated after it.
  std::mt19937 random(17);
  const auto [firstRoad, roads] = styleRange(ciLine, Roads);
  const auto [firstText, textStyles] = styleRange(ciText, Captions);
  std::uniform_real_distribution<double> x(kArea.left, kArea.right), y(kArea.top, kArea.bottom);
  std::uniform_real_distribution<double> radius(0.004, 0.015), jitter(0.8, 1.2), step(-0.05, 0.05);
  std::uniform_int_distribution<int> nodes(4, 16), lineNodes(2, 50), chars(1, 25), letter(0, 41), building(0, 19),
      road(firstRoad, firstRoad + roads - 1), text(firstText, firstText + textStyles - 1);
  MapData d;
  for (std::size_t i = 0; i < buildingCount(); ++i) {
    const CDPoint c{x(random), y(random)};
    const double r = radius(random);
    CDPointList p(static_cast<std::size_t>(nodes(random)));
    for (std::size_t k = 0; k < p.size(); ++k) {
      // Nodes sit at equal angles around the centre, with x and y jittered separately. Coordinates
      // are not clamped, so a building near the edge can reach up to 0.018 m outside kArea.
      const double a = VTXGlobalNS::kTwoPi * double(k) / double(p.size());
      p[k] = {c.x + r * jitter(random) * std::cos(a), c.y + r * jitter(random) * std::sin(a)};
    }
    d.buildings.push_back(std::move(p));
    d.buildingStyle.push_back(building(random));
  }
  for (std::size_t i = 0; i < lineCount(); ++i) {
    CDPoint at{x(random), y(random)};
    CDPointList p(static_cast<std::size_t>(lineNodes(random)));
    for (CDPoint& q : p) {
      q = at;
      // A random walk held inside the map: from x = 19.24 a step of 0.05 would give 19.29 and is
      // cut to 19.25. The step after the last node is drawn but not stored.
      at = {std::clamp(at.x + step(random), kArea.left, kArea.right), std::clamp(at.y + step(random), kArea.top, kArea.bottom)};
    }
    d.lines.push_back(std::move(p));
    d.lineStyle.push_back(road(random));
  }
  for (std::size_t i = 0; i < textCount(); ++i) {
    d.textAt.push_back({x(random), y(random)});
    std::string t;
    for (int c = chars(random); c > 0; --c) {
      const int k = letter(random);
      // One byte per character: k = 9 gives '9', 10 gives 0xC0 and 41 gives 0xDF.
      t.push_back(k < 10 ? char('0' + k) : char(0xC0 + (k - 10)));  // digits and Cyrillic letters
    }
    d.texts.push_back(std::move(t));
    d.textStyle.push_back(text(random));
  }
  for (std::size_t i = 0; i < findCount(); ++i) d.findAt.push_back({x(random), y(random)});
  return d;
}

// The document with its map, built once for the draw, find and zoom runs.
struct Map {
  // Declared before doc so that it is destroyed after it, since the document is given this
  // holder's address in newMap.
  document_testing::RecordingHolder holder;
  platform::com::ComPtr<document_testing::Document> doc;
  std::vector<CVTXLayer*> layers;
  std::vector<CVTXType*> classes;
  std::vector<Style> style = styles();
};

inline void makeClasses(Map& m) {
  for (const char* name : kLayerNames) {
    CVTXLayer* layer = m.doc->CreateLayer(-1);
    layer->SetName(name);
    m.layers.push_back(layer);
  }
  for (const Style& s : m.style) {
    CVTXType* type = m.layers[s.layer]->CreateType(s.kind, -1, nullptr, -1);
    CVTXDrawParameters vp = type->GetViewParams();
    vp.SetObjectColor(colorRef(s.fill));
    vp.SetObjectAlpha(0xFF);
    vp.SetContourColor(colorRef(s.contour));
    vp.SetContourAlpha(0xFF);
    vp.SetPenWidth(s.penWidth);
    vp.SetNullBrush(s.kind == ciLine);
    // Takes the outline off the base polygons, whose contour is 0.
    vp.SetNullPen(s.kind == ciPolygon && s.contour == 0);
    if (s.fontSize > 0) vp.SetFontSize(s.fontSize);
    type->SetViewParams(vp);
    type->SetMinScale(s.minScale);
    type->SetMaxScale(s.maxScale);
    m.classes.push_back(type);
  }
}

inline void fillMap(Map& m, const MapData& d) {
  for (std::size_t i = 0; i < d.buildings.size(); ++i) {
    // The cast is unchecked and relies on the style number naming a class of the right kind; the
    // line and text loops do the same.
    auto* shape = static_cast<CVTXPolygon*>(m.classes[static_cast<std::size_t>(d.buildingStyle[i])]->CreateShape());
    shape->AttachToType(0);
    shape->SetContour(d.buildings[i]);
  }
  for (std::size_t i = 0; i < d.lines.size(); ++i) {
    auto* shape = static_cast<CVTXLine*>(m.classes[static_cast<std::size_t>(d.lineStyle[i])]->CreateShape());
    shape->AttachToType(0);
    shape->SetContour(d.lines[i]);
  }
  for (std::size_t i = 0; i < d.texts.size(); ++i) {
    auto* shape = static_cast<CVTXText*>(m.classes[static_cast<std::size_t>(d.textStyle[i])]->CreateShape());
    shape->AttachToType(0);
    shape->SetOrigin(d.textAt[i]);
    shape->SetText(d.texts[i]);
  }
}

// Stops short of fillMap so that the build benchmark can time the filling alone.
inline std::unique_ptr<Map> newMap() {
  auto m = std::make_unique<Map>();
  m->doc = document_testing::Document::create();
  m->doc->InitHolder(&m->holder, false);
  m->doc->Reset();
  m->doc->SetArea(kArea);
  m->doc->SetMinScale(kMinScale);
  m->doc->SetMaxScale(kMaxScale);
  m->doc->SetScale(kBuildScale);
  makeClasses(*m);
  return m;
}

inline const MapData& data() {
  static const MapData d = makeData();
  return d;
}

// Callers get the shared map itself, not a copy. Its building outlines are still on, whatever the
// scale, until setScale first runs.
inline Map& map() {
  static std::unique_ptr<Map> m = [] {
    auto made = newMap();
    fillMap(*made, data());
    return made;
  }();
  return *m;
}

// The main program's scale handler: building outlines go from scale 5 on.
inline void setScale(Map& m, double scale) {
  m.doc->SetScale(scale);
  const bool outlines = scale < kOutlineLimit;
  for (std::size_t i = 0; i < m.style.size(); ++i) {
    if (!m.style[i].building) continue;
    CVTXDrawParameters vp = m.classes[i]->GetViewParams();
    // Skips classes already in the wanted state, so going from 45 to 60 changes no class and only
    // crossing 5 does. Exactly 5 counts as hidden.
    if (vp.IsNullPen() == !outlines) continue;
    vp.SetNullPen(!outlines);
    m.classes[i]->SetViewParams(vp);
  }
}

}  // namespace seeded_map
