#include "tools/citygen/model.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

#include "platform/text/cp1251.h"
#include "tools/citygen/caption_area.h"
#include "tools/citygen/fixmath.h"
#include "tools/citygen/dataset.h"
#include "tools/citygen/layout.h"
#include "tools/citygen/names.h"
#include "tools/citygen/rng.h"

namespace citygen {

namespace {

// ---------------------------------------------------------------------------------------------
// The counts the data set has to meet.

struct TypeCount {
  int type;
  int records;
  int least;
  int medianTwice;  // the median doubled: 59 is 29.5
  int greatest;
};

const std::vector<TypeCount> kAreaTypes = {
    {1, 864, 2, 10, 41},    {2, 328, 5, 59, 167},  {3, 211, 5, 18, 108}, {4, 429, 3, 10, 38},
    {5, 1657, 5, 10, 29},   {6, 31, 5, 26, 22},    {7, 18, 5, 42, 41},    {20, 184, 5, 16, 100},
    {21, 16, 5, 34, 61},    {22, 38, 5, 18, 143},  {23, 117, 5, 10, 9},   {29, 91, 5, 10, 29},
    {8, 575, 5, 10, 74},    {9, 1286, 3, 10, 417}, {11, 31, 5, 46, 90},   {12, 1501, 4, 10, 109},
    {24, 24, 7, 58, 207},   {25, 29, 7, 68, 183},  {13, 184, 5, 30, 98},  {15, 28, 23, 46, 23},
    {14, 470, 6, 42, 597},
};
constexpr int kPlainPoints = 93912;

// Plain outlines by point count over the whole map: (least, greatest, records).
struct PointBin {
  int lo, hi, records;
};
const std::vector<PointBin> kPlainBins = {{2, 2, 1},     {3, 3, 2},       {4, 4, 28},     {5, 5, 5032},
                                          {6, 10, 904},  {11, 20, 1126},  {21, 50, 797},  {51, 100, 168},
                                          {101, 200, 39}, {201, 597, 15}};

// Buildings with a street per type: (records, of them without a house number).
const std::map<int, std::pair<int, int>> kStreeted = {
    {1, {509, 1}}, {2, {322, 0}},  {3, {194, 5}},  {4, {18, 1}},  {5, {22, 2}},  {6, {31, 0}},
    {7, {17, 0}},  {20, {144, 2}}, {21, {16, 0}}, {22, {35, 0}}, {29, {84, 0}}};

// "text N tail", built by appending (GCC 12 warns falsely on a literal plus a temporary string).
std::string numbered(std::string_view text, long long n, std::string_view tail = "") {
  std::string out(text);
  out.append(std::to_string(n)).append(tail);
  return out;
}


std::string cp(std::string_view utf8) { return platform::text::fromUtf8(utf8); }


// ---------------------------------------------------------------------------------------------
// A record under construction (texts UTF-8 until the end).

struct Item {
  Form form = Form::PlainPolygon;
  int type = 0;
  std::string street;
  std::string house;
  int colourIndex = 0;
  std::vector<Vec> points;
  std::vector<FixedPoint> verbatim;
  bool closed = true;
  bool hasCentre = false;
  std::int64_t cx = 0;
  std::int64_t cy = 0;
  std::int32_t colour = 0;
  std::int32_t contour = 0;
  std::int32_t thinPen = 0;
  std::int64_t width = 0;
  std::string text;
  int angle = 0;
  std::string size;
  int id = 0;
  bool meanCentre = false;
  bool chosenCentre = false;
  // numbering of buildings along their street
  bool numbered = false;
  int side = 0;  // 0 odd, 1 even
  double along = 0;
  int pin = 0;   // a house number that must come out as given (0 = none)
};


struct Decks {
  std::map<int, std::vector<int>> counts;
  int take(int type) {
    auto& deck = counts.at(type);
    if (deck.empty()) throw std::logic_error(numbered("point counts of type ", type, " ran out"));
    const int n = deck.back();
    deck.pop_back();
    return n;
  }
};

// Minimum-cost flow on a small graph (successive shortest paths): hands each type's free outlines
// to the point-count bins so that every bin gets exactly its records.
class Flow {
 public:
  explicit Flow(int nodes) : edges_(static_cast<std::size_t>(nodes)) {}
  void add(int from, int to, long long capacity, long long cost) {
    edges_[static_cast<std::size_t>(from)].push_back({to, capacity, cost, edges_[static_cast<std::size_t>(to)].size()});
    edges_[static_cast<std::size_t>(to)].push_back({from, 0, -cost, edges_[static_cast<std::size_t>(from)].size() - 1});
  }
  long long run(int source, int sink) {
    long long total = 0;
    const std::size_t n = edges_.size();
    for (;;) {
      std::vector<long long> dist(n, 1LL << 60);
      std::vector<std::pair<int, std::size_t>> via(n, {-1, 0});
      std::vector<bool> queued(n, false);
      std::vector<int> queue = {source};
      dist[static_cast<std::size_t>(source)] = 0;
      for (std::size_t head = 0; head < queue.size(); ++head) {
        const int u = queue[head];
        queued[static_cast<std::size_t>(u)] = false;
        for (std::size_t e = 0; e < edges_[static_cast<std::size_t>(u)].size(); ++e) {
          const Edge& ed = edges_[static_cast<std::size_t>(u)][e];
          const auto v = static_cast<std::size_t>(ed.to);
          if (ed.capacity > 0 && dist[static_cast<std::size_t>(u)] + ed.cost < dist[v]) {
            dist[v] = dist[static_cast<std::size_t>(u)] + ed.cost;
            via[v] = {u, e};
            if (!queued[v]) {
              queued[v] = true;
              queue.push_back(ed.to);
            }
          }
        }
      }
      if (via[static_cast<std::size_t>(sink)].first < 0) return total;
      long long push = 1LL << 60;
      for (int v = sink; v != source; v = via[static_cast<std::size_t>(v)].first) {
        const auto [u, e] = via[static_cast<std::size_t>(v)];
        push = std::min(push, edges_[static_cast<std::size_t>(u)][e].capacity);
      }
      for (int v = sink; v != source; v = via[static_cast<std::size_t>(v)].first) {
        const auto [u, e] = via[static_cast<std::size_t>(v)];
        Edge& ed = edges_[static_cast<std::size_t>(u)][e];
        ed.capacity -= push;
        edges_[static_cast<std::size_t>(v)][ed.back].capacity += push;
      }
      total += push;
    }
  }
  long long sent(int from, int to) const {
    long long n = 0;
    for (const Edge& e : edges_[static_cast<std::size_t>(to)])
      if (e.to == from) n += e.capacity;  // the reverse edge holds what went through
    return n;
  }

 private:
  struct Edge {
    int to;
    long long capacity, cost;
    std::size_t back;
  };
  std::vector<std::vector<Edge>> edges_;
};

// Point counts per type. Each type's counts are laid out around its median: the least and the
// greatest once each, the median in the middle (the two middle counts when the records are even),
// the lower half between the least and the median, the upper half between the median and the
// greatest. The free counts of all types are then handed to the map's point-count bins by a
// minimum-cost flow that keeps each half near its own middle, drawn inside their bins, and nudged
// until the outlines hold their total of points.
Decks makeDecks(Rng& rng, const std::map<int, std::vector<int>>& reserved) {
  struct Half {
    int type, lo, hi, free;
    double prefer;  // the point count this half leans to
    std::vector<int> values;
  };
  std::vector<Half> halves;
  std::map<int, std::vector<int>> fixedOf;  // least, greatest, middle and reserved counts
  for (const TypeCount& t : kAreaTypes) {
    const int lowMid = t.medianTwice / 2, highMid = (t.medianTwice + 1) / 2;
    std::vector<int> fixed;
    std::vector<int> rest = reserved.count(t.type) ? reserved.at(t.type) : std::vector<int>{};
    auto pin = [&](int v) {
      const auto it = std::find(rest.begin(), rest.end(), v);
      if (it != rest.end()) rest.erase(it);
      fixed.push_back(v);
    };
    const bool even = t.records % 2 == 0;
    // With an even number of records the least (or the greatest) may itself be a middle count.
    const bool leastIsMiddle = even && t.least == lowMid, greatestIsMiddle = even && t.greatest == highMid;
    pin(t.least);
    pin(t.greatest);
    if (!leastIsMiddle) pin(lowMid);
    if (even && !greatestIsMiddle) pin(highMid);
    const int half = (t.records - (even ? 2 : 1)) / 2;
    int below = half - (leastIsMiddle ? 0 : 1), above = half - (greatestIsMiddle ? 0 : 1);
    for (int v : rest) {
      fixed.push_back(v);
      (v <= lowMid ? below : above) -= 1;
    }
    if (t.least == t.greatest) {  // one count for all
      fixed.assign(static_cast<std::size_t>(t.records), t.least);
      below = above = 0;
    }
    if (below < 0 || above < 0) throw std::logic_error(numbered("point counts of type ", t.type, " cannot be laid out"));
    fixedOf[t.type] = fixed;
    halves.push_back({t.type, t.least, lowMid, below, (t.least + lowMid) / 2.0, {}});
    halves.push_back({t.type, highMid, t.greatest, above, highMid + (t.greatest - highMid) / 6.0, {}});
  }
  // Bin room left after the fixed counts.
  std::vector<long long> room;
  for (const PointBin& b : kPlainBins) room.push_back(b.records);
  auto binOf = [](int v) {
    for (std::size_t i = 0; i < kPlainBins.size(); ++i)
      if (v >= kPlainBins[i].lo && v <= kPlainBins[i].hi) return i;
    throw std::logic_error(numbered("no bin for ", v));
  };
  for (const auto& [type, fixed] : fixedOf)
    for (int v : fixed) --room[binOf(v)];
  for (long long r : room)
    if (r < 0) throw std::logic_error("point-count bins overfilled by fixed counts");
  const int nHalves = static_cast<int>(halves.size()), nBins = static_cast<int>(kPlainBins.size());
  const int source = 0, sink = 1 + nHalves + nBins;
  Flow flow(sink + 1);
  long long wanted = 0;
  for (int h = 0; h < nHalves; ++h) {
    const Half& half = halves[static_cast<std::size_t>(h)];
    flow.add(source, 1 + h, half.free, 0);
    wanted += half.free;
    for (int b = 0; b < nBins; ++b) {
      const PointBin& bin = kPlainBins[static_cast<std::size_t>(b)];
      if (bin.hi < half.lo || bin.lo > half.hi) continue;
      const double mid = (std::max(bin.lo, half.lo) + std::min(bin.hi, half.hi)) / 2.0;
      const double ratio = std::max(mid / half.prefer, half.prefer / mid);
      flow.add(1 + h, 1 + nHalves + b, half.free, std::llround(100 * (ratio - 1)));
    }
  }
  for (int b = 0; b < nBins; ++b) flow.add(1 + nHalves + b, sink, room[static_cast<std::size_t>(b)], 0);
  if (const long long got = flow.run(source, sink); got != wanted) {
    std::string detail;
    for (const Half& h : halves) detail += " " + std::to_string(h.type) + "[" + std::to_string(h.lo) + "," + std::to_string(h.hi) + "]x" + std::to_string(h.free);
    detail += " room";
    for (long long r : room) detail += " " + std::to_string(r);
    throw std::logic_error("point counts cannot fill the bins (" + std::to_string(got) + " of " + std::to_string(wanted) + "):" + detail);
  }
  long long total = 0;
  struct Slot {
    std::size_t half, index;
    int lo, hi;
  };
  std::vector<Slot> movable;
  for (int h = 0; h < nHalves; ++h) {
    Half& half = halves[static_cast<std::size_t>(h)];
    for (int b = 0; b < nBins; ++b) {
      const PointBin& bin = kPlainBins[static_cast<std::size_t>(b)];
      const int lo = std::max(bin.lo, half.lo), hi = std::min(bin.hi, half.hi);
      for (long long n = flow.sent(1 + h, 1 + nHalves + b); n > 0; --n) {
        // Low counts are the common ones inside a bin, as on a real map.
        const double u = rng.unit();
        const int v = lo + static_cast<int>((hi - lo + 1) * u * u);
        if (lo < hi) movable.push_back({static_cast<std::size_t>(h), half.values.size(), lo, hi});
        half.values.push_back(std::min(v, hi));
        total += half.values.back();
      }
    }
  }
  for (const auto& [type, fixed] : fixedOf)
    for (int v : fixed) total += v;
  // Nudge free counts inside their bins and halves until the points add up.
  long long diff = kPlainPoints - total;
  for (std::size_t guard = 0; diff != 0 && guard < 100000000 && !movable.empty(); ++guard) {
    const Slot& s = movable[static_cast<std::size_t>(rng.range(0, static_cast<int>(movable.size()) - 1))];
    int& n = halves[s.half].values[s.index];
    const int step = diff > 0 ? 1 : -1;
    if (n + step < s.lo || n + step > s.hi) continue;
    n += step;
    diff -= step;
  }
  if (diff != 0) throw std::logic_error("plain outline points cannot reach their total");
  Decks decks;
  for (const TypeCount& t : kAreaTypes) {
    std::vector<int> deck;
    const std::vector<int>& fixed = fixedOf[t.type];
    std::vector<int> rest = reserved.count(t.type) ? reserved.at(t.type) : std::vector<int>{};
    // The reserved counts are drawn by their worked examples, not from the deck.
    for (int v : fixed) {
      const auto it = std::find(rest.begin(), rest.end(), v);
      if (it != rest.end()) {
        rest.erase(it);
        continue;
      }
      deck.push_back(v);
    }
    for (const Half& h : halves)
      if (h.type == t.type) deck.insert(deck.end(), h.values.begin(), h.values.end());
    rng.shuffle(deck);
    decks.counts[t.type] = std::move(deck);
  }
  return decks;
}

// Split `total` into `parts` whole numbers between lo and hi, each near the average.
std::vector<int> splitTotal(Rng& rng, int total, int parts, int lo, int hi) {
  std::vector<int> out(static_cast<std::size_t>(parts), lo);
  int left = total - lo * parts;
  if (left < 0 || parts * hi < total) throw std::logic_error(numbered("cannot split ", total));
  while (left > 0) {
    const auto i = static_cast<std::size_t>(rng.range(0, parts - 1));
    if (out[i] >= hi) continue;
    const int add = std::min({left, hi - out[i], 1 + rng.range(0, 3)});
    out[i] += add;
    left -= add;
  }
  return out;
}

}  // namespace
}  // namespace citygen

#include "tools/citygen/model_city.inc"
