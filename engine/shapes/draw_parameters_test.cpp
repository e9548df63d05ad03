/*
 * Checks the style record byte by byte, its reading of older and damaged records, the pens and
 * fonts made from it, and the loading of textures. A global environment first creates a temporary
 * folder, a private settings file and the Qt application, which the tests then share. Most record
 * tests write a style to an archive, alter single bytes and read the result into a fresh object.
 * The texture test also works through the engine's settings and log, so its steps build on one
 * another and their order matters.
 */
#include "engine/shapes/draw_parameters.h"

#include "engine/document/application.h"
#include "engine/document/utilities.h"
#include "platform/settings/store.h"
#include "platform/sys/archive.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using platform::sys::Archive;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A private settings file and a temporary folder for the whole test program.
class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folder.
    dir = fs::temp_directory_path() / ("draw_parameters_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Set before the tests touch the engine, so that the aliases and limits they write land in the
    // temporary folder.
    setenv("QELVAR_SETTINGS_FILE", (dir / "settings.ini").c_str(), 1);
    // QGuiApplication keeps references to argc and argv, so they must outlive this function; hence
    // the statics.
    static int argc = 1;
    static char name[] = "draw_parameters_test";
    static char* argv[] = {name, nullptr};
    app_ = new QGuiApplication(argc, argv);
  }
  void TearDown() override {
    delete app_;
    fs::remove_all(dir);
  }
  // Static so that writePng and the tests can reach the folder without the instance, which belongs
  // to the test framework.
  static inline fs::path dir;

 private:
  QGuiApplication* app_ = nullptr;
};
// The initialiser registers the environment before main starts. The framework takes ownership and
// deletes it, so nothing here may.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Environment);

platform::settings::RegKey engineKey(std::string_view sub) {
  return platform::settings::RegKey(platform::settings::Store::user(), platform::settings::Hive::CurrentUser,
                                    std::string(VTXGlobalNS::kEngineKey) + "\\" + std::string(sub));
}

// No range check: `from` + `n` must not exceed the size of `b`.
Bytes slice(const Bytes& b, std::size_t from, std::size_t n) { return Bytes(b.begin() + from, b.begin() + from + n); }

CVTXLogs& engineLog() { return GetCOMApplication().GetAllLogs(); }
std::string lastLogLine() {
  auto& logs = engineLog();
  // An empty log gives an empty string; without the test the index would wrap below zero.
  return logs.GetCount() ? logs.GetAt(logs.GetCount() - 1).GetMsg() : std::string();
}

std::string writePng(const std::string& name, int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::red);
  const fs::path p = Environment::dir / name;
  // `name` may contain a subfolder, as in "maps/tex.png", and saving does not create it.
  fs::create_directories(p.parent_path());
  EXPECT_TRUE(img.save(QString::fromStdString(p.string()), "PNG"));
  return p.string();
}

}  // namespace

TEST(DrawParametersRecord, DefaultRecordBytes) {
  CVTXDrawParameters p;
  // A value other than 1, so that the version check below proves Write replaces it.
  p.SetVersion(7);
  Archive out;
  p.Write(out);
  const Bytes& b = out.bytes();
  // 240 bytes of block plus one byte for the empty texture path.
  ASSERT_EQ(b.size(), 241u);
  EXPECT_EQ(slice(b, 0, 8), Bytes(8, 0));  // pointer slots
  // Opaque black is 0xFF000000 in memory, and its flipped opacity makes it four zero bytes in the
  // file.
  EXPECT_EQ(slice(b, 8, 4), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(slice(b, 12, 4), (Bytes{0, 0, 0, 0}));
  // Opaque white, 0xFFFFFFFF, is stored as 0x00FFFFFF with the low byte first.
  EXPECT_EQ(slice(b, 16, 4), (Bytes{0xFF, 0xFF, 0xFF, 0x00}));
  EXPECT_EQ(slice(b, 24, 8), (Bytes{0, 0, 0, 0, 0, 0, 0xE0, 0x3F}));  // 0.5
  EXPECT_EQ(slice(b, 32, 4), (Bytes{0x00, 0x02, 0x00, 0x00}));
  EXPECT_EQ(slice(b, 48, 4), (Bytes{0xEC, 0xFF, 0xFF, 0xFF}));  // height -20
  EXPECT_EQ(slice(b, 76, 6), (Bytes{'A', 'r', 'i', 'a', 'l', 0}));
  EXPECT_EQ(b[112], 1);
  EXPECT_EQ(b[172], 1);  // version written is always 1
  EXPECT_EQ(p.GetVersion(), 1);
  EXPECT_EQ(b[240], 0);  // empty texture path

  Archive in(b);
  CVTXDrawParameters back;
  // Differs from the default, so the 0.5 found after reading must come from the record.
  back.SetPenWidth(9);
  back.Read(in);
  ASSERT_FALSE(in.failed());
  EXPECT_EQ(back.GetContourAlpha(), 255);
  EXPECT_EQ(back.GetGroundColor(), 0xFFFFFFu);
  EXPECT_EQ(back.GetPenWidth(), 0.5);
  EXPECT_EQ(back.GetFaceName(), "Arial");
  EXPECT_TRUE(back.IsNullBrush());
  EXPECT_EQ(back.GetTexture(), "");
  EXPECT_TRUE(back.GetImage().isNull());
}

TEST(DrawParametersRecord, OpacityVersionsAndFaceNames) {
  CVTXDrawParameters p;
  p.SetContourColor(0x123456);
  p.SetContourAlpha(0x80);
  // Unlike the contour colour, so the version 0 case below can tell which of the two was read.
  p.SetGroundColor(0x0000FF);
  p.GetLF().lfWeight = 700;
  Archive out;
  p.Write(out);
  Bytes b = out.bytes();
  EXPECT_EQ(slice(b, 8, 4), (Bytes{0x56, 0x34, 0x12, 0x7F}));  // 255 − 0x80 stored

  struct Case { const char* what; std::size_t at; Bytes bytes; };
  // A writer that stored 0xFF high bytes: opacity 0 after reading.
  Bytes ff = b;
  // The high bytes of the contour at 8, the object at 12 and the ground at 16.
  ff[11] = ff[15] = ff[19] = 0xFF;
  Archive in(ff);
  CVTXDrawParameters q;
  q.Read(in);
  EXPECT_EQ(q.GetContourAlpha(), 0);
  EXPECT_EQ(q.GetObjectAlpha(), 0);
  EXPECT_EQ(q.GetContourColor(), 0x123456u);
  EXPECT_EQ(q.GetLOGFONT().lfWeight, 700);

  // Version 0: the ground colour is the contour colour.
  Bytes v0 = b;
  // The low byte of the version; the other three are zero already, so the number becomes 0.
  v0[172] = 0;
  Archive in0(v0);
  CVTXDrawParameters r;
  r.Read(in0);
  EXPECT_EQ(r.GetGroundColor(), 0x123456u);
  // The contour's stored 0x7F has been flipped exactly once on its way to the ground colour.
  EXPECT_EQ(r.GetGroundAlpha(), 0x80);

  // A face name filling all 32 bytes has no terminator.
  Bytes full = b;
  // Fills bytes 76 to 107 and stops just before the null pen flag at 108.
  for (int i = 0; i < 32; ++i) full[76 + i] = 'a' + i % 26;
  Archive inf(full);
  CVTXDrawParameters s;
  s.Read(inf);
  EXPECT_EQ(s.GetFaceName().size(), 32u);
  EXPECT_EQ(s.GetPenStyle(), 0x200u);

  // A truncated record fails the archive and crashes nothing.
  Archive cut(slice(b, 0, 100));
  CVTXDrawParameters t;
  t.Read(cut);
  EXPECT_EQ(cut.error().kind, platform::sys::ArchiveErrorKind::EndOfFile);
}

TEST(DrawParametersTools, PensAndFonts) {
  ViewTransform view;
  // 96 dots per inch is about 3779.5 pixels per metre, so 0.0254 m comes to 96 pixels.
  view.pxPerMetreX = view.pxPerMetreY = ViewTransform::PixelsPerMetre(96);
  CVTXDrawParameters p;
  p.SetContourColor(0x0000FF);  // red
  p.SetPenWidth(0.0254);        // 96 px
  auto pen = VTXGlobalNS::CreateShapePen(p, view);
  ASSERT_TRUE(pen);
  EXPECT_EQ(pen->width, 96);
  EXPECT_EQ(pen->brush.color, 0xFFFF0000u);
  EXPECT_EQ(pen->cap, platform::gfx::LineCap::Flat);

  struct Case { double width; std::uint32_t style; double pixels; };
  // Dashes force 1 pixel even at a width of 96, with or without cap bits. 1e-6 m is about 0.004
  // pixels and rounds to 0, which is raised to 1, as are NaN and negative widths.
  const Case cases[] = {
      {0.0254, psDash, 1}, {0.0254, psDot | 0x100, 1}, {0.0, psSolid, 1}, {1e-6, psSolid, 1},
      {std::nan(""), psSolid, 1}, {-1, psSolid, 1},
  };
  for (const auto& c : cases) {
    p.SetPenWidth(c.width);
    p.SetPenStyle(c.style);
    EXPECT_EQ(VTXGlobalNS::CreateShapePen(p, view)->width, c.pixels) << c.width << " " << c.style;
  }
  // Dash, cap and join share one word, and each must be read without disturbing the others.
  p.SetPenStyle(psSolid | kPenJoinMiter | kPenEndCapSquare);
  EXPECT_EQ(VTXGlobalNS::CreateShapePenPixels(p, 3)->join, platform::gfx::LineJoin::Miter);
  EXPECT_EQ(VTXGlobalNS::CreateShapePenPixels(p, 3)->cap, platform::gfx::LineCap::Square);
  p.SetNullPen(true);
  EXPECT_FALSE(VTXGlobalNS::CreateShapePen(p, view));

  CVTXDrawParameters f;
  EXPECT_EQ(VTXGlobalNS::CreateShapeFont(f, nullptr, view, 0).height, -1);  // size 0
  f.SetFontSize(0.0254);
  const auto font = VTXGlobalNS::CreateShapeFont(f, nullptr, view, 3.141592653589793 / 2);
  EXPECT_EQ(font.height, -96);
  EXPECT_EQ(font.escapement, 900);
  EXPECT_EQ(font.face, "Arial");
  // Scale 0.5 halves the 96 pixels to 48, and the two quarter turns add up to 1800 tenths of a
  // degree.
  TRANSINFO t{0, 0, 0.5, 3.141592653589793 / 2, 0, nullptr};
  const auto placed = VTXGlobalNS::CreateShapeFont(f, &t, view, 3.141592653589793 / 2);
  EXPECT_EQ(placed.height, -48);
  EXPECT_EQ(placed.escapement, 1800);
  // The size converts to 999.9 pixels, so -999 shows that the printer font truncates.
  EXPECT_EQ(VTXGlobalNS::CreateShapeFontForPrinter(f, nullptr, 1000 / 0.0254 * 0.9999, 0).height, -999);
  f.SetFontSize(std::nan(""));
  EXPECT_EQ(VTXGlobalNS::CreateShapeFont(f, nullptr, view, 0).height, -1);
}

TEST(DrawParametersTexture, AliasesRelativePathsFailuresAndLimits) {
  const std::string png = writePng("maps/tex.png", 4, 4);
  // Later steps depend on the settings being writable, so a failure stops the test here.
  ASSERT_EQ(engineKey("Aliases").writeNumber("Count", 1), platform::settings::Status::Ok);
  engineKey("Aliases").writeText("Alias Name 0", "Maps");
  engineKey("Aliases").writeText("Alias Path 0", (Environment::dir / "maps").string());

  CVTXDrawParameters p;
  // Differs in case from the stored name "Maps" and uses a backslash; both must still lead to the
  // file.
  p.SetTexture("@maps\\tex.png", true);
  EXPECT_EQ(p.GetTexture(), "@maps\\tex.png");  // the alias stays in the record
  EXPECT_EQ(p.GetImage().width(), 4);

  // Through a file: the relative path resolves against the archive's folder.
  CVTXDrawParameters rel;
  // Must come before SetTexture, which resolves the path at once.
  rel.SetBaseFolder((Environment::dir / "maps").string());
  rel.SetTexture("tex.png", true);
  ASSERT_FALSE(rel.GetImage().isNull());
  Archive out;
  rel.Write(out);
  Archive in(out.bytes());
  // The folder is not part of the record; Read takes it from the archive.
  in.setBaseFolder((Environment::dir / "maps").string());
  CVTXDrawParameters back;
  back.Read(in);
  EXPECT_EQ(back.GetTexture(), "tex.png");
  EXPECT_FALSE(back.GetImage().isNull());

  p.SetTexture("@nowhere\\tex.png", true);
  EXPECT_TRUE(p.GetImage().isNull());
  EXPECT_EQ(lastLogLine(), "Bad alias @nowhere\\tex.png.");
  EXPECT_EQ(engineLog().GetAt(engineLog().GetCount() - 1).GetSrc(), "VTX");

  // The file exists but does not decode, which leads to the read error and not to the alias error.
  const std::string junk = (Environment::dir / "junk.png").string();
  { std::FILE* f = std::fopen(junk.c_str(), "wb"); std::fputs("not a picture", f); std::fclose(f); }
  const std::size_t before = engineLog().GetCount();
  p.SetTexture(junk, false);  // without logging
  EXPECT_EQ(engineLog().GetCount(), before);
  p.SetTexture(junk, true);
  EXPECT_EQ(lastLogLine(), "Error reading data from file " + junk + ".");

  // A copy loads its own picture; a file gone since gives a copy without one, and a log entry.
  CVTXDrawParameters loaded;
  const std::string gone = writePng("gone.png", 2, 2);
  loaded.SetTexture(gone, true);
  ASSERT_FALSE(loaded.GetImage().isNull());
  CVTXDrawParameters copy = loaded;
  EXPECT_FALSE(copy.GetImage().isNull());
  fs::remove(gone);
  CVTXDrawParameters copy2(loaded);
  EXPECT_TRUE(copy2.GetImage().isNull());
  EXPECT_EQ(copy2.GetTexture(), gone);
  EXPECT_EQ(lastLogLine(), "Error reading data from file " + gone + ".");

  // A picture that would need more memory than the limit is refused.
  const std::string big = writePng("big.png", 1024, 1024);  // 4 MB decoded
  engineKey("Settings").writeNumber("PictureMemoryLimit", 1);
  p.SetTexture(big, true);
  EXPECT_TRUE(p.GetImage().isNull());
  EXPECT_NE(lastLogLine().find("memory limit"), std::string::npos);
  // The same file loads once the limit is gone, so the refusal came from the setting and not from
  // the picture.
  engineKey("Settings").removeValue("PictureMemoryLimit");
  p.SetTexture(big, true);
  EXPECT_FALSE(p.GetImage().isNull());
}
