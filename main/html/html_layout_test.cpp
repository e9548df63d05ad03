#include "main/html/html_renderer.h"
#include "platform/gfx/surface_fixed.h"

#include <gtest/gtest.h>

TEST(HtmlLayout, Builds) {
  html::HtmlRenderer r;
  r.load("a <b>bold</b> word");
  platform::gfx::FixedSurface s(400, 100);
  r.layout(s, 400);
  for (auto& p : s.prints()) printf("'%s' %g %g\n", p.text.c_str(), p.x, p.y);
}
