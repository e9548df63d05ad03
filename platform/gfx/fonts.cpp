#include "platform/gfx/fonts.h"

#include <QFontDatabase>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <filesystem>
#include <map>

namespace platform::gfx {
namespace {

struct FaceFiles {
  const char* face;        // the name pages and windows ask for
  const char* fallback;    // family asked of Qt when no file could be registered
  std::vector<const char*> files;
};

// Tahoma comes from Debian's fonts-wine (with Cyrillic, the em dash and the bullet); Arial and Lucida
// Console are stood in for by metric-compatible or look-alike free faces.
// fonts-wine's tahomabd.ttf is left out on purpose: it holds the regular outlines with bold advance
// widths, so Qt would draw "bold" Tahoma as thin, widely spaced letters. With the regular file
// alone Qt emboldens the outlines itself, and makeFont() widens them to the bold face's setting.
const std::vector<FaceFiles>& faceTable() {
  static const std::vector<FaceFiles> table = {
      {"Tahoma", "Tahoma", {"/usr/share/wine/fonts/tahoma.ttf"}},
      {"Arial", "Liberation Sans",
       {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationSans-BoldItalic.ttf"}},
      {"Lucida Console", "DejaVu Sans Mono",
       {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"}},
  };
  return table;
}

struct FontSetup {
  std::vector<std::string> missing;
  // face asked for -> Qt family drawn, same order as faceTable()
  std::vector<QString> families;
};

FontSetup& state() {
  static FontSetup setup;
  return setup;
}

bool& done() {
  static bool flag = false;
  return flag;
}

void logLine(const FontLogSink& log, const std::string& line) {
  if (log) {
    log(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

QString registerFace(const FaceFiles& face, const FontLogSink& log, std::vector<std::string>& missing) {
  QString family;
  for (const char* file : face.files) {
    if (!std::filesystem::exists(file)) {
      missing.emplace_back(file);
      logLine(log, std::string("Fonts    missing    ") + file);
      continue;
    }
    const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(file));
    const QStringList names = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (names.isEmpty()) {
      missing.emplace_back(file);
      logLine(log, std::string("Fonts    unreadable    ") + file);
      continue;
    }
    if (family.isEmpty()) family = names.front();
  }
  return family.isEmpty() ? QString::fromLatin1(face.fallback) : family;
}

// Bold Tahoma sets its letters and digits 14-17 % wider than the regular weight (the advance widths
// of fonts-wine's two files); the emboldened regular outlines are spread by as much, so bold text
// takes the room it takes on the original desktop.
constexpr double kTahomaBoldSpacingPercent = 116;
constexpr int kTahomaSlot = 0;  // its row in faceTable()

int faceSlot(std::string_view face) {
  const QString wanted = QString::fromLatin1(face.data(), static_cast<qsizetype>(face.size()));
  const auto& table = faceTable();
  for (size_t i = 0; i < table.size(); ++i) {
    if (wanted.compare(QLatin1String(table[i].face), Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

const std::vector<std::string>& setupFonts(const FontLogSink& log) {
  FontSetup& setup = state();
  if (done()) return setup.missing;
  done() = true;
  for (const auto& face : faceTable()) setup.families.push_back(registerFace(face, log, setup.missing));
  return setup.missing;
}

bool isKnownFace(std::string_view face) {
  setupFonts();
  if (face.empty()) return false;
  if (faceSlot(face) >= 0) return true;
  // Asking Qt for its families is slow and pages name the same faces again and again.
  static std::map<std::string, bool, std::less<>> answers;
  if (auto found = answers.find(face); found != answers.end()) return found->second;
  const QString wanted = QString::fromLatin1(face.data(), static_cast<qsizetype>(face.size()));
  bool known = false;
  for (const QString& family : QFontDatabase::families()) {
    if (family.compare(wanted, Qt::CaseInsensitive) == 0) known = true;
  }
  answers.emplace(std::string(face), known);
  return known;
}

QFont makeFont(std::string_view face, double pointSize, bool bold, bool italic, bool underline) {
  setupFonts();
  const int slot = faceSlot(face);
  const QString family = slot >= 0 ? state().families[static_cast<size_t>(slot)]
                                   : QString::fromLatin1(face.data(), static_cast<qsizetype>(face.size()));
  QFont font(family);
  font.setPointSizeF(pointSize);
  font.setBold(bold);
  font.setItalic(italic);
  font.setUnderline(underline);
  // One choice for all text: outlines without hinting give fractional advances that scale with the
  // size, so a word measures the same wherever it is drawn; smooth edges look closest to the
  // original desktop's text; no kerning, as the original text output had none.
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setStyleStrategy(QFont::PreferAntialias);
  font.setKerning(false);
  if (bold && slot == kTahomaSlot) font.setLetterSpacing(QFont::PercentageSpacing, kTahomaBoldSpacingPercent);
  return font;
}

}  // namespace platform::gfx
