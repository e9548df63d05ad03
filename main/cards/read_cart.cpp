/*
 * Fills a CartRecord from the text of one card, held in the source or read from its file. ReadCart
 * sets the path, id and logo size, then hands the text line by line to readLine, which goes by the
 * five-character key and stores the value or passes it to a reader for that kind of line. Lines
 * work on the same record in file order: an office joins the last address, and class and search
 * text use what earlier lines set. The first fault ends the reading; without one the page builder
 * runs last.
 */
#include "main/cards/read_cart.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <string_view>
#include <system_error>
#include <vector>

#include "main/cards/logo_index.h"
#include "main/cards/map_object_lookup.h"
#include "main/shell/mdlFileSystem.h"
#include "main/shell/text_helpers.h"
#include "platform/text/cp1251.h"

namespace torvel_main {
namespace {

using platform::text::equalsNoCase;

constexpr std::size_t kKeyLength = 5;      // "name="
constexpr std::size_t kItemKeyLength = 4;  // "idx ", "rs_ "
constexpr std::size_t kContactKindLength = 3;
constexpr std::size_t kMaxIdxDigits = 5;   // map object ids have at most five digits
constexpr char kDefaultClass = '3';  // ordinary organisations, ranked between "1" and "4"
// The name start that lets rubric 606 give class "5": the city network's own cards.
constexpr std::size_t kNetworkNameLength = 27;

// Converted once, on first use, to system text, since they are compared with bytes of the card.
struct Texts {
  std::string stopKind = platform::text::fromUtf8("тип");
  std::string stopValue = platform::text::fromUtf8("Остановка");
  std::string networkName = platform::text::fromUtf8("Городская компьютерная сеть");
  std::string unknownOfficeItem = platform::text::fromUtf8("Неизвестное поле в *офисе*");
};

const Texts& texts() {
  static const Texts t;
  return t;
}

// Lines end at LF; a CR before it belongs to the line end. An empty text has no lines.
std::vector<std::string_view> splitLines(std::string_view text) {
  // The pieces are views into the text, which must outlive them. "a\r\nb\r" gives "a" and "b\r":
  // with no LF after it, the last CR stays.
  std::vector<std::string_view> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  while (true) {
    const auto lf = text.find('\n', start);
    std::string_view line = text.substr(start, lf == std::string_view::npos ? lf : lf - start);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) return lines;
    start = lf + 1;
  }
}

// Every piece between separators, empty ones included; an empty text has one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// List values: an empty value is an empty list.
std::vector<std::string_view> splitList(std::string_view value) {
  if (value.empty()) return {};
  return split(value, '|');
}

bool hasKey(std::string_view text, std::string_view key) {
  return text.size() >= key.size() && equalsNoCase(text.substr(0, key.size()), key);
}

// The number a position text starts with ("." decimal); 0 when it starts with none.
double positionValue(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  // from_chars also accepts "inf" and "nan", which are no positions; they become 0.
  if (ec != std::errc() || !std::isfinite(value)) return 0;
  return value;
}

std::int32_t logoSize(const std::string& appFolder, const std::string& cartId) {
  const double size =
      mdlFileSystem::FileSize64(mdlFileSystem::WithTrailingBackslash(appFolder) + "logotypes/" + cartId + ".gif");
  if (size < 0) return 0;  // listed, but not where the card looks for it
  return size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(size);
}

// The class of the last of the deciding rubric ids; "" when none decides.
std::string classFromRubrics(const CartRecord& card) {
  // Read from the end, so "101|1806" gives "6"; ids that decide nothing are passed over.
  for (auto it = card.Rubrics.rbegin(); it != card.Rubrics.rend(); ++it) {
    const std::string& id = *it;
    if (id == "101") return "1";
    if (id == "1102" || id == "1103") return "4";
    if (id == "1806") return "6";
    if (id == "606") {
      const std::string& network = texts().networkName;
      const bool isNetwork = card.Name.size() >= kNetworkNameLength &&
                             equalsNoCase(std::string_view(card.Name).substr(0, kNetworkNameLength), network);
      // 606 ends the search either way: "101|606" on a card with another name gives "", not "1".
      return isNetwork ? "5" : "";
    }
  }
  return "";
}

void readIdx(AddressRecord& address, std::string_view value, const MapObjectLookup* map) {
  address.Idx = std::string(value);
  const auto blank = value.find(' ');
  const std::string_view first = value.substr(0, blank);
  // The limit of five digits also keeps the value within 32 bits, so the result of from_chars
  // below needs no check.
  const bool numbered = !first.empty() && first.size() <= kMaxIdxDigits && mdlTime::IsAllDigits(first);
  if (!numbered) {
    address.AddressText = std::string(value);
    return;
  }
  std::int32_t id = 0;
  std::from_chars(first.data(), first.data() + first.size(), id);
  // A number outside the table leaves Idx set, but BuildingId and AddressText as they were.
  if (id < 1 || id > MapObjectLookup::kMaxObjectId) return;
  address.BuildingId = id;
  address.AddressText = map ? map->Street(id) : std::string();
  const std::string house = map ? map->House(id) : std::string();
  if (!house.empty()) (address.AddressText += ", ") += house;
  // With street "Main" and house "5" for id 120, the value "120 office 3" gives "Main, 5 office
  // 3".
  if (blank != std::string_view::npos) (address.AddressText += ' ') += value.substr(blank + 1);
}

void readPos(AddressRecord& address, std::string_view value) {
  const auto parts = split(value, ' ');
  address.PosX = std::string(parts[0]);
  address.PosY = parts.size() > 1 ? std::string(parts[1]) : std::string();
  address.PosXValue = positionValue(address.PosX);
  address.PosYValue = positionValue(address.PosY);
}

void readAddress(CartRecord& card, std::string_view value, const MapObjectLookup* map) {
  // The record is added even for an empty value, so that office lines after it have an address to
  // join. Items with other keys are passed over here, while readOffice treats them as a fault.
  AddressRecord& address = card.Addresses.emplace_back();
  for (std::string_view item : splitList(value)) {
    const std::string_view itemValue = item.size() > kItemKeyLength ? item.substr(kItemKeyLength) : std::string_view();
    if (hasKey(item, "idx "))
      readIdx(address, itemValue, map);
    else if (hasKey(item, "pos "))
      readPos(address, itemValue);
    else if (hasKey(item, "txt "))
      address.Note = std::string(itemValue);
  }
}

bool isContactKey(std::string_view item) {
  static constexpr std::string_view kContactKeys[] = {"tel ", "fax ", "web ", "eml ", "icq ", "inn ",
                                                      "kpp ", "ogr ", "rs_ ", "ks_ ", "bik "};
  for (std::string_view key : kContactKeys)
    if (hasKey(item, key)) return true;
  return false;
}

std::optional<CardFault> readOffice(CartRecord& card, std::string_view value) {
  // The caller makes sure there is an address, as back() on an empty list is undefined.
  OfficeRecord& office = card.Addresses.back().Offices.emplace_back();
  for (std::string_view item : splitList(value)) {
    if (item.empty()) continue;  // a doubled "|" holds nothing to show
    const std::string_view itemValue = item.size() > kItemKeyLength ? item.substr(kItemKeyLength) : std::string_view();
    if (hasKey(item, "txt ")) {
      office.Name = std::string(itemValue);
    } else if (hasKey(item, "wrk ")) {
      office.Hours = std::string(itemValue);
    } else if (isContactKey(item)) {
      const auto blank = itemValue.find(' ');
      ContactRecord& contact = office.Contacts.emplace_back();
      contact.Kind = std::string(item.substr(0, kContactKindLength));
      contact.Value = std::string(itemValue.substr(0, blank));
      if (blank != std::string_view::npos) contact.Comment = std::string(itemValue.substr(blank + 1));
      // "tel 12-34 desk" gives Kind "tel", Value "12-34" and Comment "desk", and adds "1234" to
      // the search text.
      for (char c : contact.Value)
        if (c != '-') card.SearchText += c;
      card.SearchText += ' ';
      // The keywords as read so far: a "tag3=" line further down does not change what is added
      // here.
      card.SearchText += card.Keywords;
    } else {
      const std::string itemKey(item.substr(0, kItemKeyLength));
      // The card keeps the office and the contacts read before this item. The first text is for
      // the message box, the second for the log.
      return CardFault{CardFault::Kind::BrokenData, texts().unknownOfficeItem + "\r\n\r\n" + itemKey,
                       "unknown office item \"" + itemKey + "\""};
    }
  }
  return std::nullopt;
}

void readMisc(CartRecord& card, std::string_view value) {
  // A second "misc=" line replaces the items of the first, yet a StopMark set earlier stays.
  card.Misc.clear();
  for (std::string_view item : splitList(value)) {
    const auto parts = split(item, '~');
    MiscRecord& misc = card.Misc.emplace_back();
    misc.Kind = std::string(parts[0]);
    if (parts.size() > 1) misc.Value = std::string(parts[1]);
    if (equalsNoCase(misc.Kind, texts().stopKind) && equalsNoCase(misc.Value, texts().stopValue))
      card.StopMark = texts().stopValue;
  }
}

// A line whose key stores its value as it stands; null for other keys.
std::string* plainField(CartRecord& card, std::string_view line, bool kioskMode) {
  if (hasKey(line, "name=")) return &card.Name;
  if (hasKey(line, "sort=")) return &card.SortKey;
  if (hasKey(line, "abou=")) return &card.About;
  if (hasKey(line, "webb=")) return &card.Web;
  if (hasKey(line, "mail=")) return &card.Mail;
  if (hasKey(line, "empl=")) return &card.Employees;
  if (hasKey(line, "tag3=")) return &card.Keywords;
  if (hasKey(line, "phot=")) return kioskMode ? nullptr : &card.Photos;
  return nullptr;
}

std::optional<CardFault> readLine(CartRecord& card, std::string_view line, const CartReaderContext& context) {
  const std::string_view value = line.size() > kKeyLength ? line.substr(kKeyLength) : std::string_view();
  if (std::string* field = plainField(card, line, context.kioskMode)) *field = std::string(value);

  // An empty value keeps the rubrics that are there; split alone would give one empty id.
  if (hasKey(line, "tag2=") && !value.empty()) {
    card.Rubrics.clear();
    for (std::string_view id : split(value, '|')) card.Rubrics.emplace_back(id);
    // The class for rubric 606 depends on Name, so the name line has to come first. An empty
    // result keeps the class the card has.
    if (std::string cls = classFromRubrics(card); !cls.empty()) card.SortClass = cls;
  }
  // Runs after each line, so the default may be set before "tag2=" is met and then replaced by it;
  // a text without lines leaves the class as it was.
  if (card.SortClass.empty()) card.SortClass.assign(1, kDefaultClass);

  if (hasKey(line, "misc=")) readMisc(card, value);
  if (hasKey(line, "adrs=")) readAddress(card, value, context.map);
  if (hasKey(line, "offc=")) {
    if (card.Addresses.empty()) {
      if (context.log)
        context.log(std::string("Carts") + kLogSep + "Skip" + kLogSep + card.FilePath + kLogSep +
                    "office line before any address");
      // Not a fault: the line is left out and the next one is read.
      return std::nullopt;
    }
    return readOffice(card, value);
  }
  return std::nullopt;
}

std::string cartIdOf(std::string_view path) {
  // "carts/123456.txt" ends in "123456.txt", whose first six characters are the id.
  const std::string_view last10 = path.size() > 10 ? path.substr(path.size() - 10) : path;
  return std::string(last10.substr(0, 6));
}

}  // namespace

// Addresses and SearchText are added to and not cleared here, so a record read twice would hold
// its addresses twice.
std::optional<CardFault> ReadCart(CartRecord& card, const CartSource& source, const CartReaderContext& context) {
  std::string fileText;
  if (source.fromFile) {
    try {
      fileText = mdlFileSystem::ReadFileToString(source.path);
    } catch (const std::exception&) {
      return CardFault{CardFault::Kind::Unreadable, "cannot read the card file", "cannot read the file"};
    }
  }
  // The lines are views into this text; fileText is declared outside the block above so that it
  // lives until the last line is read.
  const std::string_view text = source.fromFile ? std::string_view(fileText) : std::string_view(source.text);

  card.FilePath = source.path;
  card.CartId = cartIdOf(source.path);
  card.LogoSize = 0;
  if (context.logos && context.logos->Has(card.CartId)) card.LogoSize = logoSize(context.appFolder, card.CartId);
  card.Misc.clear();

  for (std::string_view line : splitLines(text))
    if (auto fault = readLine(card, line, context)) return fault;

  // Comes last, when the record is complete; a fault from the builder goes back to the caller like
  // one from a line.
  if (context.buildPage) return context.buildPage(card);
  return std::nullopt;
}

}  // namespace torvel_main
