// The city map of the main window, against plain anchors timed in the same run:
//   1. build: the map-data driver with the map builders into a real engine document (layers and
//      templates made before the clock starts) vs the same shapes made by direct engine calls in
//      record order (target <= 1.5x, under 0.3 s); the driver with a builder that draws nothing is
//      shown beside it for reference (the landed map-data anchor).
//   2. repaint 1920 x 1080, anti-aliasing on, at 1.5, 5, 20, 45 and 60, the map view's outline
//      switch applied, vs plain QPainter calls for the same shapes in the engine's order, culled as
//      the engine culls (curves as cubics, texts turned) (target <= 1.3x at 20, 45, 60; <= 0.5x at 1.5 and 5).
//   3. Rayons.Find at 20 and Buildings.Find at 3 through the layer interface at 10,000 seeded
//      points vs bounding box plus QPolygonF::containsPoint over the same shapes in the same order
//      (target: mean <= 2x; p99 < 1 ms is in the JSON).
// Ratios are ratios of medians, whatever --benchmark_repetitions says; everything is also written
// as JSON to $QELVAR_BENCH_JSON (default map_view_bench.json in the working folder).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "engine/shapes/line.h"
#include "engine/shapes/text.h"
#include "main/map/builtinmapdata.h"
#include "main/map/map_builders.h"
#include "main/map/map_document_test.h"
#include "main/map/mapdatadriver.h"
#include "main/shell/map_view.h"
#include "platform/com/bstr.h"
#include "platform/com/comptr.h"
#include "platform/text/qstring.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <functional>
#include <random>

namespace {

using namespace torvel_data;
using platform::com::Bstr;
using platform::com::ComPtr;

// Setting the variable to anything, even an empty string, picks the small city, because the test
// is for a null pointer and not for a value. findCount and main make the same test, so the three
// agree within a run.
const MapDataSet& data() { return std::getenv("QELVAR_BENCH_TINY") ? smallMapData() : fullMapData(); }

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Filled by timed and read by writeJson under the same three literal names. A misspelt key would
// create an empty vector there, and the case would be reported as zero or null instead of failing.
std::map<std::string, std::vector<double>> gTimes;  // seconds per iteration, by case
// Repaint and Find each append one finished object when they return, so these lists hold text that
// jsonList joins without parsing it again.
std::vector<std::string> gDraw, gFind;              // one JSON object per repetition

// Takes the drawing out of the driver's cost, leaving the walk over the records, the table and the
// photo catalogue. Each override hands a pointer from its arguments to DoNotOptimize, so the
// compiler has to treat the data the driver prepared as used.
class NullBuilder : public MapBuilder {
 public:
  void AddPoly(const std::vector<double>& x, const std::vector<double>&, double, double, double, std::int32_t) override {
    benchmark::DoNotOptimize(x.data());
  }
  void AddPoly2(const std::vector<double>& x, const std::vector<double>&, double, std::int32_t, std::int32_t,
                std::int32_t) override {
    benchmark::DoNotOptimize(x.data());
  }
  void AddLine(const std::vector<double>& x, const std::vector<double>&, double, double, double, double, double) override {
    benchmark::DoNotOptimize(x.data());
  }
  void AddText(double, double, double, const std::string& text, double, std::int32_t, double) override {
    benchmark::DoNotOptimize(text.data());
  }
};

// Runs one build case on a fresh document, table and catalogue per iteration, so that no iteration
// adds shapes to what an earlier one left. The time is taken twice: by the library for its own
// output, and by a steady clock around run alone for gTimes, which keeps each sample for the
// medians in the JSON.
template <class F>
void timed(benchmark::State& state, const char* name, F&& run) {
  for (auto _ : state) {
    state.PauseTiming();
    // Held by pointer so that the document can be destroyed at a chosen moment, the reset below,
    // while the library's clock is paused. As a plain local it would be destroyed at the end of
    // the scope, after timing has resumed.
    auto doc = std::make_unique<torvel_map::MapDocument>();
    MapObjectTable table;
    torvel_data::PhotoCatalogue photos;
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    run(*doc, table, photos);
    const auto t1 = std::chrono::steady_clock::now();
    gTimes[name].push_back(std::chrono::duration<double>(t1 - t0).count());
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
}

// The measured side of the build ratio. The builders are constructed inside the timed callable, so
// their own setup and teardown count, while the layers and templates they draw on were made by
// timed beforehand.
void BuildersCase(benchmark::State& state) {
  timed(state, "builders", [](torvel_map::MapDocument& d, MapObjectTable& table, torvel_data::PhotoCatalogue& photos) {
    torvel_map::MapBuilders builders(d.templates, table);
    MapDataDriver(data(), table, builders, photos);
  });
}

// Same driver, same records and same fresh table as BuildersCase with the engine calls removed, so
// the difference between the two cases is what the real builders add.
void DriverAnchor(benchmark::State& state) {
  timed(state, "map_data_driver", [](torvel_map::MapDocument&, MapObjectTable& table, torvel_data::PhotoCatalogue& photos) {
    NullBuilder nothing;
    MapDataDriver(data(), table, nothing, photos);
  });
}

// The same engine calls in record order, straight from the records.
void DirectAnchor(benchmark::State& state) {
  // The catalogue parameter is unnamed because this case leaves photos alone. Of the table it
  // writes just the shape ids of polygons, since the case stands for the cost of the engine calls.
  timed(state, "direct_calls", [](torvel_map::MapDocument& d, MapObjectTable& table, torvel_data::PhotoCatalogue&) {
    const auto& t = d.templates;
    for (const MapRecord& r : data().records) {
      const auto pts = data().points.subspan(r.firstPoint, r.pointCount);
      switch (r.form) {
        case MapRecordForm::PlainPolygon:
        case MapRecordForm::ColouredPolygon:
        case MapRecordForm::OutlinedPolygon: {
          // A house caption needs a plain or coloured polygon, a house string that is neither null
          // nor empty, and a type other than 23. Outlined polygons share this case label for their
          // shape but get no caption.
          if (r.form != MapRecordForm::OutlinedPolygon && r.house && *r.house && r.typeCode != 23) {
            ComPtr<IText> caption;
            t.TextClass61->Create(r.centreX, r.centreY, Bstr::fromCp1251(r.house).get(), caption.put());
            double w = 0, h = 0;
            // The size is known only once the text exists, so it is created at the centre,
            // measured, then shifted back by half. A caption 8 wide and 2 high moves by (-4, -1),
            // which puts its middle where its corner was.
            caption->get_AreaWidth(&w);
            caption->get_AreaHeight(&h);
            caption->Move(-w / 2, -h / 2);
          }
          ComPtr<IPolygon> p;
          t.PolygonClasses[r.typeCode]->CreateEmpty(p.put());
          for (const MapPoint& q : pts) p->AddNode(q.x, q.y, -1);
          // Polygons are named with a prefix and lines with the bare number: record 412 gives
          // "gis|412" here and "412" in the line case.
          p->put_Name(Bstr::fromCp1251("gis|" + std::to_string(r.id)).get());
          // A colour of 0 means the record has none of its own, so the shape is left on the style
          // of its class.
          if (r.colour != 0) {
            p->put_CustomDraw(VARIANT_TRUE);
            ComPtr<IStyles> s;
            p->get_Styles(s.put());
            s->put_Color(r.colour);
          }
          // Stores the engine's id under the record's id, which ties the table entry to the
          // polygon just made. Lines and captions store nothing here.
          LONG id = 0;
          p->get_ID(&id);
          table.at(r.id).shapeId = id;
          break;
        }
        case MapRecordForm::Line: {
          for (int pass = r.typeCode == 35 ? 0 : 1; pass < 2; ++pass) {
            ComPtr<ILine> l;
            t.LineClasses[r.typeCode]->CreateEmpty(l.put());
            for (const MapPoint& q : pts) l->AddNode(q.x, q.y, -1);
            l->put_CustomDraw(VARIANT_TRUE);
            ComPtr<IStyles> s;
            l->get_Styles(s.put());
            if (pass == 0) {
              s->put_PenWidth(1.4 * r.width);
              s->put_PenStyle(static_cast<KvtPenStyleEnum>(0));
              s->put_ContourColor(0x404040);
            } else {
              // Type 33 keeps the pen width of its class, whatever width the record holds.
              if (r.typeCode != 33) s->put_PenWidth(r.width);
              l->put_Name(Bstr::fromCp1251(std::to_string(r.id)).get());
            }
          }
          break;
        }
        case MapRecordForm::Caption: {
          // Points at the template's own class pointer instead of copying it, so choosing a class
          // costs no reference counting.
          const ComPtr<ITextClass>* cls = r.typeCode == 61   ? &t.TextClass61
                                          : r.typeCode == 62 ? &t.TextClass62
                                          : r.typeCode == 63 ? &t.TextClass63
                                          : r.typeCode == 67 ? &t.TextClass67
                                                             : nullptr;
          // Leaves the switch, not the loop: a caption of any other type draws nothing and the
          // walk goes on with the next record.
          if (!cls) break;
          ComPtr<IText> x;
          (*cls)->Create(r.centreX, r.centreY, Bstr::fromCp1251(r.text ? r.text : "").get(), x.put());
          x->put_CustomDraw(VARIANT_TRUE);
          ComPtr<IStyles> s;
          x->get_Styles(s.put());
          s->put_Color(r.colour);
          s->put_FontSize(r.size);
          // Measured after the font size is set and before the rotation, because the shift below
          // needs the width and height of the unturned text at its final size.
          double w = 0, h = 0;
          x->get_AreaWidth(&w);
          x->get_AreaHeight(&h);
          x->Move(-w / 2, -h / 2);
          // Turning about the record's centre, after the text has been centred on it, keeps the
          // text there at any angle. Rotating before the move would shift an already turned text
          // by its unturned half sizes.
          x->Rotate(r.angle, r.centreX, r.centreY);
          break;
        }
        case MapRecordForm::TableOnly: break;
      }
    }
  });
}

// Six significant digits, so 0.0123456789 becomes "0.0123457". The longest result of this format
// is far shorter than the buffer.
std::string num(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// ---------------------------------------------------------------------------------------------
// The whole city, built once for the repaint and find runs

constexpr int kWidth = 1920, kHeight = 1080;

// One document shared by all repaint and find cases. Its shapes stay as built, but its scale and
// class pens are changed by setScale, so each case must call that before it measures or copies
// anything.
struct City {
  torvel_map::MapDocument map;
  MapObjectTable table;
  torvel_data::PhotoCatalogue photos;
  City() {
    // The document is configured before the driver fills it, and the builders write into this
    // object's own table, which therefore has to live as long as the document is used.
    torvel_map::ConfigureDocument(*map.doc, true);
    torvel_map::MapBuilders builders(map.templates, table);
    MapDataDriver(data(), table, builders, photos);
  }
};

// Built on the first call, which Repaint and Find make before their timed loops, so the build is
// not part of their times. Never deleting it also avoids tearing the document down among other
// statics at exit.
City& city() {
  static City* c = new City;  // lives to the end of the run
  return *c;
}

// The scale as the main window sets it: the document's scale, then the map view's outline switch.
void setScale(City& c, double scale) {
  // Both values of the switch are written, not just the hiding one. The pens belong to classes
  // shared by all cases, so Find at scale 3, registered after the repaint at 60, would otherwise
  // inherit whatever that left behind.
  c.map.doc->put_CurrentScale(scale);
  const VARIANT_BOOL hide = scale >= MapView::kOutlinesOffScale ? VARIANT_TRUE : VARIANT_FALSE;
  for (int type : MapView::kOutlinedTypes) {
    ComPtr<IStyles> styles;
    if (c.map.templates.PolygonClasses[type] && SUCCEEDED(c.map.templates.PolygonClasses[type]->get_Styles(styles.put())))
      styles->put_NullPen(hide);
  }
}

// fromRgba keeps the alpha byte; the QColor constructor that takes a QRgb would make the colour
// opaque.
QColor colour(std::uint32_t argb) { return QColor::fromRgba(argb); }

// A line's or polygon's outline in device pixels; curved ones as cubics through their controls.
QPainterPath outline(const CDPointList& points, bool curved, bool closed, const std::function<QPointF(const CDPoint&)>& device) {
  QPainterPath path;
  if (points.empty()) return path;
  path.moveTo(device(points[0]));
  if (curved) {
    // The first point is the start and every three more are two controls and an end. Seven points
    // give curves from points 1 to 3 and 4 to 6; with eight the last one is left out, as the bound
    // asks for a full triple.
    for (std::size_t i = 1; i + 2 < points.size(); i += 3)
      path.cubicTo(device(points[i]), device(points[i + 1]), device(points[i + 2]));
  } else {
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(device(points[i]));
  }
  if (closed) path.closeSubpath();
  return path;
}

// The anchor: every shape the engine would show at this scale, in its order, with plain QPainter
// calls, culled as the engine culls (a shape whose bounds miss the visible area is skipped).
// Shapes with their own styles are drawn with them, as the engine does.
void drawAnchor(const ViewTransform& view, const std::vector<CVTXLayer*>& layers, QPainter& painter, QPointF offset,
                const CDRect& visible) {
  // Pixels per document unit on each axis. The device function subtracts the view's origin,
  // multiplies by these, then takes off the scroll offset, which is already in pixels.
  const double kx = view.pxPerMetreX / view.scale, ky = view.pxPerMetreY / view.scale;
  auto device = [&](const CDPoint& p) { return QPointF((p.x - view.origin.x) * kx, (p.y - view.origin.y) * ky) - offset; };
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  constexpr std::uint32_t back = torvel_map::kMapBackColor;  // blue, green, red from the top
  painter.fillRect(QRect(0, 0, kWidth, kHeight), QColor(back & 0xFF, (back >> 8) & 0xFF, (back >> 16) & 0xFF));
  QFont font(QStringLiteral("Arial"));
  // Layers, and the classes within each, are walked backwards, so what comes first in either list
  // is painted last and lies on top. plainCopy walks the classes forwards for the same reason: a
  // search should meet the topmost first.
  for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
    if (!(*layer)->GetVisFlag()) continue;
    const auto& order = (*layer)->GetDrawOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      CVTXType* type = *it;
      if (!type->CheckOutput(false)) continue;
      const KvtClassEnum kind = type->GetClassId();
      for (CVTXObject* s : type->GetShapes()) {
        // This test keeps the comparison fair: without it the anchor would pay for the whole city
        // while the engine draws a part.
        if (!s->GetArea().IntersectsRect(visible)) continue;
        const CVTXDrawParameters& vp = s->GetActiveVP();
        if (kind == ciText) {
          auto* t = static_cast<CVTXText*>(s);
          // The text height is scaled to pixels and rounded, with a floor of 1 because QFont does
          // not accept a pixel size of zero. A height that scales to 0.3 is therefore drawn at 1.
          font.setPixelSize(std::max(1, static_cast<int>(std::lround(vp.GetFontSize() * ky))));
          painter.setFont(font);
          painter.setPen(colour(vp.GetObjectArgb()));
          painter.save();
          painter.translate(device(t->GetOrigin()));
          // The escapement is in tenths of a degree, counter-clockwise, while QPainter turns
          // clockwise for positive angles. A value of 900 becomes -90, so the text reads upwards.
          painter.rotate(-t->GetEscapement() / 10.0);
          // drawText places the baseline, but the text's origin is its top left corner, so the
          // ascent is added. It is added after the rotation and so follows the turned text.
          painter.drawText(QPointF(0, QFontMetricsF(font).ascent()), platform::text::toQString(t->GetText()));
          painter.restore();
          continue;
        }
        if (kind != ciPolygon && kind != ciLine) continue;
        auto* line = static_cast<CVTXLine*>(s);
        // Widths scale with the map but stop at one pixel, so thin lines stay visible when zoomed
        // out: width 2 at 0.1 pixels per unit gives 1, not 0.2.
        QPen pen(colour(vp.GetContourArgb()), std::max(1.0, vp.GetPenWidth() * kx));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(vp.IsNullPen() ? QPen(Qt::NoPen) : pen);
        // The brush is cleared for lines because drawPath fills an open path too, as if its ends
        // were joined.
        painter.setBrush(kind == ciPolygon && !vp.IsNullBrush() ? QBrush(colour(vp.GetObjectArgb())) : QBrush(Qt::NoBrush));
        painter.drawPath(outline(line->GetPoints(), vp.GetTension() != 0, kind == ciPolygon, device));
      }
    }
  }
}

// Used both for the pairs in main and for the JSON, so the two state the same target. Of the
// scales run, 20, 45 and 60 get 1.3, and 1.5 and 5 get 0.5.
double drawTarget(double scale) { return scale >= 20 ? 1.3 : 0.5; }

// Draws the same view twice per iteration into one image, first by the engine and then by the
// anchor, and publishes the average of each as counters. The argument is the scale in tenths
// because benchmark arguments are integers: 15 means 1.5.
void Repaint(benchmark::State& state) {
  City& c = city();
  auto& doc = *c.map.f.doc;
  const double scale = state.range(0) / 10.0;
  setScale(c, scale);
  const std::vector<CVTXLayer*> layers = doc.GetLayerList();
  // The view on the middle of the city.
  const CDRect area = doc.GetArea();
  // The centre of the map is turned into device pixels and the window laid around it. With the
  // middle at x = 5000 the offset is 4040 and the view ends at 5960. The visible rectangle is the
  // same window turned back into document units, which both sides use for culling.
  const CPoint middle = doc.DocToDC(CDPoint{(area.left + area.right) / 2, (area.top + area.bottom) / 2});
  const CPoint offset{middle.x - kWidth / 2, middle.y - kHeight / 2};
  const CDRect visible = doc.DCToDoc(CRect{offset.x, offset.y, offset.x + kWidth, offset.y + kHeight});
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  double ours = 0, anchor = 0;
  int runs = 0;
  for (auto _ : state) {
    image.fill(Qt::white);
    const auto t0 = Clock::now();
    doc.Draw(image, visible, offset);
    const auto t1 = Clock::now();
    image.fill(Qt::white);
    {
      // The inner scope ends the painter before the clock is read, so its finishing work is
      // counted, and before the next iteration writes to the image it was painting on.
      QPainter painter(&image);
      drawAnchor(doc.GetViewTransform(), layers, painter, QPointF(offset.x, offset.y), visible);
    }
    const auto t2 = Clock::now();
    ours += seconds(t0, t1);
    anchor += seconds(t1, t2);
    ++runs;
  }
  state.counters["ours_s"] = ours / runs;
  state.counters["anchor_s"] = anchor / runs;
  gDraw.push_back("{\"scale\": " + num(scale) + ", \"ours_s\": " + num(ours / runs) + ", \"anchor_s\": " +
                  num(anchor / runs) + ", \"ratio\": " + num(anchor > 0 ? ours / anchor : 0) +
                  ", \"target_ratio\": " + num(drawTarget(scale)) + "}");
}

// The anchor's copy of a layer: its classes in the engine's search order, each shape's outline and
// box in document units.
struct PlainShape {
  QRectF box;
  QPolygonF outline;
  CVTXObject* shape;
};

// The result holds raw pointers to shapes and copies of their outlines, so it is good as long as
// the document is not changed. The order matters: Find stops at the first hit, so it must match
// the order in which the engine searches.
std::vector<PlainShape> plainCopy(CVTXLayer& layer) {
  std::vector<PlainShape> out;
  for (CVTXType* type : layer.GetDrawOrder()) {
    // Selectability is asked once, at the time of copying. Find therefore sets the scale before it
    // calls this.
    if (!type->CheckSelect(smPickPoint)) continue;
    const KvtClassEnum kind = type->GetClassId();
    for (CVTXObject* s : type->GetShapes()) {
      PlainShape p{{}, {}, s};
      if (kind == ciText) {
        std::vector<CDPoint> corners;
        static_cast<CVTXText*>(s)->GetExactContour(corners, nullptr);
        for (const CDPoint& q : corners) p.outline.append(QPointF(q.x, q.y));
      } else if (kind == ciPolygon) {
        for (const CDPoint& q : static_cast<CVTXLine*>(s)->GetPoints()) p.outline.append(QPointF(q.x, q.y));
      } else {
        // Only texts and polygons have an area to test a point against; anything else is left out
        // of the anchor.
        continue;
      }
      // The box lets Find reject most points with a few comparisons before the costlier walk round
      // the outline.
      p.box = p.outline.boundingRect();
      out.push_back(std::move(p));
    }
  }
  return out;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // Takes the sample at the truncated index: for 0.99 that is index 9900 of 10,000 and 198 of 200.
  // The limit keeps p = 1 from reading past the end. The vector is passed by value, so the
  // caller's order survives the sort.
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size())))];
}

double mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return v.empty() ? 0 : s / double(v.size());
}

std::size_t findCount() { return std::getenv("QELVAR_BENCH_TINY") ? 200 : 10000; }

// Times each point separately on both sides, since a 99th percentile cannot be had from a total.
// The hit counts are published beside the times, so that a fast result that finds a different
// number of shapes shows up.
void Find(benchmark::State& state, const char* layerName, double scale) {
  City& c = city();
  setScale(c, scale);
  CVTXLayer* layer = c.map.layerByName.at(layerName);
  ComPtr<ILayer> iface = layer->GetInterface();
  const std::vector<PlainShape> plain = plainCopy(*layer);
  const CDRect area = c.map.f.doc->GetArea();
  // A fixed seed gives the same points on each run of the same build, which keeps times and hit
  // counts comparable.
  std::mt19937 random(20091207);
  std::uniform_real_distribution<double> x(area.left, area.right), y(area.top, area.bottom);
  std::vector<CDPoint> points;
  // Within braces the arguments are evaluated from left to right, so x takes its random number
  // before y. As plain function arguments the order would be open, and the points could differ
  // between compilers.
  for (std::size_t i = 0; i < findCount(); ++i) points.push_back({x(random), y(random)});
  std::vector<double> ours, anchor;
  std::size_t hits = 0, anchorHits = 0;
  for (auto _ : state) {
    // Emptied per iteration, so the figures published below describe the last one; both find cases
    // are registered with a single iteration.
    ours.clear();
    anchor.clear();
    hits = anchorHits = 0;
    for (const CDPoint& p : points) {
      const auto t0 = Clock::now();
      // Created inside the timed span but released at the end of the loop body, after both spans
      // have been read, so giving the shape back is charged to neither side.
      ComPtr<IShape> found;
      iface->Find(p.x, p.y, nullptr, found.put());
      const auto t1 = Clock::now();
      const QPointF q(p.x, p.y);
      const PlainShape* hit = nullptr;
      for (const PlainShape& s : plain)
        if (s.box.contains(q) && s.outline.containsPoint(q, Qt::OddEvenFill)) {
          hit = &s;
          break;
        }
      const auto t2 = Clock::now();
      // Counting here also makes the scan's result used, so the compiler cannot drop the anchor's
      // loop.
      hits += found != nullptr;
      anchorHits += hit != nullptr;
      ours.push_back(seconds(t0, t1));
      anchor.push_back(seconds(t1, t2));
    }
  }
  state.counters["ours_s"] = mean(ours);
  state.counters["anchor_s"] = mean(anchor);
  state.counters["p99_ms"] = percentile(ours, 0.99) * 1e3;
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["anchor_hits"] = static_cast<double>(anchorHits);
  gFind.push_back(std::string("{\"layer\": \"") + layerName + "\", \"scale\": " + num(scale) +
                  ", \"points\": " + std::to_string(points.size()) + ", \"ours_mean_s\": " + num(mean(ours)) +
                  ", \"ours_p99_s\": " + num(percentile(ours, 0.99)) + ", \"anchor_mean_s\": " + num(mean(anchor)) +
                  ", \"mean_ratio\": " + num(mean(anchor) > 0 ? mean(ours) / mean(anchor) : 0) +
                  ", \"hits\": " + std::to_string(hits) + ", \"anchor_hits\": " + std::to_string(anchorHits) +
                  ", \"target_mean_ratio\": 2, \"target_p99_s\": 0.001}");
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  // An even count averages the two middle values: 1, 2, 4 and 9 give 3.
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string jsonList(const std::vector<std::string>& entries) {
  std::string out = "[";
  // The separator goes before each entry but the first, so an empty list gives "[]", which is
  // still valid JSON when a filter skips those cases.
  for (std::size_t i = 0; i < entries.size(); ++i) out += (i ? ", " : "") + entries[i];
  return out + "]";
}

constexpr int kScales[] = {15, 50, 200, 450, 600};  // tenths

}  // namespace

int main(int argc, char** argv) {
  const bool tiny = std::getenv("QELVAR_BENCH_TINY") != nullptr;
  const int iterations = tiny ? 1 : 5;
  // Fixed iteration counts stop the library from calling a case several times in search of a
  // suitable count. Each such call would add its own samples to gTimes or its own object to gDraw
  // and gFind.
  benchmark::RegisterBenchmark("map_view/build/builders", BuildersCase)->Iterations(iterations)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("map_view/build/map_data_driver", DriverAnchor)->Iterations(iterations)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("map_view/build/direct_calls", DirectAnchor)->Iterations(iterations)->Unit(benchmark::kMillisecond);
  // The argument becomes part of the run's name, so the pairs below have to spell the same tenths,
  // as in "map_view/repaint/15".
  for (int scale : kScales)
    benchmark::RegisterBenchmark("map_view/repaint", Repaint)->Arg(scale)->Iterations(tiny ? 1 : 3)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("map_view/find/Rayons/20", [](benchmark::State& s) { Find(s, "Rayons", 20); })
      ->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("map_view/find/Buildings/3", [](benchmark::State& s) { Find(s, "Buildings", 3); })
      ->Iterations(1)->Unit(benchmark::kMillisecond);

  std::vector<bench::Pair> pairs{
      bench::runs("map_view/build/builders", "map_view/build/direct_calls", 1.5),
      bench::runs("map_view/build/builders", "map_view/build/map_data_driver", bench::kReference)};
  // Here one run times both sides and publishes them as counters, so a pair names that run and a
  // label for the anchor, where the build pairs name two separate runs.
  for (int scale : kScales)
    pairs.push_back(bench::counters("map_view/repaint/" + std::to_string(scale), "plain QPainter calls", drawTarget(scale / 10.0)));
  pairs.push_back(bench::counters("map_view/find/Rayons/20", "box + QPolygonF::containsPoint", 2));
  pairs.push_back(bench::counters("map_view/find/Buildings/3", "box + QPolygonF::containsPoint", 2));

  auto writeJson = [tiny](const bench::RatioReporter&) {
    // These medians cover every iteration of every repetition, as gTimes is not cleared in
    // between. A case that was filtered out gives 0, and a ratio that would divide by it is
    // written as null.
    const double ours = median(gTimes["builders"]), driver = median(gTimes["map_data_driver"]),
                 direct = median(gTimes["direct_calls"]);
    std::ostringstream json;
    json << "{\n  \"build\": {\"median_s\": " << num(ours) << ", \"direct_calls_median_s\": " << num(direct)
         << ", \"map_data_driver_median_s\": " << num(driver)
         << ", \"ratio_to_direct_calls\": " << (direct > 0 ? num(ours / direct) : "null")
         << ", \"multiple_of_map_data_driver\": " << (driver > 0 ? num(ours / driver) : "null")
         << ", \"target_ratio\": 1.5, \"target_s\": 0.3, \"samples\": " << gTimes["builders"].size()
         << ", \"tiny\": " << (tiny ? "true" : "false") << "},\n  \"repaint\": " << jsonList(gDraw)
         << ",\n  \"find\": " << jsonList(gFind) << "\n}\n";
    const char* path = std::getenv("QELVAR_BENCH_JSON");
    // The stream is a temporary, so the file is written and closed by the end of this statement.
    // An empty variable counts as unset and gives the default name.
    std::ofstream(path && *path ? path : "map_view_bench.json") << json.str();
  };
  return bench::run(argc, argv, pairs, bench::Clock::Real, [] {}, writeJson);
}
