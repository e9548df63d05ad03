#include "tools/citygen/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tools/citygen/rng.h"

namespace citygen {

namespace {

std::uint64_t seedOf(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

Rgb shade(Rgb c, double k) {
  const auto f = [k](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v * k), 0L, 255L)); };
  return {f(c.r), f(c.g), f(c.b)};
}

constexpr Rgb kFacades[] = {{232, 220, 196}, {214, 178, 150}, {190, 198, 210}, {236, 214, 160},
                            {205, 160, 140}, {222, 226, 218}, {180, 190, 170}, {240, 200, 180}};
constexpr Rgb kBrands[] = {{200, 40, 50},  {30, 90, 170},  {20, 140, 80}, {230, 140, 20},
                           {120, 60, 150}, {0, 130, 150},  {90, 90, 90},  {180, 30, 110}};

void tree(Bitmap& r, double x, double ground, double size, Rng& rng) {
  r.fillRect(static_cast<int>(x - size * 0.08), static_cast<int>(ground - size * 0.5), static_cast<int>(x + size * 0.08),
             static_cast<int>(ground), {110, 80, 50});
  const Rgb leaves = {static_cast<std::uint8_t>(rng.range(40, 80)), static_cast<std::uint8_t>(rng.range(110, 150)),
                      static_cast<std::uint8_t>(rng.range(40, 70))};
  r.fillEllipse(x, ground - size * 0.75, size * 0.4, size * 0.45, leaves);
  r.fillEllipse(x - size * 0.15, ground - size * 0.85, size * 0.22, size * 0.25, shade(leaves, 1.15));
}

}  // namespace

Bitmap drawPhoto(std::string_view photoId, int width, int height) {
  Rng rng(seedOf(photoId));
  const double s = width / 640.0;  // drawing units are those of the large photo
  Bitmap r(width, height);
  const int horizon = static_cast<int>(height * (0.62 + rng.real(0.0, 0.06)));
  r.verticalGradient(0, horizon, {92, 142, 210}, {196, 220, 240});
  for (int i = rng.range(1, 3); i > 0; --i) {  // clouds
    const double cx = rng.real(0, width), cy = rng.real(20, 90) * s;
    for (int k = 0; k < 4; ++k) r.fillEllipse(cx + (k - 1.5) * 28 * s, cy + (k % 2) * 8 * s, 34 * s, 18 * s, {246, 248, 252});
  }
  // Pavement and road.
  r.verticalGradient(horizon, height, {176, 176, 172}, {132, 132, 128});
  r.fillRect(0, horizon + static_cast<int>(62 * s), width, horizon + static_cast<int>(66 * s), {236, 236, 230});
  // The building: a facade with rows of windows, a door and a roof edge.
  const Rgb facade = kFacades[rng.range(0, 7)];
  const int floors = rng.range(2, 9);
  const double floorH = std::min(44.0, 230.0 / floors) * s;
  const int bx0 = static_cast<int>(rng.real(60, 180) * s), bx1 = width - static_cast<int>(rng.real(60, 180) * s);
  const int by1 = horizon + static_cast<int>(6 * s), by0 = by1 - static_cast<int>(floors * floorH + 16 * s);
  r.fillRect(bx0, by0, bx1, by1, facade);
  r.fillRect(bx1, by0 + static_cast<int>(8 * s), bx1 + static_cast<int>(26 * s), by1, shade(facade, 0.78));  // side wall
  r.fillTriangle(bx1, by0, bx1 + 26 * s, by0 + 8 * s, bx1, by0 + 8 * s, shade(facade, 0.78));
  r.fillRect(bx0 - static_cast<int>(6 * s), by0 - static_cast<int>(6 * s), bx1 + static_cast<int>(6 * s), by0, {96, 86, 82});
  const Rgb glass = {static_cast<std::uint8_t>(rng.range(70, 110)), static_cast<std::uint8_t>(rng.range(110, 140)), 170};
  const int columns = std::max(2, static_cast<int>((bx1 - bx0) / (46 * s)));
  const double colW = static_cast<double>(bx1 - bx0) / columns;
  for (int f = 0; f < floors; ++f)
    for (int c = 0; c < columns; ++c) {
      const double wx = bx0 + c * colW + colW * 0.25, wy = by0 + 12 * s + f * floorH + floorH * 0.22;
      const Rgb pane = rng.chance(0.15) ? Rgb{236, 222, 150} : glass;
      r.fillRect(static_cast<int>(wx - s), static_cast<int>(wy - s), static_cast<int>(wx + colW * 0.5 + s),
                 static_cast<int>(wy + floorH * 0.56 + s), {250, 250, 250});
      r.fillRect(static_cast<int>(wx), static_cast<int>(wy), static_cast<int>(wx + colW * 0.5),
                 static_cast<int>(wy + floorH * 0.56), pane);
    }
  const int door = (bx0 + bx1) / 2;
  r.fillRect(door - static_cast<int>(14 * s), by1 - static_cast<int>(34 * s), door + static_cast<int>(14 * s), by1, {110, 78, 52});
  r.fillRect(door - static_cast<int>(24 * s), by1 - static_cast<int>(44 * s), door + static_cast<int>(24 * s),
             by1 - static_cast<int>(36 * s), kBrands[rng.range(0, 7)]);
  // Trees in front.
  for (int i = rng.range(1, 4); i > 0; --i) tree(r, rng.real(0, width), horizon + rng.real(20, 50) * s, rng.real(70, 140) * s, rng);
  return r;
}

int logoWidth(std::string_view cardId) { return 120 + static_cast<int>(seedOf(cardId) % 141); }

Bitmap drawLogo(std::string_view cardId, std::string_view latinName, int width) {
  Rng rng(seedOf(cardId));
  const Rgb brand = kBrands[rng.range(0, 7)];
  Bitmap r(width, 60);
  const int form = rng.range(0, 2);
  if (form == 0) r.fillEllipse(30, 30, 24, 24, brand);
  if (form == 1) r.fillRect(8, 8, 52, 52, brand);
  if (form == 2) {
    r.fillTriangle(30, 4, 56, 30, 30, 56, brand);
    r.fillTriangle(30, 4, 4, 30, 30, 56, brand);
  }
  r.fillEllipse(30, 30, 10, 10, {255, 255, 255});
  r.fillEllipse(30, 30, 5, 5, shade(brand, 0.7));
  // The name, as large as the space beside the emblem allows.
  std::string name(latinName.substr(0, 12));
  const int room = width - 66;
  int scale = 3;
  while (scale > 1 && Bitmap::textWidth(name, scale) > room) --scale;
  while (Bitmap::textWidth(name, scale) > room && !name.empty()) name.pop_back();
  r.text(62, 30 - 7 * scale / 2, name, scale, shade(brand, 0.8));
  r.fillRect(62, 30 + 7 * scale / 2 + 4, 62 + Bitmap::textWidth(name, scale), 30 + 7 * scale / 2 + 6, brand);
  return r;
}

Bitmap drawStela() {
  Bitmap r(48, 52, {255, 255, 255});
  r.clearAlpha();
  r.fillRect(4, 44, 44, 52, {120, 120, 120});
  r.fillRect(14, 4, 34, 44, {190, 60, 50});
  r.fillRect(16, 6, 32, 42, {220, 90, 70});
  r.text(16, 12, "T", 2, {255, 255, 255});
  r.fillTriangle(14, 4, 24, 0, 34, 4, {190, 60, 50});
  return r;
}

Bitmap drawTowerSign() {
  Bitmap r(76, 111, {255, 255, 255});
  r.clearAlpha();
  r.fillRect(8, 70, 68, 104, {30, 90, 170});
  r.fillRect(10, 72, 66, 102, {255, 255, 255});
  r.text(14, 80, "TV 35", 2, {30, 90, 170});
  r.line(38, 4, 24, 68, 3, {200, 40, 40});
  r.line(38, 4, 52, 68, 3, {200, 40, 40});
  for (int y = 16; y < 68; y += 12) r.line(38 - (y - 4) * 14 / 64.0, y, 38 + (y - 4) * 14 / 64.0, y, 2, {230, 230, 230});
  r.fillEllipse(38, 6, 4, 4, {255, 80, 40});
  r.fillRect(36, 104, 40, 111, {90, 90, 90});
  return r;
}

Bitmap drawWeatherIcon(std::string_view name) {
  // The tile's picture box is 128 × 160: the icon covers it whole, so no report leaves a strip of
  // the city picture showing under it.
  Bitmap r(128, 160, {0, 0, 0});
  r.clearAlpha();
  const auto has = [&](std::string_view part) { return name.find(part) != std::string_view::npos; };
  const char last = name.empty() ? '0' : name.back();
  const int level = last >= '1' && last <= '3' ? last - '0' : 2;
  const Rgb sun = {250, 200, 40};
  const Rgb cloud = has("tstorm") || has("rain") || has("snow") || has("sgrains") || name == "cloudyoc" ? Rgb{150, 156, 168}
                                                                                                       : Rgb{236, 240, 246};
  if (name == "clear" || (has("cloudy") && name != "cloudyoc")) {
    for (int i = 0; i < 12; ++i) {
      const double a = i * 3.14159265358979 / 6;
      r.line(48 + std::cos(a) * 26, 44 + std::sin(a) * 26, 48 + std::cos(a) * 38, 44 + std::sin(a) * 38, 4, sun);
    }
    r.fillEllipse(48, 44, 22, 22, sun);
  }
  const bool clouded = name != "clear" && name != "fog" && name != "mist";
  if (clouded) {
    const int puffs = has("cloudy") && name != "cloudyoc" ? level : 3;
    r.fillEllipse(70, 70, 30, 20, cloud);
    if (puffs >= 2) r.fillEllipse(50, 76, 24, 16, cloud);
    if (puffs >= 3) r.fillEllipse(92, 78, 22, 14, cloud);
    r.fillRect(36, 78, 110, 92, cloud);
  }
  if (name == "fog" || name == "mist")
    for (int i = 0; i < (name == "fog" ? 5 : 3); ++i) r.fillRect(18 + (i % 2) * 10, 40 + i * 14, 110 - (i % 2) * 10, 46 + i * 14, {190, 196, 204});
  const int drops = level * 2 + 1;
  for (int i = 0; i < drops; ++i) {
    const double x = 42 + i * 60.0 / drops;
    if (has("rain") || has("tstorm")) r.line(x, 100, x - 5, 114, 3, {50, 110, 220});
    if (has("snow") || name == "rainsnow") r.fillEllipse(x + 4, 110, 3.5, 3.5, {250, 250, 255});
    if (name == "sgrains") r.fillRect(static_cast<int>(x), 104 + (i % 2) * 6, static_cast<int>(x) + 3, 107 + (i % 2) * 6, {220, 230, 250});
  }
  if (has("tstorm")) {
    r.fillTriangle(68, 88, 56, 110, 66, 108, {250, 210, 30});
    r.fillTriangle(66, 104, 74, 104, 60, 126, {250, 210, 30});
  }
  return r;
}

Bitmap drawCityPicture() {
  Bitmap r(128, 160, {218, 234, 232});
  r.verticalGradient(0, 104, {150, 190, 226}, {222, 236, 246});
  // The river, the embankment and the skyline with the television tower.
  r.fillRect(0, 128, 128, 160, {70, 120, 170});
  r.fillRect(0, 122, 128, 128, {150, 150, 140});
  const int tops[] = {96, 84, 102, 74, 92, 80, 100, 88};
  for (int i = 0; i < 8; ++i) {
    const int x = i * 16;
    const Rgb wall = i % 2 ? Rgb{120, 128, 140} : Rgb{150, 156, 166};
    r.fillRect(x, tops[i], x + 15, 122, wall);
    for (int y = tops[i] + 4; y < 118; y += 7)
      for (int w = x + 3; w < x + 13; w += 5) r.fillRect(w, y, w + 2, y + 3, {250, 228, 150});
  }
  r.line(96, 24, 90, 80, 2, {200, 60, 50});
  r.line(96, 24, 102, 80, 2, {200, 60, 50});
  r.fillEllipse(96, 40, 5, 4, {230, 230, 230});
  r.fillEllipse(96, 22, 2, 2, {250, 90, 40});
  r.fillEllipse(30, 30, 12, 12, {250, 220, 90});
  return r;
}

Bitmap drawPlaceholder(std::string_view name, int width, int height) {
  // A state picture (stem and "0", "1" or "3") shares its stem's colour: pressed is darker,
  // disabled grey.
  const bool stated = name.size() > 1 && (name.back() == '0' || name.back() == '1' || name.back() == '3') &&
                      !(name[name.size() - 2] >= '0' && name[name.size() - 2] <= '9');
  const std::string_view stem = stated ? name.substr(0, name.size() - 1) : name;
  const char state = stated ? name.back() : '0';
  Rng rng(seedOf(stem));
  Rgb face = kBrands[rng.range(0, 7)];
  face = {static_cast<std::uint8_t>(face.r / 2 + 110), static_cast<std::uint8_t>(face.g / 2 + 110),
          static_cast<std::uint8_t>(face.b / 2 + 110)};
  if (state == '1') face = shade(face, 0.8);
  if (state == '3') face = {200, 200, 200};
  Bitmap r(width, height, face);
  const Rgb edge = shade(face, 0.7);
  r.fillRect(0, 0, width, 1, edge);
  r.fillRect(0, height - 1, width, height, edge);
  r.fillRect(0, 0, 1, height, edge);
  r.fillRect(width - 1, 0, width, height, edge);
  // What the picture is for: the stem without the family prefix, as much as fits.
  std::string_view word = stem;
  for (std::string_view prefix : {"ORGRR", "ORG", "MAP", "PHT", "CBR", "LOGO"})
    if (word.size() > prefix.size() && word.substr(0, prefix.size()) == prefix) {
      word.remove_prefix(prefix.size());
      break;
    }
  std::string label;
  for (char c : word)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) label += c;
  int scale = height >= 30 && width >= 60 ? 2 : 1;
  while (scale > 1 && Bitmap::textWidth(label, scale) > width - 4) --scale;
  while (!label.empty() && (Bitmap::textWidth(label, scale) > width - 4 || 7 * scale > height - 2)) label.pop_back();
  r.text((width - Bitmap::textWidth(label, scale)) / 2, (height - 7 * scale) / 2, label, scale, shade(face, 0.45));
  return r;
}

}  // namespace citygen
