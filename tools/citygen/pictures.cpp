/*
 * Draws photos and logotypes from nothing but an id, a name and a size. seedOf hashes the id into
 * the seed of an Rng, and the drawing code takes its choices from that stream while painting into
 * a Bitmap from back to front. The sequence of draws is therefore part of the picture: a draw
 * added or moved shifts the choices that come after it. Photo lengths are given for a picture 640
 * wide and scaled, while logotypes use plain pixels.
 */
#include "tools/citygen/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tools/citygen/rng.h"

namespace citygen {

namespace {

std::uint64_t seedOf(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  // The cast matters for bytes of 0x80 and above: where char is signed they would otherwise widen
  // to negative values and change the hash.
  for (char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// Factors above 1 lighten and may pass the byte range, so the result is clamped: 240 at 1.15 gives
// 276 and is stored as 255.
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
  // The horizon falls between 62 and 68 percent of the height, so at 400 pixels it lies from 248
  // to 272.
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
  // The cap keeps tall houses in the picture. Nine floors take 230 units plus 16, or 246 in all;
  // with the horizon at 248 or lower on the picture and the base 6 units below it, the facade
  // still starts about 8 units from the top.
  const double floorH = std::min(44.0, 230.0 / floors) * s;
  const int bx0 = static_cast<int>(rng.real(60, 180) * s), bx1 = width - static_cast<int>(rng.real(60, 180) * s);
  const int by1 = horizon + static_cast<int>(6 * s), by0 = by1 - static_cast<int>(floors * floorH + 16 * s);
  r.fillRect(bx0, by0, bx1, by1, facade);
  r.fillRect(bx1, by0 + static_cast<int>(8 * s), bx1 + static_cast<int>(26 * s), by1, shade(facade, 0.78));  // side wall
  r.fillTriangle(bx1, by0, bx1 + 26 * s, by0 + 8 * s, bx1, by0 + 8 * s, shade(facade, 0.78));
  r.fillRect(bx0 - static_cast<int>(6 * s), by0 - static_cast<int>(6 * s), bx1 + static_cast<int>(6 * s), by0, {96, 86, 82});
  const Rgb glass = {static_cast<std::uint8_t>(rng.range(70, 110)), static_cast<std::uint8_t>(rng.range(110, 140)), 170};
  // About one column per 46 units of facade, and at least two. The division truncates, so colW
  // then spreads the columns over the full width.
  const int columns = std::max(2, static_cast<int>((bx1 - bx0) / (46 * s)));
  const double colW = static_cast<double>(bx1 - bx0) / columns;
  for (int f = 0; f < floors; ++f)
    for (int c = 0; c < columns; ++c) {
      const double wx = bx0 + c * colW + colW * 0.25, wy = by0 + 12 * s + f * floorH + floorH * 0.22;
      const Rgb pane = rng.chance(0.15) ? Rgb{236, 222, 150} : glass;
      // The white rectangle is one unit larger on each side and goes first; the pane painted over
      // it leaves the rim as a frame.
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

// The remainder runs from 0 to 140, which gives widths of 120 to 260.
int logoWidth(std::string_view cardId) { return 120 + static_cast<int>(seedOf(cardId) % 141); }

Bitmap drawLogo(std::string_view cardId, std::string_view latinName, int width) {
  Rng rng(seedOf(cardId));
  const Rgb brand = kBrands[rng.range(0, 7)];
  Bitmap r(width, 60);
  const int form = rng.range(0, 2);
  if (form == 0) r.fillEllipse(30, 30, 24, 24, brand);
  if (form == 1) r.fillRect(8, 8, 52, 52, brand);
  if (form == 2) {
    // Two triangles sharing the upright edge from (30, 4) to (30, 56) make a diamond.
    r.fillTriangle(30, 4, 56, 30, 30, 56, brand);
    r.fillTriangle(30, 4, 4, 30, 30, 56, brand);
  }
  r.fillEllipse(30, 30, 10, 10, {255, 255, 255});
  r.fillEllipse(30, 30, 5, 5, shade(brand, 0.7));
  // The name, as large as the space beside the emblem allows.
  std::string name(latinName.substr(0, 12));
  // The text starts at 62, so this leaves 4 pixels free on the right. Shrinking the letters is
  // tried first, and letters are cut off the end only when scale 1 is still too wide.
  const int room = width - 66;
  int scale = 3;
  while (scale > 1 && Bitmap::textWidth(name, scale) > room) --scale;
  while (Bitmap::textWidth(name, scale) > room && !name.empty()) name.pop_back();
  // The halves are integer divisions: at scale 3 the letters span 20 to 41 and the bar below them
  // 44 to 46.
  r.text(62, 30 - 7 * scale / 2, name, scale, shade(brand, 0.8));
  r.fillRect(62, 30 + 7 * scale / 2 + 4, 62 + Bitmap::textWidth(name, scale), 30 + 7 * scale / 2 + 6, brand);
  return r;
}

}  // namespace citygen
