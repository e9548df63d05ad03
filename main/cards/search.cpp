/*
 * Turns a search text and a tag into a sorted list of at most kMaxFound cards. Find picks the mode
 * from the tag, and one of three collectors walks the card table and writes entries whose text key
 * carries the order wanted. Find then sorts and caps the entries, reads the card and address
 * numbers back out of them and fills the parallel result arrays. The word mode relies on folded
 * copies stored in the cards, which FoldForSearch must renew when a page is built; a card whose
 * copies differ in length from its texts is folded for that search alone.
 */
#include "main/cards/search.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "main/cards/map_object_lookup.h"
#include "main/cards/page_text.h"
#include "main/cards/photo_catalogue.h"
#include "main/shell/mdlSortStrings.h"
#include "platform/text/cp1251.h"

namespace card_search {
namespace {

constexpr std::string_view kRubricTag = "rubrika";
constexpr std::string_view kBuildingTag = "adres";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// True for an empty text as well. readNumber rules that out first; PrepareWords makes use of it to
// turn "-" into an empty word, which it then drops.
bool allDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), isDigit);
}

// A whole number of digits with blanks around it; false for anything else or past `max`.
bool readNumber(std::string_view s, long max, long& value) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  // Nine digits fit a 32-bit long, so the conversion cannot overflow and its result needs no
  // check. Leading zeros count towards the nine.
  if (s.empty() || s.size() > 9 || !allDigits(s)) return false;
  long v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  if (v > max) return false;
  value = v;
  return true;
}

// The leading number of a text (blanks before it skipped), as a building id; 0 when there is
// none or it names no map object.
std::int32_t leadingObjectId(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  std::size_t n = 0;
  while (n < s.size() && isDigit(s[n])) ++n;
  // Digits are read up to the first other character, so "123 x" gives 123. A run of ten or more
  // digits is refused rather than cut.
  if (n == 0 || n > 9) return 0;
  long v = 0;
  std::from_chars(s.data(), s.data() + n, v);
  return v >= 1 && v <= MapObjectLookup::kMaxObjectId ? static_cast<std::int32_t>(v) : 0;
}

// Leading zeros make text order agree with number order: with width 8, 9 becomes "00000009" and
// sorts before "00000010". A longer number is kept whole. The value must not be negative.
std::string padded(std::int64_t value, std::size_t width) {
  std::string s = std::to_string(value);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

// A card without a class gets a blank, so that keys and list names still have exactly one class
// character in front.
char sortClass(const CartRecord& card) { return card.SortClass.empty() ? ' ' : card.SortClass[0]; }

// Position of the first occurrence, 1-based; 0 when absent.
std::int64_t position(const std::string& field, const std::string& word) {
  const auto at = field.find(word);
  return at == std::string::npos ? 0 : static_cast<std::int64_t>(at) + 1;
}

// The page lower-cased with its markup blanked out: where a word may be found, at the page's own
// positions.
std::string blankedPage(std::string_view page) {
  std::string folded = platform::text::lower(page);
  bool inTag = false;
  for (char& c : folded) {
    if (c == '<') inTag = true;
    // Taken before the character is overwritten, so that the closing ">" is blanked too. A ">"
    // outside a tag stays as text, and a "<" that is never closed blanks the rest of the page.
    const bool closes = inTag && c == '>';
    if (inTag) c = '\0';
    if (closes) inTag = false;
  }
  return folded;
}

// Packs the text between markup into one string and notes for each run its start there and in the
// page. "<p>Ab</p>c" gives the text "ab", NUL, "c", NUL with the runs (0,3) and (3,9). The NUL
// after a run keeps a word from matching across markup.
FoldedPage foldPage(std::string_view page) {
  const std::string blanked = blankedPage(page);
  FoldedPage out;
  out.pageSize = page.size();
  std::size_t at = 0;
  while (at < blanked.size()) {
    if (blanked[at] == '\0') {
      ++at;
      continue;
    }
    const std::size_t end = std::min(blanked.find('\0', at), blanked.size());
    out.runs.emplace_back(static_cast<std::uint32_t>(out.text.size()), static_cast<std::uint32_t>(at));
    out.text.append(blanked, at, end - at);
    out.text += '\0';
    at = end;
  }
  out.text.shrink_to_fit();
  out.runs.shrink_to_fit();
  return out;
}

// Position of the first occurrence in the page, 1-based over the whole page; 0 when absent. A word
// lies within one run, since it holds no NUL; the rare word that does is sought in the blanked
// page itself.
std::int64_t position(const FoldedPage& folded, const std::string& word, const std::string& page) {
  // In the packed text such a word could match the NUL that ends a run, where a stretch of markup
  // of any length has shrunk to one character. The blanked page keeps one NUL for each markup
  // character.
  if (word.find('\0') != std::string::npos) return position(blankedPage(page), word);
  const auto at = folded.text.find(word);
  if (at == std::string::npos) return 0;
  // Finds the first run that starts after the match and steps back to the one holding it. The
  // first run starts at 0, so there is a run to step back to as long as the word is not empty. In
  // the example at foldPage, "c" is found at 3, in run (3,9), and gives position 10.
  auto run = std::upper_bound(folded.runs.begin(), folded.runs.end(), at,
                              [](std::size_t a, const auto& r) { return a < r.first; });
  --run;
  return static_cast<std::int64_t>(run->second + (at - run->first)) + 1;
}

struct Entry {
  std::string key;
  long card = 0;
  long address = 0;  // 0 outside the building mode
};

void collectWords(std::string_view text, const CartTable& carts, std::vector<Entry>& out) {
  const std::vector<SearchWord> all = PrepareWords(text);
  // Without words the loop below would reject no card and list the whole table.
  if (all.empty()) return;
  // A pasted text may repeat a word thousands of times: each counts, but is sought once.
  std::vector<std::pair<SearchWord, std::int64_t>> words;
  for (const auto& w : all) {
    auto same = std::find_if(words.begin(), words.end(), [&](const auto& x) { return x.first.plain == w.plain; });
    if (same == words.end())
      words.emplace_back(w, 1);
    else
      ++same->second;
  }
  // Kept outside the loop so that its buffers can be used again for the next card that needs
  // folding.
  CartRecord scratch;
  for (long i = 1; i <= carts.Count(); ++i) {
    const CartRecord* card = &carts[i];
    // Lengths alone are compared, which is cheap but does not notice a text replaced by another of
    // equal length. Code that changes these fields must therefore run FoldForSearch itself.
    if (card->FoldedPageText.pageSize != card->PageHtml.size() || card->FoldedKeywords.size() != card->Keywords.size() ||
        card->FoldedSearchText.size() != card->SearchText.size()) {
      // A card whose page was built without its folded copies is folded here, for this run.
      scratch = *card;
      FoldForSearch(scratch);
      card = &scratch;
    }
    std::int64_t score = 0;
    bool found = true;
    for (const auto& [w, count] : words) {
      // A field without the word adds 0, so the sum is 0 just when all three lack it. A word at 1
      // in the keywords and 10 in the page gives 11, or 22 when it was typed twice.
      const std::int64_t p = position(card->FoldedKeywords, w.plain) + position(card->FoldedPageText, w.escaped, card->PageHtml) +
                             position(card->FoldedSearchText, w.plain);
      if (p == 0) {
        found = false;
        break;
      }
      score += p * count;
    }
    if (!found) continue;
    // The class comes first, then the score: class 3 with score 11 gives "300000011". Within a
    // class, cards with the words nearer the start come first.
    out.push_back({std::string(1, sortClass(*card)) + padded(score, 8), i, 0});
  }
}

void collectRubric(std::string_view text, const CartTable& carts, const RubricNames& rubrics, std::vector<Entry>& out) {
  for (long i = 1; i <= carts.Count(); ++i) {
    const CartRecord& card = carts[i];
    if (!card.CartId.empty() && card.CartId[0] == 'G') continue;
    for (const auto& id : card.Rubrics) {
      long number = 0;
      // Empty or unreadable items of the rubric list are passed over.
      if (!readNumber(id, RubricNames::kMaxNumber, number)) continue;
      // Compares names, not numbers, so rubrics that share a name are found together. ModeOf lets
      // no empty text through to here; it would match the numbers that have no name.
      if (rubrics(number) != text) continue;
      // Class 5 goes behind the others through its "B". Another card with sort value "100" and id
      // CA0001 gets "A0100 CA0001 00000000".
      const std::string head =
          sortClass(card) == '5' ? std::string("B0000") : "A" + FourDigitSortKey(card.SortKey);
      out.push_back({head + " " + card.CartId + " 00000000", i, 0});
      // One entry for a card, even when several of its rubrics bear the name.
      break;
    }
  }
}

void collectBuilding(std::int32_t building, const CartTable& carts, std::vector<Entry>& out) {
  // Addresses with free text carry building 0, so a search for 0 would list them all.
  if (building == 0) return;
  for (long i = 1; i <= carts.Count(); ++i) {
    const CartRecord& card = carts[i];
    // Cards whose id starts with "G" get "0" and so come before the digits 1 to 9. The card index
    // follows, which keeps table order within a class: card 12 of class 3 gives "30000012".
    const char head = !card.CartId.empty() && card.CartId[0] == 'G' ? '0' : sortClass(card);
    for (std::size_t j = 0; j < card.Addresses.size(); ++j)
      if (card.Addresses[j].BuildingId == building)
        out.push_back({std::string(1, head) + padded(i, 7), i, static_cast<long>(j) + 1});
  }
}

void appendPhotos(std::string& text, const CartRecord& card, SearchMode mode, std::int32_t building,
                  const PhotoCatalogue* photos) {
  if (card.Photos.empty()) return;
  // In building mode a card whose first address is elsewhere leaves out the photos that the
  // catalogue links; without a catalogue none are left out. In the other modes all its photos are
  // added.
  const bool all = mode != SearchMode::Building || (!card.Addresses.empty() && card.Addresses[0].BuildingId == building);
  std::string_view rest = card.Photos;
  while (!rest.empty()) {
    const auto blank = rest.find(' ');
    const std::string_view id = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    if (id.empty()) continue;
    if (!all && photos && photos->Linked(id)) continue;
    text.append(id);
    text += ' ';
  }
}

}  // namespace

SearchMode ModeOf(std::string_view tag, std::string_view text) {
  if (tag == kRubricTag) return text.empty() ? SearchMode::Words : SearchMode::Rubric;
  // The building tag is matched by its beginning, as the id follows it, while the rubric tag must
  // match whole.
  if (tag.substr(0, kBuildingTag.size()) == kBuildingTag) return SearchMode::Building;
  return SearchMode::Words;
}

std::string TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

std::vector<SearchWord> PrepareWords(std::string_view text) {
  std::vector<SearchWord> words;
  std::size_t start = 0;
  // A start one past the end marks that the last word was taken. A text that ends in a blank
  // yields one more, empty word, which is dropped below.
  while (start <= text.size()) {
    const auto blank = text.find(' ', start);
    std::string word(text.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
    start = blank == std::string_view::npos ? text.size() + 1 : blank + 1;
    // "12-34-56" becomes "123456", the form in which the search text is written, while "a-1" keeps
    // its dash.
    std::string digits;
    for (char c : word)
      if (c != '-') digits += c;
    // A telephone number written with dashes is sought without them.
    if (allDigits(digits)) word = std::move(digits);
    // An empty word would stand at position 1 of every field and find every card.
    if (word.empty()) continue;
    std::string plain = platform::text::lower(word);
    // Escaped first and lower-cased afterwards, the same order in which the page's text got its
    // folded form.
    std::string escaped = platform::text::lower(card_page::Escape(word));
    words.push_back({std::move(plain), std::move(escaped)});
  }
  return words;
}

void FoldForSearch(CartRecord& card) {
  card.FoldedKeywords = platform::text::lower(card.Keywords);
  card.FoldedSearchText = platform::text::lower(card.SearchText);
  card.FoldedPageText = foldPage(card.PageHtml);
}

std::int64_t Score(const CartRecord& card, const std::vector<SearchWord>& words) {
  // Works on a folded copy, so the card stays untouched and its stored copies need not be up to
  // date. A repeated word adds its positions again, which matches the count in collectWords.
  CartRecord folded = card;
  FoldForSearch(folded);
  std::int64_t score = 0;
  for (const auto& w : words) {
    const std::int64_t p = position(folded.FoldedKeywords, w.plain) + position(folded.FoldedPageText, w.escaped, folded.PageHtml) +
                           position(folded.FoldedSearchText, w.plain);
    if (p == 0) return 0;
    score += p;
  }
  return score;
}

std::string FourDigitSortKey(std::string_view sortKey) {
  long value = 0;
  // "7" becomes "0007" and " 12345 " becomes "12345". A number of ten or more digits fails here
  // and is returned as it stands.
  if (!readNumber(sortKey, 999999999, value)) return std::string(sortKey);
  return padded(value, 4);
}

std::string NoteInList(std::string_view note) {
  std::string out(note);
  if (out.empty()) return out;
  // A capital is a character that has a different small form; digits, blanks and signs do not
  // count. The cast keeps Cyrillic bytes from turning negative. So "Вход" becomes "вход", while
  // "АТС" is kept.
  const auto up = [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return platform::text::toUpper(b) == b && platform::text::toLower(b) != b;
  };
  if (out.size() >= 2 && up(out[0]) && up(out[1])) return out;
  out[0] = static_cast<char>(platform::text::toLower(static_cast<unsigned char>(out[0])));
  return out;
}

SearchResult Find(std::string_view text, std::string_view tag, const SearchData& data) {
  SearchResult result;
  result.mode = ModeOf(tag, text);
  std::vector<Entry> found;
  std::int32_t building = 0;
  switch (result.mode) {
    case SearchMode::Words:
      collectWords(text, data.carts, found);
      break;
    case SearchMode::Rubric:
      collectRubric(text, data.carts, data.rubrics, found);
      break;
    case SearchMode::Building:
      // Skips "adres" and the one character after it. The min keeps substr from throwing on a tag
      // of just five characters, which then gives building 0 and an empty list.
      building = leadingObjectId(tag.substr(std::min<std::size_t>(6, tag.size())));
      collectBuilding(building, data.carts, found);
      break;
  }
  if (found.empty()) return result;

  StringArray keys;
  keys.items.reserve(found.size());
  for (const auto& e : found) keys.items.push_back(e.key + "|" + std::to_string(e.card) + "|" + std::to_string(e.address));
  // The same stable order as mdlSortStrings' Text sort, without its copying merge passes.
  std::stable_sort(keys.items.begin(), keys.items.end(),
                   [](const std::string& a, const std::string& b) { return mdlSortStrings::CompareText(a, b) < 0; });
  // Cut after sorting, so that the entries dropped are the last in order and not the last in the
  // table.
  if (static_cast<long>(keys.items.size()) > kMaxFound) keys.items.resize(kMaxFound);
  result.entries = std::move(keys.items);
  result.FoundCartCount = static_cast<long>(result.entries.size());

  result.sName.lowerBound = result.sCart.lowerBound = result.lImage.lowerBound = result.FoundCarts.lowerBound = 1;
  for (const auto& entry : result.entries) {
    // The bars are sought from the right, because the key may hold text from the card with a bar
    // of its own. "300000011|12|0" gives card 12 and address 0.
    const auto bar2 = entry.rfind('|');
    const auto bar1 = entry.rfind('|', bar2 - 1);
    const long i = std::stol(entry.substr(bar1 + 1, bar2 - bar1 - 1));
    const long j = std::stol(entry.substr(bar2 + 1));
    const CartRecord& card = data.carts[i];
    // The class character stays in front of the name in the list array.
    std::string name = std::string(1, sortClass(card)) + card.Name;
    // Outside building mode the address number is 0, so no note is added.
    if (result.mode == SearchMode::Building && j >= 1 && j <= static_cast<long>(card.Addresses.size()) &&
        !card.Addresses[j - 1].Note.empty())
      name += ", " + NoteInList(card.Addresses[j - 1].Note);
    result.sName.items.push_back(std::move(name));
    result.sCart.items.push_back(card.CartId);
    result.lImage.items.push_back(card.LogoSize);
    result.FoundCarts.items.push_back(static_cast<std::int32_t>(i));
    appendPhotos(result.photoText, card, result.mode, building, data.photos);
  }
  while (!result.photoText.empty() && result.photoText.back() == ' ') result.photoText.pop_back();
  return result;
}

}  // namespace card_search
