/*
 * Turns a city into the finished files of its folder, held in memory as a map from path to bytes.
 * makeCityFiles takes the directory data from makeDirectory, adds pages, pictures, photos and
 * logotypes made from it, and ends with a manifest of counts. Pictures that miss a requirement are
 * noted in problems while the work goes on, and the caller decides what to do about them. A
 * separate pair of functions reads the resource manifest and draws the program's resource pictures
 * with their .qrc.
 */
#include "tools/citygen/city_files.h"

#include <algorithm>

#include <set>
#include <sstream>

#include "main/cards/cart_record.h"
#include "main/cards/read_cart.h"
#include "platform/text/cp1251.h"
#include "tools/citygen/card_words.h"
#include "tools/citygen/pages.h"
#include "tools/citygen/pictures.h"
#include "tools/pictures/pictures.h"

namespace citygen {

namespace {

constexpr int kKilobyte = 1024;

// The Latin name a logotype spells: the web slug of the card when it has one, else its id.
std::string latinNameOf(const std::string& cardText, const std::string& cardId) {
  CartRecord card;
  // A true result from ReadCart means the card could not be read; the id then serves as the
  // lettering.
  if (torvel_main::ReadCart(card, CartSource::Text(cardText, cardId + ".txt"), CartReaderContext{})) return cardId;
  std::string web = card.Web;
  if (web.rfind("www.", 0) == 0) web = web.substr(4);
  const std::size_t dot = web.find('.');
  if (dot != std::string::npos && dot > 0) return web.substr(0, dot);
  // No web address: the slug of the quoted word of the name.
  for (const words::Word& w : words::kWords)
    if (card.Name.find(platform::text::fromUtf8("«") + platform::text::fromUtf8(w.name) + platform::text::fromUtf8("»")) != std::string::npos)
      return std::string(w.slug);
  return cardId;
}

// Reads the finished card texts back to learn which rubrics are in use, including second rubrics,
// for makePages. Cards that cannot be read are passed over, and the digit test keeps std::stoi
// from throwing on an empty or non-numeric entry.
std::set<int> rubricsWithCards(const DirectoryData& d) {
  std::set<int> ids;
  for (const auto& [name, text] : d.cards) {
    CartRecord card;
    if (torvel_main::ReadCart(card, CartSource::Text(text, name), CartReaderContext{})) continue;
    for (const std::string& r : card.Rubrics)
      if (!r.empty() && r.find_first_not_of("0123456789") == std::string::npos) ids.insert(std::stoi(r));
  }
  return ids;
}

// A drawn picture as a PNG of our own writer (RGBA, no time chunk), so that the program folder's
// pictures keep their form.
std::string pngOf(const QImage& drawn) {
  // Format_ARGB32 stores colours that are not multiplied by their alpha, so the channels can be
  // copied one by one into the bitmap.
  const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
  Bitmap out(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      out.set(x, y, {static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)), static_cast<std::uint8_t>(qBlue(c))},
              static_cast<std::uint8_t>(qAlpha(c)));
    }
  return encodePng(out);
}

}  // namespace

const std::vector<std::string>& weatherIcons() {
  // Each name is both the request to drawWeatherIcon and part of the file name, so a name added
  // here needs a drawing. The manifest's weather.icons count follows the list, now 18.
  static const std::vector<std::string> names = {"tstorm1", "tstorm2", "tstorm3", "rain1",  "rain2",   "rain3",
                                                 "snow1",   "snow2",   "snow3",   "rainsnow", "sgrains", "fog",
                                                 "mist",    "clear",   "cloudy1", "cloudy2", "cloudy3", "cloudyoc"};
  return names;
}

CityFiles makeCityFiles(const City& city) {
  CityFiles out;
  const DirectoryData directory = makeDirectory(city);
  out.rules.listedAddresses = directory.listedAddresses;
  out.rules.listedPhones = directory.listedPhones;
  for (const auto& [name, text] : directory.cards) out.files["data/carts/" + name] = text;
  // The keys are Windows-1251 because they contain the group's name, while paths in files are
  // UTF-8. Only the path is converted; the text keeps its bytes.
  for (const auto& [name, text] : directory.rubricator) out.files["data/rub/" + platform::text::toUtf8(name)] = text;

  for (const auto& [name, text] : makePages(directory, rubricsWithCards(directory)))
    out.files["program/html/" + name] = text;
  try {
    // programPictures draws the complete set before the loop stores anything, so one failed
    // drawing leaves all of these pictures out and adds one problem.
    for (const auto& [path, picture] : programPictures()) out.files["program/html/" + path] = pngOf(picture);
  } catch (const pictures::PictureError& e) {
    out.problems.push_back(e.what());
  }

  for (const Photo& p : city.photos) {
    out.files["program/photo/96x60/" + p.photoId + ".jpg"] = encodeJpeg(drawPhoto(p.photoId, 96, 60), kPhotoQuality);
    if (!p.hasLarge) continue;
    // A busy picture that does not fit its catalogue size at the usual quality gets a lower one.
    const Bitmap large = drawPhoto(p.photoId, 640, 400);
    std::string jpeg = encodeJpeg(large, kPhotoQuality);
    // The first attempt used kPhotoQuality, so this starts 5 below and stops at the first result
    // that fits or at kLeastPhotoQuality. For a catalogue size of 40 KB the limit is 40 × 1024 =
    // 40,960 bytes.
    for (int quality = kPhotoQuality - 5; quality >= kLeastPhotoQuality && jpeg.size() > static_cast<std::size_t>(p.sizeKb) * kKilobyte;
         quality -= 5)
      jpeg = encodeJpeg(large, quality);
    // Fills the picture up to its catalogue size. An empty result means that even the last attempt
    // was too big, and the message gives that attempt's size.
    const std::string padded = padJpeg(jpeg, static_cast<std::size_t>(p.sizeKb) * kKilobyte);
    if (padded.empty())
      out.problems.push_back("photo " + p.photoId + ": " + std::to_string(jpeg.size()) + " bytes do not fit " +
                             std::to_string(p.sizeKb) + " KB");
    out.files["program/photo/640x400/" + p.photoId + ".jpg"] = padded;
  }

  for (const std::string& id : directory.logoIds) {
    // Each logotype id must have a card: at() throws for one that does not.
    const std::string& text = directory.cards.at(id + ".txt");
    const bool landmark = id == "CH0101" || id == "CH0301";  // drawn on the map at a fixed size
    const std::string latin = platform::text::upper(latinNameOf(text, id));
    // Landmarks are 111 wide; other logotypes get a width that depends on their id. An empty
    // result from encodeGif is reported as a problem.
    const std::string gif = encodeGif(drawLogo(id, latin, landmark ? 111 : logoWidth(id)));
    if (gif.empty()) out.problems.push_back("logotype " + id + " has too many colours");
    out.files["program/logotypes/" + id + ".gif"] = gif;
  }

  std::ostringstream manifest;
  manifest << "# What the sample city holds (" << (city.profile == Profile::Full ? "full" : "small") << ").\n";
  // The counts sit in a sorted map, so their lines come out in the same order each time and two
  // manifests can be compared line by line.
  for (const auto& [key, value] : directory.counts) manifest << key << " " << value << "\n";
  manifest << "rubricator.files " << directory.rubricator.size() << "\n";
  manifest << "weather.icons " << weatherIcons().size() << "\n";
  out.files["manifest.txt"] = manifest.str();
  return out;
}

// Used for the program folder and for the contact sheet. A drawing that fails throws PictureError
// through here to the caller.
std::vector<std::pair<std::string, QImage>> programPictures() {
  std::vector<std::pair<std::string, QImage>> drawn;
  drawn.emplace_back("misc/sign_stela_52x.png", pictures::drawStela());
  drawn.emplace_back("misc/sign_tl35_111x.png", pictures::drawTowerSign());
  drawn.emplace_back("misc/Talvinsk_160x.png", pictures::drawCityPicture());
  for (const std::string& icon : weatherIcons()) drawn.emplace_back("weather/" + icon + "_d.png", pictures::drawWeatherIcon(icon));
  return drawn;
}

// Each entry is name, kind, width and height, and anything after the height is ignored. "open icon
// 16 16" is accepted, "open icon 0 16" is not. The first bad line ends the reading with an empty
// list. On success error is not touched, so the caller must pass it in empty.
std::vector<ResourceEntry> readResourceManifest(const std::string& text, std::string& error) {
  std::vector<ResourceEntry> entries;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank lines and comments are counted too, so the number in a message matches the line in the
    // file.
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    ResourceEntry e;
    if (!(fields >> e.name >> e.kind >> e.width >> e.height) || e.width <= 0 || e.height <= 0 ||
        (e.kind != "bitmap" && e.kind != "png" && e.kind != "icon" && e.kind != "cursor")) {
      error = "line " + std::to_string(number) + ": " + line;
      return {};
    }
    entries.push_back(e);
  }
  return entries;
}

std::map<std::string, std::string> makeResourceFiles(const std::vector<ResourceEntry>& entries) {
  std::map<std::string, std::string> files;
  std::string qrc = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n";
  std::string kind;
  for (const ResourceEntry& e : entries) {
    const std::string path = e.kind + "/" + e.name + ".png";
    files[path] = pngOf(pictures::drawResource(e.name, e.width, e.height));
  }
  // The set gives one block per kind, in alphabetical order, with entries in manifest order inside
  // it. Entry "open" of kind "icon" is stored as icon/open.png and can be loaded as :/icon/open.
  std::set<std::string> kinds;
  for (const ResourceEntry& e : entries) kinds.insert(e.kind);
  for (const std::string& k : kinds) {
    qrc += "<qresource prefix=\"/" + k + "\">\n";
    for (const ResourceEntry& e : entries)
      if (e.kind == k) qrc += "  <file alias=\"" + e.name + "\">" + k + "/" + e.name + ".png</file>\n";
    qrc += "</qresource>\n";
  }
  // The paths inside the .qrc are relative, so it has to lie beside the folders of the kinds.
  files["resources.qrc"] = qrc + "</RCC>\n";
  return files;
}

}  // namespace citygen
