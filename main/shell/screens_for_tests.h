#pragma once
// Screenshot checks of the main window's tests. QELVAR_TESTDATA names the test's data folder.

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

// Screenshots against checked-in goldens: more than 0.5 % of the pixels differing by more than 8
// in a channel fails, and the actual picture is written beside the build. QELVAR_UPDATE_SCREENS=1
// writes the goldens instead.
inline void expectMatchesGolden(const QImage& shot, const std::string& name) {
  const QImage actual = shot.convertToFormat(QImage::Format_RGB32);
  const std::filesystem::path golden = std::filesystem::path(QELVAR_TESTDATA) / "screens" / (name + ".png");
  if (std::getenv("QELVAR_UPDATE_SCREENS") != nullptr) {
    std::filesystem::create_directories(golden.parent_path());
    ASSERT_TRUE(actual.save(QString::fromStdString(golden.string())));
    return;
  }
  const QImage expected = QImage(QString::fromStdString(golden.string())).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(expected.isNull()) << "no golden " << golden;
  const char* build = std::getenv("QELVAR_BINARY_DIR");
  const std::filesystem::path out = std::filesystem::path(build != nullptr ? build : ".") / "screens";
  std::filesystem::create_directories(out);
  const std::string kept = (out / (name + ".actual.png")).string();
  ASSERT_EQ(actual.size(), expected.size()) << name << (actual.save(QString::fromStdString(kept)) ? " " : "") << kept;
  long different = 0;
  for (int y = 0; y < actual.height(); ++y)
    for (int x = 0; x < actual.width(); ++x) {
      const QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
      if (std::max({std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)), std::abs(qBlue(a) - qBlue(e))}) > 8)
        ++different;
    }
  if (different > 0.005 * actual.width() * actual.height()) {
    actual.save(QString::fromStdString(kept));
    ADD_FAILURE() << name << ": " << different << " pixels differ, actual picture " << kept;
  }
}

