#pragma once
// One card in memory: what its card text holds, plus what the reader derives from it (card id,
// logotype size, sort class, search text, building ids and address texts, the page). Texts are
// system text (Windows-1251 bytes). A record nobody has filled holds empty texts, zeros and
// empty lists.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One item of an office line that names a way to reach the office or one of its details.
struct ContactRecord {
  std::string Kind;     // the item key's first three characters: "tel", "fax", "rs_" …
  std::string Value;    // the item's value up to its first blank
  std::string Comment;  // the rest after that blank
};

// One "offc=" line.
struct OfficeRecord {
  std::vector<ContactRecord> Contacts;
  std::string Name;   // "txt " item
  std::string Hours;  // "wrk " item
};

// One "adrs=" line and the offices that follow it.
struct AddressRecord {
  std::string Idx;          // "idx " item as written
  std::string AddressText;  // the building's street and house (and suffix), or the free address text
  std::int32_t BuildingId = 0;  // map object id of the building; 0 when none
  std::string PosX;         // "pos " item, first number as written
  std::string PosY;         // "pos " item, second number as written
  double PosXValue = 0;     // the numbers; the writer keeps "pos " only when both are non-zero
  double PosYValue = 0;
  std::string Note;         // "txt " item
  std::vector<OfficeRecord> Offices;
};

// One "misc=" item: kind "~" value.
struct MiscRecord {
  std::string Kind;
  std::string Value;
};

// A page's text as the word search reads it: lower-cased, the runs of text between the markup each
// followed by one NUL (so that no word is found across a tag), with where each run starts in the
// page, so that a word's position still counts over the whole page, markup included. A page is
// mostly markup: this keeps a small part of it.
struct FoldedPage {
  std::string text;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // (start in text, start in the page)
  std::size_t pageSize = 0;                                   // of the page it was made from
};

struct CartRecord {
  std::string Name;
  std::string SortKey;
  std::vector<std::string> Rubrics;  // rubric ids as written, empty items kept
  std::string About;
  std::string Photos;  // photo ids separated by blanks; always empty in kiosk mode
  std::string Web;
  std::string Mail;
  std::vector<MiscRecord> Misc;
  std::vector<AddressRecord> Addresses;
  std::string FilePath;  // the card file's full path, or the archive member's name
  std::string CartId;    // "CA0001", "G00123" …
  std::string PageHtml;  // the card's page, built when the card is read
  std::int32_t LogoSize = 0;  // bytes of the card's logotype; 0 when there is none
  std::string SortClass;      // "1", "3", "4", "5" or "6"; empty only for an empty card text
  std::string SearchText;     // contact values and keywords for the word search
  std::string Employees;
  std::string Keywords;
  std::string Announce1;  // set by the announcement feed, never by the reader
  std::string Announce2;
  std::string StopMark;   // "Остановка" (system text) for a bus stop, else empty
  // Lower-cased copies for the word search, renewed with the page (card_search::FoldForSearch);
  // the page's copy holds its text alone (FoldedPage).
  std::string FoldedKeywords;
  FoldedPage FoldedPageText;
  std::string FoldedSearchText;
};
