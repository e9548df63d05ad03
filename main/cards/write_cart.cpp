/*
 * Turns a card record into the text of its card file and puts that text on disk. CartText writes
 * the lines in a fixed order through CardText, which appends to the caller's string and keeps the
 * reason for a refusal. The helpers return false as soon as a value cannot be stored, and that
 * reason travels up as the outcome. WriteCart builds the whole text first and touches the file
 * only when that succeeded.
 */
#include "main/cards/write_cart.h"

#include <string_view>

#include "platform/sys/atomic_file.h"
#include "platform/sys/path.h"
#include "platform/text/cp1251.h"

namespace torvel_main {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// Any line break (CR LF, CR or LF) becomes the two characters "\n".
std::string escapeBreaks(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c != '\r' && c != '\n') {
      out += c;
      continue;
    }
    out += "\\n";
    // Skip the LF of a CR LF pair, so that it counts as one break. LF followed by CR still counts
    // as two.
    if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
  }
  return out;
}

// Holds a reference to the output string, which must outlive it. The error stays empty until fail
// is called.
class CardText {
 public:
  explicit CardText(std::string& out) : out_(out) {}

  // Breaks are escaped here for the whole value, so lists can be built from raw items. The key
  // comes with its own "=".
  void line(std::string_view key, std::string_view value) {
    (out_ += key) += escapeBreaks(value);
    out_ += kCrLf;
  }

  // A list item; a "|" in it would split it in two on reading.
  bool item(std::string& list, std::string_view key, std::string_view value, const char* field) {
    // Tested before the list is touched, so a refused item leaves it as it was.
    if (value.find('|') != std::string_view::npos) return fail(field, "|");
    if (!list.empty()) list += '|';
    (list += key) += value;
    return true;
  }

  // Returns false so that a caller can record the reason and give up in one statement.
  bool fail(const char* field, const char* character) {
    error_ = std::string("\"") + character + "\" inside " + field;
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  std::string& out_;
  std::string error_;
};

// An empty text counts as blank too; a tab does not.
bool blankOnly(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

enum class MiscPass { Phones, Links, Others };

// Kinds are compared without regard to case, and an unknown kind falls into the last group, so it
// is still written.
MiscPass passOf(const MiscRecord& misc) {
  using platform::text::equalsNoCase;
  if (equalsNoCase(misc.Kind, "tel") || equalsNoCase(misc.Kind, "fax")) return MiscPass::Phones;
  if (equalsNoCase(misc.Kind, "web") || equalsNoCase(misc.Kind, "eml") || equalsNoCase(misc.Kind, "icq"))
    return MiscPass::Links;
  return MiscPass::Others;
}

bool writeMisc(CardText& text, const CartRecord& card) {
  std::string list;
  bool any = false;
  // One walk over the items per group keeps the record's order inside each group: web, tel, fax
  // comes out as tel, fax, web.
  for (MiscPass pass : {MiscPass::Phones, MiscPass::Links, MiscPass::Others}) {
    for (const MiscRecord& misc : card.Misc) {
      // An item without a kind is dropped before the character check, so its value cannot cause a
      // refusal.
      if (misc.Kind.empty() || passOf(misc) != pass) continue;
      for (const std::string* part : {&misc.Kind, &misc.Value})
        for (const char* bad : {"|", "~"})
          if (part->find(bad[0]) != std::string::npos) return text.fail("a misc item", bad);
      if (any) list += '|';
      any = true;
      (list += misc.Kind) += '~';
      list += misc.Value;
    }
  }
  // Only keyed items are written: with none, no line at all, so an unchanged card saves the same.
  if (any) text.line("misc=", list);
  return true;
}

bool writeOffice(CardText& text, const OfficeRecord& office) {
  std::string list;
  if (!office.Name.empty() && !text.item(list, "txt ", office.Name, "an office name")) return false;
  if (!office.Hours.empty() && !text.item(list, "wrk ", office.Hours, "working hours")) return false;
  for (const ContactRecord& contact : office.Contacts) {
    // Both blanks are written even when a part is empty, so a contact without a comment ends in a
    // blank.
    const std::string item = contact.Kind + " " + contact.Value + " " + contact.Comment;
    if (!text.item(list, "", item, "a contact")) return false;
  }
  // An office with no content still gets its line, with nothing after the key.
  text.line("offc=", list);
  return true;
}

bool writeAddress(CardText& text, const AddressRecord& address) {
  std::string list;
  if (!text.item(list, "idx ", address.Idx, "an address")) return false;
  if (!address.Note.empty() && !text.item(list, "txt ", address.Note, "an address note")) return false;
  // The numbers decide whether there is a position, and a zero in either leaves it out; what is
  // written is the position's own text.
  if (address.PosXValue != 0 && address.PosYValue != 0 &&
      !text.item(list, "pos ", address.PosX + " " + address.PosY, "a position"))
    return false;
  // The address line must come before its offices: their lines name no address, so order alone
  // ties them to it.
  text.line("adrs=", list);
  for (const OfficeRecord& office : address.Offices)
    if (!writeOffice(text, office)) return false;
  return true;
}

}  // namespace

// On a refusal the string keeps the lines added so far, so look at the outcome before using it.
WriteOutcome CartText(const CartRecord& card, std::string& out) {
  out.clear();
  CardText text(out);
  text.line("name=", card.Name);
  if (!blankOnly(card.SortKey)) text.line("sort=", card.SortKey);
  if (!card.Rubrics.empty()) {
    std::string list;
    for (const std::string& id : card.Rubrics) {
      if (id.find('|') != std::string::npos) return {"\"|\" inside a rubric id"};
      // Compares addresses, not values, to find the first id. Equal ids therefore still get a bar
      // between them, and an empty first id keeps its place.
      if (&id != &card.Rubrics.front()) list += '|';
      list += id;
    }
    text.line("tag2=", list);
  }
  const std::pair<std::string_view, const std::string*> plain[] = {
      {"abou=", &card.About}, {"webb=", &card.Web},       {"phot=", &card.Photos},
      {"mail=", &card.Mail},  {"empl=", &card.Employees}, {"tag3=", &card.Keywords}};
  // Empty values get no line, unlike the name, which is written even when empty.
  for (const auto& [key, value] : plain)
    if (!value->empty()) text.line(key, *value);
  if (!writeMisc(text, card)) return {text.error()};
  for (const AddressRecord& address : card.Addresses)
    if (!writeAddress(text, address)) return {text.error()};
  return {};
}

WriteOutcome WriteCart(const CartRecord& card, const std::string& path) {
  std::string text;
  // A refused record returns here, before the path is used.
  if (WriteOutcome outcome = CartText(card, text); !outcome.ok()) return outcome;
  const std::string target = platform::sys::resolveNoCase(platform::sys::nativePath(path));
  std::string error = platform::sys::replaceFileAtomically(target, text);
  if (!error.empty()) return {std::move(error)};
  return {};
}

}  // namespace torvel_main
