/*
 * Builds the HTML page of one card and stores it in the card. CartToHTML passes one growing string
 * through the append functions, in the order the reader sees the sections, and each leaves it
 * untouched when its field is empty. Legal details are gathered in a second string while the
 * offices are walked, so that they come after the last address. Only working hours can raise a
 * fault; it travels back through appendAddresses, and the card then keeps the page it had.
 * MakePageBuilder wraps all this for the card reader.
 */
#include "main/cards/cart_to_html.h"
#include "main/cards/search.h"

#include <algorithm>
#include <string_view>

#include "main/cards/fatal_card_data.h"
#include "main/cards/map_object_lookup.h"
#include "main/cards/page_text.h"
#include "main/cards/rubric_names.h"
#include "main/cards/working_hours.h"
#include "main/shell/ShellE.h"
#include "main/shell/mdlMisc.h"
#include "platform/text/cp1251.h"

namespace torvel_main {

namespace {

using card_page::BreakLines;
using card_page::Escape;
using platform::text::equalsNoCase;
using platform::text::fromUtf8;

constexpr std::string_view kCrLf = "\r\n";
constexpr int kShowNormal = 1;
// Thumbnails stand four to a row.
constexpr int kPhotosPerRow = 4;
// A building id is a map object id of at most five digits.
constexpr std::size_t kMaxBuildingIdLength = 5;

// System text of the page's fixed words, made once.
struct PageTexts {
  std::string employees = fromUtf8("Количество сотрудников: ");
  std::string freeCall = fromUtf8(" <font color=#777777> — звонок бесплатный</font>");
  std::string commentOpen = fromUtf8(" <font color=#777777> — ");
  std::string tooManyDays = fromUtf8("Количество дней в неделе всетаки 7");
  std::string openQuote = fromUtf8("«");
  std::string closeQuote = fromUtf8("»");
  // Misc kinds shown in the first table: the value alone, or the kind and the value.
  std::vector<std::string> valueOnlyKinds = {fromUtf8("тип"), fromUtf8("провайдер")};
  std::vector<std::string> namedKinds = {
      fromUtf8("начало строительства"), fromUtf8("неоконченное строительством"),
      fromUtf8("окончание строительства"), fromUtf8("подлежит сносу"), fromUtf8("снесенное"),
      fromUtf8("проектная организация"), fromUtf8("заказчик"), fromUtf8("генеральный подрядчик")};
  std::string projectKind = fromUtf8("проект");
  // Contact kinds of the legal details and the label each shows.
  std::vector<std::pair<std::string, std::string>> legalLabels = {
      {"inn", fromUtf8("ИНН")}, {"kpp", fromUtf8("КПП")}, {"ogr", fromUtf8("ОГРН")},
      {"rs_", fromUtf8("р/с")}, {"ks_", fromUtf8("к/с")}, {"bik", fromUtf8("БИК")}};
};

// Made at the first call and shared from then on, so the conversions from UTF-8 run once and not
// for each card.
const PageTexts& texts() {
  static const PageTexts t;
  return t;
}

// Misc kinds are typed by the authors, so letter case is ignored.
bool isOneOf(std::string_view kind, const std::vector<std::string>& kinds) {
  for (const auto& k : kinds)
    if (equalsNoCase(kind, k)) return true;
  return false;
}

// True for an empty text as well; callers that need a number must rule that out themselves.
bool allDigits(std::string_view text) {
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The number of a text of digits, saturating far above any rubric or map object id.
long digitsValue(std::string_view digits) {
  // The text must already be known to hold digits only. An empty text gives 0 and leading zeros do
  // not count: "0123" is 123.
  constexpr long kSaturated = 1'000'000'000;
  long value = 0;
  for (const char c : digits) value = std::min(kSaturated, value * 10 + (c - '0'));
  return value;
}

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
  // The size is compared first, because the subtraction would wrap around for a text shorter than
  // the suffix.
  return text.size() >= suffix.size() && equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// A table row with a 50-pixel icon cell and the content beside it.
std::string iconRow(std::string_view icon, std::string_view content) {
  // Neither argument is escaped here: callers pass content that is already markup, with card text
  // escaped.
  std::string row = "<table><tr><td width=50><img src=res:";
  row += icon;
  row += "></img></td><td>";
  row += content;
  row += "</td></tr></table>";
  return row;
}

// Each rubric gets a link that carries its id as written, even if the id has no name; the link
// text is then empty.
void appendRubrics(std::string& page, const CartRecord& card, const CardPageEnv& env) {
  if (card.Rubrics.empty()) return;
  page += "<table><tr><td>";
  for (std::size_t i = 0; i < card.Rubrics.size(); ++i) {
    const std::string& id = card.Rubrics[i];
    // An id that is no rubric number (letters, a sign, beyond the rubricator) names nothing.
    const bool number = !id.empty() && allDigits(id) && RubricNames::InRange(digitsValue(id));
    page += "<a href=ts_href:rub=" + Escape(id) + ">";
    // The name is looked up only for an id that passed the check above, so letters never reach
    // digitsValue and the rubricator is not asked beyond its range.
    if (number && env.rubrics) page += Escape((*env.rubrics)(digitsValue(id)));
    page += "</a>";
    // A break goes between rubrics and not after the last one, where it would add an empty line.
    if (i + 1 < card.Rubrics.size()) page += "<br>";
    page += kCrLf;
  }
  page += "</td></tr></table><br>";
}

void appendPhotos(std::string& page, const CartRecord& card, const CardPageEnv& env) {
  if (card.Photos.empty()) return;
  page += "<table>";
  int column = 0;
  std::size_t from = 0;
  while (true) {
    const std::size_t blank = card.Photos.find(' ', from);
    const std::string id = card.Photos.substr(from, blank == std::string::npos ? std::string::npos : blank - from);
    // Runs 1, 2, 3, 4 and then 1 again. With five photos the fifth gets column 1 and opens the
    // second row.
    column = column % kPhotosPerRow + 1;
    if (column == 1) page += "<tr height=64>";
    // The picture's path stands in quotes, unlike the other attributes, since the program folder
    // may hold blanks; that is why it goes through EscapeQuoted.
    page += "<td width=98><a href=ts_href:pht=" + Escape(id) + "><img src=\"" +
            card_page::EscapeQuoted(env.appFolder + "photo/96x60/" + id + ".jpg") + "\"></img></a></td>";
    if (column == kPhotosPerRow) page += "</tr>";
    // Checked after the cell is written, so the last id, which has no blank behind it, still gets
    // its cell.
    if (blank == std::string::npos) break;
    from = blank + 1;
  }
  // A last row of four was already closed in the loop; only a shorter one is still open here.
  if (column != kPhotosPerRow) page += "</tr>";
  page += "</table><br>";
}

void appendAnnouncement(std::string& page, const CartRecord& card) {
  if (card.Announce1.empty()) return;
  // The second line replaces the first when there is one. A card with only Announce2 shows
  // nothing, because of the check above.
  const std::string& line = card.Announce2.empty() ? card.Announce1 : card.Announce2;
  page += "<table><tr><td><font color=#339933>" + Escape(line) + "</font></td></tr></table><br>";
}

void appendEmployees(std::string& page, const CartRecord& card) {
  if (card.Employees.empty()) return;
  page += "<table><tr><td><font color=#777777>" + texts().employees + Escape(card.Employees) +
          "</font></td></tr></table><br>";
}

// The web address as a visitor reads it: lower case, without "http://", "www." and a closing "/".
std::string shownWebAddress(std::string_view stored) {
  while (!stored.empty() && stored.front() == ' ') stored.remove_prefix(1);
  while (!stored.empty() && stored.back() == ' ') stored.remove_suffix(1);
  // Lowered before the prefixes are compared, so that an address typed in capitals loses them too.
  std::string shown = platform::text::lower(stored);
  for (const std::string_view prefix : {"http://", "www."})
    if (shown.starts_with(prefix)) shown.erase(0, prefix.size());
  if (shown.ends_with('/')) shown.pop_back();
  return shown;
}

void appendWeb(std::string& page, const CartRecord& card) {
  if (card.Web.empty()) return;
  // The link keeps the address as stored, since a path may depend on letter case; only the visible
  // text is shortened.
  page += iconRow("ORGWEB", "<a href=ts_href:url=" + Escape(card.Web) + ">" + Escape(shownWebAddress(card.Web)) + "</a>");
}

void appendMail(std::string& page, const CartRecord& card) {
  if (card.Mail.empty()) return;
  page += iconRow("ORGEMAIL", "<a href=ts_href:eml=mailto:" + Escape(card.Mail) + ">" + Escape(card.Mail) + "</a>");
}

// Items are sorted into two tables, each keeping the card's order. Kinds are compared in their raw
// form, while the escaped copies are used only for output.
void appendMisc(std::string& page, const CartRecord& card) {
  if (card.Misc.empty()) return;
  const PageTexts& t = texts();
  std::string first, second;
  for (const MiscRecord& item : card.Misc) {
    const std::string kind = Escape(item.Kind), value = Escape(item.Value);
    if (isOneOf(item.Kind, t.valueOnlyKinds)) {
      first += "<tr><td width=300>" + value + "</td></tr>";
    } else if (isOneOf(item.Kind, t.namedKinds)) {
      first += "<tr><td width=300>" + Escape(mdlMisc::Capitalize(item.Kind)) + " " + value + "</td></tr>";
    } else {
      // A project's name is shown in quotation marks; the other kinds of this table show the bare
      // value.
      const bool project = equalsNoCase(item.Kind, t.projectKind);
      second += "<tr><td width=150 align=right>" + kind + "</td><td width=16></td><td>" +
                (project ? t.openQuote + value + t.closeQuote : value) + "</td></tr>";
    }
  }
  if (!first.empty()) page += "<table>" + first + "</table>";
  if (second.empty()) return;
  // The break separates the two tables, so it is written only when both have rows.
  if (!first.empty()) page += "<br>";
  page += "<table>" + second + "</table>";
}

// Idx is read as a building id up to the first blank and a suffix after it. For "123 b" the street
// and house of object 123 form the link and "b" follows it as plain text. Without a blank the
// whole Idx is the id.
void appendAddressLine(std::string& page, const AddressRecord& address, const CardPageEnv& env) {
  const std::size_t blank = address.Idx.find(' ');
  const std::string id = address.Idx.substr(0, blank);
  // No building to name: an empty id (an empty Idx, or one that starts with a blank).
  if (id.empty()) return;
  // Six digits or more count as free text too, so this test has to come before the range check
  // below.
  if (id.size() > kMaxBuildingIdLength || !allDigits(id)) {
    // A free address text: only the house icon links.
    const std::string whole = Escape(address.Idx);
    page += "<table><tr><td width=50><a href=ts_href:adr=" + whole + "><img src=res:ORGHOME></img></a></td><td>" +
            whole + "</td></tr></table>";
    return;
  }
  const long number = digitsValue(id);
  // Digits that name no map object (0, or beyond the map) give no line.
  if (number < 1 || number > MapObjectLookup::kMaxObjectId) return;
  const auto objectId = static_cast<std::int32_t>(number);
  std::string place;
  // Without a map the row and its link are still written, but with no street or house in them.
  if (env.map) {
    place = Escape(env.map->Street(objectId));
    const std::string house = env.map->House(objectId);
    if (!house.empty()) place += ", " + Escape(house);
  }
  // The id goes into the link as the card has it, leading zeros included. The same opening tag
  // serves both the icon and the place name.
  const std::string link = "<a href=ts_href:adr=" + Escape(id) + ">";
  page += "<table><tr><td width=50>" + link + "<img src=res:ORGHOME></img></a></td><td>" + link + place;
  if (blank != std::string::npos)
    page += "</a> " + Escape(address.Idx.substr(blank + 1)) + "</td></tr></table>";
  else
    page += "</a></td></tr></table>";
}

// The note beside a contact: an em dash and the comment, in grey.
std::string commentNote(const ContactRecord& contact) {
  if (contact.Comment.empty()) return {};
  return texts().commentOpen + Escape(contact.Comment) + "</font>";
}

// Most kinds add a row to page at once; legal details go to the other string, which the caller
// writes after all offices. A kind known to neither group adds nothing.
void appendContact(std::string& page, std::string& legal, const ContactRecord& contact, const CartRecord& card,
                   const CardPageEnv& env) {
  const std::string& kind = contact.Kind;
  // A lambda, so that only telephone and fax values go through the formatter. Numbers it cannot
  // format are collected in env.badPhones, or in the program-wide list when that is null.
  const auto phone = [&] { return FormatPhone(contact.Value, card.Name, env.phones, env.badPhones ? *env.badPhones : BadPhoneList); };
  if (equalsNoCase(kind, "tel")) {
    // The free-call note follows the stored number, so it shows even when the formatter gave up.
    const bool freeCall = contact.Value.starts_with("8-800") || contact.Value.starts_with("8800");
    page += iconRow("ORGTELEPHONE", phone() + (freeCall ? texts().freeCall : "") + commentNote(contact));
    return;
  }
  if (equalsNoCase(kind, "fax")) {
    page += iconRow("ORGFAX", phone() + commentNote(contact));
    return;
  }
  if (equalsNoCase(kind, "web")) return void(page += iconRow("ORGWEB", Escape(contact.Value)));
  if (equalsNoCase(kind, "eml")) return void(page += iconRow("ORGEMAIL", Escape(contact.Value)));
  if (equalsNoCase(kind, "icq")) return void(page += iconRow("ORGICQ", Escape(contact.Value)));
  for (const auto& [legalKind, label] : texts().legalLabels) {
    // The label comes from the table and not from the card, so it needs no escaping.
    if (!equalsNoCase(kind, legalKind)) continue;
    legal += "<table><tr><td width=50>" + label + "</td><td>" + Escape(contact.Value) + "</td></tr></table>";
    return;
  }
}

// A short week is no fault: the page is still built. Outside editor mode it leaves a log line, and
// in editor mode the card file is opened for its author.
void reportShortWeek(const CartRecord& card, const CardPageEnv& env) {
  if (!env.editorMode) {
    if (env.log)
      env.log(std::string("Carts") + kLogSep + "Hours" + kLogSep + card.FilePath + kLogSep +
              "working hours name fewer than 7 days");
    return;
  }
  // A callback, when set, takes the place of the shell call below.
  if (env.openFile) return env.openFile(card.FilePath);
  // Only an author's card file is opened, never a name taken from an archive.
  if (IsCardTextUnder(card.FilePath, env.dataFolder)) ShellE(0, "Open", card.FilePath, "0", "0", kShowNormal);
}

// An empty item or more than 7 days ends the whole page with a fault. Fewer than 7 days are only
// reported, and the days that were read are drawn.
std::optional<CardFault> appendHours(std::string& page, const OfficeRecord& office, const CartRecord& card,
                                     const CardPageEnv& env) {
  const HoursReading reading = ReadWorkingHours(office.Hours);
  switch (reading.Fault) {
    case HoursFault::EmptyItem:
      // The author's editor shows where; no message is needed.
      return CardFault{CardFault::Kind::BrokenData, "", "empty item in the working hours"};
    case HoursFault::TooManyDays:
      return CardFault{CardFault::Kind::BrokenData, texts().tooManyDays, "working hours name more than 7 days"};
    case HoursFault::None: break;
  }
  // More than 7 days has already returned above, so a count other than 7 means a short week here.
  if (reading.Week.DayCount != kDaysInWeek) reportShortWeek(card, env);
  page += DrawWorkingHours(reading.Week);
  page += "<br>";
  return std::nullopt;
}

// For each address the note comes first, then the building line, then the offices. The note is
// escaped before its lines are broken, as the other order would show the break tags as text. On a
// fault page is left half written, and the caller must drop it.
std::optional<CardFault> appendAddresses(std::string& page, std::string& legal, const CartRecord& card,
                                         const CardPageEnv& env) {
  for (const AddressRecord& address : card.Addresses) {
    if (!address.Note.empty())
      page += "<table><tr><td width=50></td><td><b>" + BreakLines(Escape(address.Note)) + "</b></td></tr></table>";
    appendAddressLine(page, address, env);
    for (const OfficeRecord& office : address.Offices) {
      page += "<br>";
      if (!office.Name.empty()) page += "<table><tr><td><b>" + Escape(office.Name) + "</b></td></tr></table>";
      for (const ContactRecord& contact : office.Contacts) appendContact(page, legal, contact, card, env);
      if (!office.Hours.empty())
        if (auto fault = appendHours(page, office, card, env)) return fault;
      page += "<br>";
    }
  }
  return std::nullopt;
}

}  // namespace

// The page grows in a local string and reaches the card only at the end, so a fault leaves
// PageHtml and the folded search copies as they were.
std::optional<CardFault> CartToHTML(CartRecord& card, const CardPageEnv& env) {
  std::string page = "<html><body>";
  page += kCrLf;
  page += "<b>" + Escape(card.Name) + "</b><br>";
  page += kCrLf;
  appendRubrics(page, card, env);
  appendPhotos(page, card, env);
  appendAnnouncement(page, card);
  appendEmployees(page, card);
  appendWeb(page, card);
  appendMail(page, card);
  appendMisc(page, card);
  page += "<img src=res:ORGSEPARATOR></img>";
  std::string legal;
  if (auto fault = appendAddresses(page, legal, card, env)) return fault;
  // The legal details of all offices stand together here, in the order the offices were read.
  page += legal;
  // The description is the authors' own markup.
  if (!card.About.empty())
    page += "<img src=res:ORGSEPARATOR></img><table><tr><td>" + BreakLines(card.About) + "</td></tr></table><br>";
  // This table becomes the end of the page, so the removal of a closing break below takes effect
  // only in kiosk mode, for example after a description.
  if (!env.kioskMode)
    page += "<br><table><tr><td><a href=ts_href:edit><img src=res:ORGEDIT></img></a></td></tr></table>";
  // The page's last line break would only add an empty line under it.
  if (endsWithNoCase(page, "<br>")) page.resize(page.size() - 4);
  page += "</body></html>";
  // The page must be in the card before folding, because the search copy is made from PageHtml.
  card.PageHtml = std::move(page);
  card_search::FoldForSearch(card);
  return std::nullopt;
}

// The builder owns its copy of env, but the map, the rubricator and the bad phone list are only
// pointed to and must outlive it.
PageBuilder MakePageBuilder(CardPageEnv env) {
  return [env = std::move(env)](CartRecord& card) { return CartToHTML(card, env); };
}

}  // namespace torvel_main
