#pragma once
// The card search without the window: from the search box's text and tag to the sorted, capped
// result list and the arrays the result list is filled from. Three modes, chosen by the tag:
//
//   ""  (or any other)   words: every word must stand in the card's keywords, page or search text;
//                        the score is the sum of the words' 1-based positions in the three fields
//   "rubrika"            rubric: the cards filed under the rubric whose name is the text (case counts)
//   "adres<c><id>"       building: one entry per address of a card in map object <id>
//
// Work entries are "<sort key>|<card index>|<address index>" and sort with mdlSortStrings' Text
// comparison; at most kMaxFound are kept. Texts are system text (Windows-1251 bytes).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "main/cards/cart_table.h"
#include "main/cards/rubric_names.h"
#include "main/shell/vb_array.h"

class PhotoCatalogue;

namespace card_search {

// The result list shows at most this many cards.
inline constexpr long kMaxFound = 100;

enum class SearchMode { Words, Rubric, Building };

// The mode of a tag and trimmed text; a rubric tag with an empty text finds nothing (Words of "").
SearchMode ModeOf(std::string_view tag, std::string_view text);

// The search box's text without leading and trailing blanks.
std::string TrimBlanks(std::string_view text);

// One word as it is sought: folded, and folded with the page's escaping.
struct SearchWord {
  std::string plain;    // in the keywords and the search text
  std::string escaped;  // in the page
};

// Splits at single blanks; removes the dashes of a word that is digits apart from them; drops
// empty words, so "-" or a doubled blank add nothing.
std::vector<SearchWord> PrepareWords(std::string_view text);

// Renews the card's folded copies of its keywords, search text and page (the page's markup blanked
// out, so that a word is found only in the page's text while its position still counts over the
// whole page). Run whenever the page is built again.
void FoldForSearch(CartRecord& card);

// The score of a card for the words: the sum of their positions, 0 when one of them is missing.
std::int64_t Score(const CartRecord& card, const std::vector<SearchWord>& words);

// A card's sort value written with at least four digits when it is a number (blanks around it
// allowed); an empty value stays empty; any other text is kept.
std::string FourDigitSortKey(std::string_view sortKey);

// A building note as it follows the name: the first character lower-cased unless the first two
// are capitals already.
std::string NoteInList(std::string_view note);

struct SearchData {
  const CartTable& carts;
  const RubricNames& rubrics;
  const PhotoCatalogue* photos = nullptr;  // null: no photo counts as linked to a building
};

struct SearchResult {
  SearchMode mode = SearchMode::Words;
  std::vector<std::string> entries;  // the kept work entries, in list order
  long FoundCartCount = 0;
  // 1-based, FoundCartCount elements each (empty when nothing was found).
  StringArray sName;
  StringArray sCart;
  VbArray<std::int32_t> lImage;
  VbArray<std::int32_t> FoundCarts;
  std::string photoText;  // photo ids separated by blanks, for the map
};

// Collects, sorts, caps and builds the list for a trimmed text and the box's tag.
SearchResult Find(std::string_view text, std::string_view tag, const SearchData& data);

}  // namespace card_search
