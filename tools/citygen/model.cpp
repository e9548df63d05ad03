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
  int median;
  int greatest;
  double fives;  // share of 5-point outlines among the freely chosen counts
};

const std::vector<TypeCount> kAreaTypes = {
    {1, 864, 2, 5, 41, 0.62},    {2, 328, 5, 30, 167, 0.0},  {3, 211, 5, 9, 108, 0.2},
    {4, 429, 3, 5, 38, 0.78},    {5, 1657, 5, 5, 29, 0.88},  {6, 31, 5, 13, 22, 0.1},
    {7, 18, 5, 21, 41, 0.05},    {20, 184, 5, 8, 100, 0.3},  {21, 16, 5, 17, 61, 0.1},
    {22, 38, 5, 9, 143, 0.2},    {23, 117, 5, 5, 9, 0.85},   {29, 91, 5, 5, 29, 0.72},
    {8, 575, 5, 5, 74, 0.78},    {9, 1286, 3, 5, 417, 0.7},  {11, 31, 5, 23, 90, 0.0},
    {12, 1501, 4, 5, 109, 0.72}, {24, 24, 7, 29, 207, 0.0},  {25, 29, 7, 34, 183, 0.0},
    {13, 184, 5, 15, 98, 0.1},   {15, 28, 23, 23, 23, 0.0},  {14, 470, 6, 21, 597, 0.0},
};
constexpr int kPlainPoints = 93912;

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

const TypeCount& typeCount(int type) {
  for (const TypeCount& t : kAreaTypes)
    if (t.type == type) return t;
  throw std::logic_error(numbered("no counts for type ", type));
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

Decks makeDecks(Rng& rng, const std::map<int, std::vector<int>>& reserved, double scale) {
  Decks decks;
  long long total = 0;
  struct Slot {
    int type;
    std::size_t index;
  };
  std::vector<Slot> adjustable;
  for (const TypeCount& t : kAreaTypes) {
    const auto it = reserved.find(t.type);
    const std::vector<int> fixed = it == reserved.end() ? std::vector<int>{} : it->second;
    const int records = std::max(static_cast<int>(fixed.size()), static_cast<int>(std::lround(t.records * scale)));
    const int free = records - static_cast<int>(fixed.size());
    const bool hasLeast = std::count(fixed.begin(), fixed.end(), t.least) > 0;
    const bool hasGreatest = std::count(fixed.begin(), fixed.end(), t.greatest) > 0;
    const int floor = hasLeast ? std::max(t.least, 4) : t.least;
    std::vector<int> deck;
    if (!hasLeast && free > 0) deck.push_back(t.least);
    if (!hasGreatest && static_cast<int>(deck.size()) < free) deck.push_back(t.greatest);
    const std::size_t edges = deck.size();
    while (static_cast<int>(deck.size()) < free) {
      int n;
      if (t.fives > 0 && rng.chance(t.fives)) {
        n = 5;
      } else if (rng.chance(0.5)) {
        n = rng.range(std::max(floor, std::min(t.median, 5)), std::max(t.median, floor));
      } else {
        const double u = rng.unit();
        n = t.median + 1 + static_cast<int>((t.greatest - t.median) * u * u * u * u);
      }
      if (n < 5 && !rng.chance(0.02)) n = 5;
      deck.push_back(std::clamp(n, floor, t.greatest));
    }
    for (int n : fixed) total += n;
    for (std::size_t i = 0; i < deck.size(); ++i) {
      total += deck[i];
      // Only counts above the median move, so that the medians stay where they were drawn.
      if (i >= edges && deck[i] > std::max(t.median, 5) + 1 && t.least != t.greatest) adjustable.push_back({t.type, i});
    }
    decks.counts[t.type] = std::move(deck);
  }
  if (scale == 1.0) {
    long long diff = kPlainPoints - total;
    for (std::size_t guard = 0; diff != 0 && guard < 100000000; ++guard) {
      const Slot s = adjustable[static_cast<std::size_t>(rng.range(0, static_cast<int>(adjustable.size()) - 1))];
      const TypeCount& t = typeCount(s.type);
      int& n = decks.counts[s.type][s.index];
      const int step = diff > 0 ? 1 : -1;
      if (n + step <= std::max(t.median, 5) || n + step >= t.greatest) continue;
      n += step;
      diff -= step;
    }
    if (diff != 0) throw std::logic_error("plain outline points cannot reach their total");
  }
  for (auto& [type, deck] : decks.counts) rng.shuffle(deck);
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
