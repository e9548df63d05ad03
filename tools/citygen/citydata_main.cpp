// citydata: writes the sample city's directory data and pictures, and the program's resource
// pictures.
//   citydata city --profile full|small --out DIR        cards, rubricator, pages, photos, logotypes,
//                                                        weather icons and signs
//   citydata resources [--manifest FILE] --out DIR       the resource pictures and their .qrc
//   citydata resources [--manifest FILE] --sheet FILE.png
//                                                        every resource, weather icon and sign on one
//                                                        page, each with its name under it
// Exit 0 written; 1 the data breaks a rule of the card validator (each breach listed) or a picture
// could not be made as required (an entry with no drawing, a missing glyph); 2 bad arguments or an
// output folder that cannot be written.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>

#include <QImage>

#include "tools/pictures/pictures.h"

#include "tools/citygen/card_validator.h"
#include "tools/citygen/city_files.h"
#include "tools/citygen/model.h"

namespace fs = std::filesystem;

namespace {

int usage(const std::string& message) {
  std::cerr << "citydata: " << message
            << "\nusage: citydata city --profile full|small --out DIR\n"
               "       citydata resources [--manifest FILE] --out DIR\n"
               "       citydata resources [--manifest FILE] --sheet FILE.png\n";
  return 2;
}

// Writes every file, each through a temporary name, so that a reader never sees half a file.
bool writeAll(const fs::path& root, const std::map<std::string, std::string>& files) {
  for (const auto& [relative, bytes] : files) {
    const fs::path target = root / fs::u8path(relative);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    const fs::path temporary = target.string() + ".tmp";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out || (fs::rename(temporary, target, ec), ec)) {
      std::cerr << "citydata: cannot write " << target << "\n";
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage("no command");
  const std::string command = argv[1];
  std::map<std::string, std::string> options;
  for (int i = 2; i < argc; i += 2) {
    if (i + 1 >= argc) return usage(std::string("missing value after ") + argv[i]);
    options[argv[i]] = argv[i + 1];
  }
  const fs::path out = options["--out"];
  const std::string sheet = options["--sheet"];
  if (out.empty() && (command != "resources" || sheet.empty())) return usage("no output folder");
  pictures::ensureToolkit();

  if (command == "resources") {
    const std::string manifest = options["--manifest"].empty() ? CITYDATA_RESOURCE_MANIFEST : options["--manifest"];
    std::ifstream in(manifest, std::ios::binary);
    if (!in) return usage("cannot read the manifest " + manifest);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string error;
    const auto entries = citygen::readResourceManifest(text, error);
    if (!error.empty()) return usage("manifest " + error);
    try {
      if (!sheet.empty()) {
        std::vector<std::pair<std::string, QImage>> all;
        for (const auto& e : entries) all.emplace_back(e.name, pictures::drawResource(e.name, e.width, e.height));
        for (auto& drawn : citygen::programPictures()) all.push_back(std::move(drawn));
        if (!pictures::contactSheet(all).save(QString::fromStdString(sheet), "PNG")) {
          std::cerr << "citydata: cannot write " << sheet << "\n";
          return 2;
        }
        if (out.empty()) return 0;
      }
      return writeAll(out, citygen::makeResourceFiles(entries)) ? 0 : 2;
    } catch (const pictures::PictureError& e) {
      std::cerr << "citydata: " << e.what() << "\n";
      return 1;
    }
  }
  if (command != "city") return usage("unknown command " + command);

  citygen::Profile profile;
  if (options["--profile"] == "full") profile = citygen::Profile::Full;
  else if (options["--profile"] == "small") profile = citygen::Profile::Small;
  else return usage("unknown profile \"" + options["--profile"] + "\"");

  const citygen::City city = citygen::buildCity(profile);
  const citygen::CityFiles made = citygen::makeCityFiles(city);
  for (const std::string& p : made.problems) std::cerr << "citydata: " << p << "\n";
  if (!made.problems.empty()) return 1;
  // A fresh folder, so that no card of an earlier generation lingers among the new ones.
  std::error_code ec;
  fs::remove_all(out / "data", ec);
  fs::remove_all(out / "program", ec);
  if (!writeAll(out, made.files)) return 2;

  const auto breaches = citygen::validateDirectory(out / "data", city, made.rules);
  for (const std::string& b : breaches) std::cerr << "breach  " << b << "\n";
  if (!breaches.empty()) {
    std::cerr << "citydata: " << breaches.size() << " breaches of the card rules\n";
    return 1;
  }
  return 0;
}
