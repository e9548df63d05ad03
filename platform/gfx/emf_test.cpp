// Metafiles recorded from a painter: a well-formed file for every kind of drawing, and one that
// another program converts with the colours drawn.

#include "platform/gfx/emf.h"
#include "platform/gfx/gui_app_for_tests.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

std::uint32_t u32(const std::string& b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8) |
         (static_cast<std::uint8_t>(b[at + 2]) << 16) | (std::uint32_t{static_cast<std::uint8_t>(b[at + 3])} << 24);
}

std::vector<std::uint32_t> recordTypes(const std::string& b) {
  std::vector<std::uint32_t> types;
  for (std::size_t at = 0; at + 8 <= b.size();) {
    const std::uint32_t size = u32(b, at + 4);
    if (size < 8 || size % 4 || at + size > b.size()) return {};
    types.push_back(u32(b, at));
    at += size;
  }
  return types;
}

}  // namespace

TEST(Emf, EveryKindOfDrawingMakesAWellFormedFile) {
  platform::gfx::ensureGuiApp();
  platform::gfx::EmfDevice emf(400, 300);
  {
    QPainter p(&emf);
    p.setPen(QPen(QColor(0, 0, 255), 3));
    p.setBrush(QColor(255, 0, 0));
    p.drawRect(10, 10, 50, 40);  // a polygon with pen and brush
    QPainterPath ring;
    ring.addEllipse(QPointF(200, 150), 60, 60);
    ring.addEllipse(QPointF(200, 150), 30, 30);
    p.setPen(Qt::NoPen);
    QLinearGradient g(0, 0, 100, 0);
    g.setColorAt(0, QColor(0, 128, 0));
    g.setColorAt(1, Qt::white);
    p.setBrush(g);
    p.drawPath(ring);  // a path with a hole, a gradient brush
    p.setPen(QColor(0, 0, 0));
    p.drawLine(0, 299, 399, 0);  // a polyline
    p.drawLine(-40000, 5, 40000, 5);  // beyond 16-bit coordinates
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(QColor(10, 20, 30));
    p.drawImage(QRect(300, 20, 40, 40), picture);
    p.setFont(QFont("DejaVu Sans", 12));
    p.drawText(QPointF(20, 250), QString::fromUtf16(u"Тальвинск"));
  }
  const std::string b = emf.finish();
  ASSERT_GT(b.size(), 108u);
  EXPECT_EQ(u32(b, 40), 0x464D4520u);
  EXPECT_EQ(u32(b, 48), b.size());
  const auto types = recordTypes(b);
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(u32(b, 52), types.size());
  EXPECT_EQ(types.front(), 1u);
  EXPECT_EQ(types.back(), 14u);
  for (std::uint32_t wanted : {91u, 90u, 7u, 81u, 82u, 84u, 38u, 39u}) {
    EXPECT_NE(std::find(types.begin(), types.end(), wanted), types.end()) << wanted;
  }

  if (std::system("command -v emf2svg-conv >/dev/null 2>&1") != 0) GTEST_SKIP() << "emf2svg-conv is not installed";
  const auto dir = std::filesystem::temp_directory_path() / ("emf_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream out(dir / "a.emf", std::ios::binary);
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
  }
  const std::string command =
      "emf2svg-conv -i '" + (dir / "a.emf").string() + "' -o '" + (dir / "a.svg").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(dir / "a.svg");
  const std::string svg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove_all(dir);
  EXPECT_NE(svg.find("#FF0000"), std::string::npos);
  EXPECT_NE(svg.find("#008000"), std::string::npos);
  EXPECT_NE(svg.find("<image"), std::string::npos);
  EXPECT_NE(svg.find("<text"), std::string::npos);
}
