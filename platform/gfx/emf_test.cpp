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

// Puts four bytes together lowest first, whatever the machine's own byte order: 20 45 4D 46 gives
// 0x464D4520. Each char passes through uint8_t so that bytes from 0x80 up are not sign-extended,
// and the top byte is widened to 32 bits before its shift, which could otherwise reach an int's
// sign bit. The range is not checked: at + 3 must lie inside b.
std::uint32_t u32(const std::string& b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8) |
         (static_cast<std::uint8_t>(b[at + 2]) << 16) | (std::uint32_t{static_cast<std::uint8_t>(b[at + 3])} << 24);
}

// Steps from record to record by the size stated at offset 4 and collects the types at offset 0.
// One bad size gives an empty list, so callers test for empty to learn that the chain is broken.
std::vector<std::uint32_t> recordTypes(const std::string& b) {
  std::vector<std::uint32_t> types;
  for (std::size_t at = 0; at + 8 <= b.size();) {
    const std::uint32_t size = u32(b, at + 4);
    // A size below 8 could not hold type and size, and a size of 0 would keep the loop on the same
    // record forever.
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
    // The inner block destroys the painter, which ends painting before finish() is called.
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
  // An ASSERT, because the reads at offsets 40 to 52 below are unchecked and need a file at least
  // this long.
  ASSERT_GT(b.size(), 108u);
  EXPECT_EQ(u32(b, 40), 0x464D4520u);
  EXPECT_EQ(u32(b, 48), b.size());
  const auto types = recordTypes(b);
  ASSERT_FALSE(types.empty());
  // The count stated in the header has to match the records walked, the first and the last
  // included.
  EXPECT_EQ(u32(b, 52), types.size());
  EXPECT_EQ(types.front(), 1u);
  EXPECT_EQ(types.back(), 14u);
  // Only presence is tested, not order or number; a failure prints the type that was not found.
  for (std::uint32_t wanted : {91u, 90u, 7u, 81u, 82u, 84u, 38u, 39u}) {
    EXPECT_NE(std::find(types.begin(), types.end(), wanted), types.end()) << wanted;
  }

  // The checks on the bytes have run by now, so a machine without the converter skips only the
  // conversion.
  if (std::system("command -v emf2svg-conv >/dev/null 2>&1") != 0) GTEST_SKIP() << "emf2svg-conv is not installed";
  const auto dir = std::filesystem::temp_directory_path() / ("emf_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The block closes the stream, so all bytes are on disk before the converter opens the file.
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
  // The green is the gradient's first stop: 128 is 0x80.
  EXPECT_NE(svg.find("#008000"), std::string::npos);
  EXPECT_NE(svg.find("<image"), std::string::npos);
  EXPECT_NE(svg.find("<text"), std::string::npos);
}

namespace {

// The EMF+ records of the comment records, in order: (type, flags, data).
struct PlusRecord {
  std::uint16_t type, flags;
  // Holds what follows the 12-byte record header, so offsets into it count from the first data
  // byte.
  std::string data;
};
// Walks the plain records as recordTypes() does and, inside each comment record that carries the
// EMF+ signature, walks the records packed there. A bad size at either level gives an empty list.
std::vector<PlusRecord> plusRecords(const std::string& b) {
  std::vector<PlusRecord> out;
  for (std::size_t at = 0; at + 8 <= b.size();) {
    const std::uint32_t type = u32(b, at), size = u32(b, at + 4);
    if (size < 8 || at + size > b.size()) return {};
    // A size of at least 16 is needed before the length at offset 8 and the signature at offset 12
    // can be read as part of this record.
    if (type == 70 && size >= 16 && u32(b, at + 12) == 0x2B464D45) {
      // The stated length counts from offset 12 and so includes the signature: for a comment at 0
      // with length 16, end is 28 and exactly one 12-byte record fits from 16 on.
      const std::size_t end = at + 12 + u32(b, at + 8);
      for (std::size_t p = at + 16; p + 12 <= end;) {
        const std::uint32_t plusSize = u32(b, p + 4);
        if (plusSize < 12 || p + plusSize > end) return {};
        // The first four bytes hold two 16-bit values, type in the low half and flags in the high
        // half: 0x00014001 gives type 0x4001 and flags 1.
        out.push_back({static_cast<std::uint16_t>(u32(b, p) & 0xFFFF), static_cast<std::uint16_t>(u32(b, p) >> 16),
                       b.substr(p + 12, u32(b, p + 8))});
        p += plusSize;
      }
    }
    at += size;
  }
  return out;
}

}  // namespace

// Opacity, gradients and hatches survive as EMF+ records; plain readers still get their colours.
TEST(Emf, DualFileKeepsOpacityGradientsAndHatchesForEmfPlusReaders) {
  platform::gfx::ensureGuiApp();
  platform::gfx::EmfDevice emf(400, 300);
  {
    QPainter p(&emf);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 0, 0, 128));
    p.drawRect(10, 10, 50, 40);  // half transparent red
    QLinearGradient g(100, 0, 200, 0);
    g.setColorAt(0, QColor(0, 128, 0));
    g.setColorAt(0.5, QColor(0, 0, 255));
    g.setColorAt(1, Qt::white);
    p.setBrush(g);
    p.drawRect(100, 10, 100, 40);
    p.setBrush(QBrush(QColor(0, 0, 0), Qt::CrossPattern));
    p.drawRect(10, 100, 50, 50);
    p.setOpacity(0.5);
    p.setPen(QPen(QColor(0, 0, 255), 2, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawLine(0, 299, 399, 0);
    p.setOpacity(1);
    p.setFont(QFont("DejaVu Sans", 12));
    p.drawText(QPointF(20, 250), QStringLiteral("text"));
  }
  const std::string b = emf.finish();
  ASSERT_FALSE(recordTypes(b).empty());
  const std::vector<PlusRecord> plus = plusRecords(b);
  // front() and back() need a non-empty list, and the header and end record are two different
  // records.
  ASSERT_GE(plus.size(), 2u);
  EXPECT_EQ(plus.front().type, 0x4001) << "the EMF+ header comes first";
  EXPECT_EQ(plus.front().flags & 1, 1) << "dual";
  EXPECT_EQ(plus.back().type, 0x4002);
  std::vector<std::uint32_t> solidFills, brushKinds, penColours;
  int getDCs = 0;
  for (const PlusRecord& r : plus) {
    // With the top flag bit set, the data starts with the colour itself; the gradient and hatch
    // fills must not set it, or the list below would hold more than one entry.
    if (r.type == 0x4014 && (r.flags & 0x8000)) solidFills.push_back(u32(r.data, 0));
    // The shift binds before the mask, so this takes bits 8 to 14 of the flags, the kind of
    // object, and drops bit 15.
    if (r.type == 0x4008 && (r.flags >> 8 & 0x7F) == 1) brushKinds.push_back(u32(r.data, 4));
    // The colour is read from the end of the data, which spares working out the length of the
    // pen's fields before it.
    if (r.type == 0x4008 && (r.flags >> 8 & 0x7F) == 2) penColours.push_back(u32(r.data, r.data.size() - 4));
    getDCs += r.type == 0x4004;
  }
  // Alpha is the top byte: the brush's 128 gives 0x80 over FF0000.
  EXPECT_EQ(solidFills, std::vector<std::uint32_t>{0x80FF0000});
  EXPECT_EQ(brushKinds, (std::vector<std::uint32_t>{4, 1})) << "a linear gradient, then a hatch";
  // Here the pen's colour is opaque and the alpha comes from setOpacity(0.5): half of 255,
  // rounded, is 128 or 0x80.
  EXPECT_EQ(penColours, std::vector<std::uint32_t>{0x800000FF}) << "the painter's opacity is kept";
  EXPECT_EQ(getDCs, 1) << "the text's plain records are drawn by EMF+ readers too";

  if (std::system("command -v emf2svg-conv >/dev/null 2>&1") != 0) GTEST_SKIP() << "emf2svg-conv is not installed";
  // The process id is the same for both tests in one run, so the prefix keeps their directories
  // apart.
  const auto dir = std::filesystem::temp_directory_path() / ("emf_plus_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream out(dir / "a.emf", std::ios::binary);
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
  }
  // The converter's record dump reads the EMF+ records on its own.
  const std::string command = "emf2svg-conv -p -v -i '" + (dir / "a.emf").string() + "' -o '" +
                              (dir / "a.svg").string() + "' >'" + (dir / "dump.txt").string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream dumpIn(dir / "dump.txt");
  const std::string dump{std::istreambuf_iterator<char>(dumpIn), std::istreambuf_iterator<char>()};
  std::ifstream svgIn(dir / "a.svg");
  const std::string svg{std::istreambuf_iterator<char>(svgIn), std::istreambuf_iterator<char>()};
  std::filesystem::remove_all(dir);
  EXPECT_NE(dump.find("IsDual:Y"), std::string::npos);
  // The dump prints alpha last, so this is the same colour as 0x80FF0000 above.
  EXPECT_NE(dump.find("RGBA{FF,00,00,80}"), std::string::npos) << "the half transparent fill";
  EXPECT_NE(dump.find("U_PMR_FillPath"), std::string::npos);
  EXPECT_NE(dump.find("U_PMR_DrawPath"), std::string::npos);
  EXPECT_NE(dump.find("U_PMR_EndOfFile"), std::string::npos);
  // The plain records stand in: the gradient's first colour, the hatch.
  EXPECT_NE(svg.find("#FF0000"), std::string::npos);
  EXPECT_NE(svg.find("#008000"), std::string::npos);
}
