/*
 * Gathers the news rows for the strip and hands them out one at a time. GetRSS empties both feeds
 * and starts their reads; each finished read is turned into plain markup in the program's code
 * page, parsed into parallel lists of dates, titles and links, and merged by RebuildNewsList with
 * the built-in rows and those from AddNews. ShowNextNews walks the merged list and remembers the
 * link for each logo, which ClickImage opens. Element 0 of the item lists and of the merged list
 * stays empty, so real entries count from 1. The recoding tables at the top serve the feed whose
 * text is not in the program's code page.
 */
#include "main/informers/torvel_rssnews.h"

#include "main/codecs/xml_engine.h"
#include "main/informers/mdlTimeConversions.h"
#include "main/shell/log.h"
#include "main/shell/open_web_link.h"
#include "main/shell/torvel_main.h"
#include "platform/text/cp1251.h"
#include "platform/ui/scheduler.h"

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <cctype>

namespace informers {

namespace {

// These tags are the fourth field of a row. ShowNextNews and imageLink compare them exactly, case
// included, to choose which link to keep or return.
constexpr std::string_view kLogoRegNum = "LOGOREGNUM";
constexpr std::string_view kLogoNewsProm = "LOGONEWSPROM";
constexpr std::string_view kLogoOwn = "LOGOqelvar";

// The byte of each Cyrillic letter, in alphabet order А..Я then а..я, then Ё and ё.
using LetterBytes = std::array<unsigned char, 66>;

LetterBytes cp1251Letters() {
  LetterBytes b{};
  // In CP1251 the 64 letters stand in one block from 0xC0 to 0xFF; Ё and ё lie outside it and are
  // set by hand.
  for (int i = 0; i < 64; ++i) b[i] = static_cast<unsigned char>(0xC0 + i);
  b[64] = 0xA8;
  b[65] = 0xB8;
  return b;
}

// Defined for 2, 3 and 5. Another id would leave zeros, and buildTable, which subtracts 0x80 from
// each byte, would index outside its arrays.
LetterBytes lettersOf(int id) {
  LetterBytes b{};
  switch (id) {
    case 2:  // CP866
      for (int i = 0; i < 32; ++i) b[i] = static_cast<unsigned char>(0x80 + i);
      // The small letters are split in CP866: а to п at 0xA0 to 0xAF, р to я at 0xE0 to 0xEF.
      for (int i = 0; i < 16; ++i) b[32 + i] = static_cast<unsigned char>(0xA0 + i);
      for (int i = 16; i < 32; ++i) b[32 + i] = static_cast<unsigned char>(0xE0 + i - 16);
      b[64] = 0xF0;
      b[65] = 0xF1;
      break;
    case 3: {  // KOI8-R: the letters stand in Latin-like order, small ones first
      static constexpr int kOrder[32] = {30, 0,  1,  22, 4,  5,  20, 3,  21, 8,  9,  10, 11, 12, 13, 14,
                                         15, 31, 16, 17, 18, 19, 6,  2,  28, 27, 7,  24, 29, 25, 23, 26};
      // kOrder[k] is the alphabet index of the letter at place k of the block. For k = 0 it is 30,
      // so ю gets 0xC0 and Ю 0xE0; for k = 1 it is 0, so а gets 0xC1 and А 0xE1.
      for (int k = 0; k < 32; ++k) {
        b[32 + kOrder[k]] = static_cast<unsigned char>(0xC0 + k);
        b[kOrder[k]] = static_cast<unsigned char>(0xE0 + k);
      }
      b[64] = 0xB3;
      b[65] = 0xA3;
      break;
    }
    case 5:  // ISO 8859-5
      for (int i = 0; i < 64; ++i) b[i] = static_cast<unsigned char>(0xB0 + i);
      b[64] = 0xA1;
      b[65] = 0xF1;
      break;
  }
  return b;
}

const char* iconvName(int id) { return id == 2 ? "CP866" : id == 3 ? "KOI8-R" : "ISO-8859-5"; }

// Maps the upper half of CP1251 onto the upper half of the other code page, indexed by byte less
// 0x80. Three passes fill it: the letters, then what iconv can convert, then the leftovers. Each
// target byte is used once, which is what lets byteMap turn the table round.
std::array<unsigned char, 128> buildTable(int id) {
  std::array<unsigned char, 128> table{};
  std::array<bool, 128> filled{}, used{};
  const LetterBytes from = cp1251Letters(), to = lettersOf(id);
  for (std::size_t i = 0; i < from.size(); ++i) {
    // For CP866 the letter А is 0xC0 in CP1251, so entry 0x40 becomes 0x80. Fixing the letters
    // first means they do not depend on iconv; if it cannot be opened, only the other characters
    // change.
    table[from[i] - 0x80] = to[i];
    filled[from[i] - 0x80] = used[to[i] - 0x80] = true;
  }
  // The other characters keep the code page's own byte where it has one.
  if (iconv_t cd = ::iconv_open(iconvName(id), "CP1251"); cd != iconv_t(-1)) {
    for (int p = 0; p < 128; ++p) {
      if (filled[p]) continue;
      char in = static_cast<char>(0x80 + p), out[4];
      char* inPtr = &in;
      char* outPtr = out;
      std::size_t inLeft = 1, outLeft = sizeof out;
      ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
      // A character that the target page lacks, or that does not come out as one byte, is left for
      // the last pass.
      if (::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == std::size_t(-1) || outPtr - out != 1) continue;
      const auto byte = static_cast<unsigned char>(out[0]);
      // A byte below 0x80 would collide with plain ASCII, and a used one would give two characters
      // the same code.
      if (byte < 0x80 || used[byte - 0x80]) continue;
      table[p] = byte;
      filled[p] = used[byte - 0x80] = true;
    }
    ::iconv_close(cd);
  }
  // The rest pair up in ascending order, so every table stays one-to-one.
  int next = 0;
  // Every entry filled so far has marked one target byte as used, so there are as many free bytes
  // as open entries and `next` cannot run past the end.
  for (int p = 0; p < 128; ++p) {
    if (filled[p]) continue;
    while (used[next]) ++next;
    table[p] = static_cast<unsigned char>(0x80 + next);
    used[next] = true;
  }
  return table;
}

// The needles' first characters have no case. Candidates are found by a character that is rare in
// markup: the second one when the first is an angle bracket. Every replacement is at most as long
// as its needle, so the text shrinks in place: a feed of megabytes is not copied for a header.
void replaceNoCase(std::string& text, std::string_view what, std::string_view with) {
  // For "<?xml" the search looks for "?", which spares a comparison at every tag of the feed.
  const std::size_t lead = what.size() > 1 && (what[0] == '<' || what[0] == '>') ? 1 : 0;
  char* const d = text.data();
  std::size_t from = 0, to = 0;  // read and write positions: the bytes from `from` on are untouched
  // Starting at `lead` keeps hit - lead from going below zero.
  for (std::size_t hit = text.find(what[lead], lead); hit != std::string::npos;) {
    const std::size_t at = hit - lead;
    if (!platform::text::equalsNoCase(std::string_view(text).substr(at, what.size()), what)) {
      hit = text.find(what[lead], hit + 1);
      continue;
    }
    // Moves the untouched text between two matches down to the write position. The ranges can
    // overlap, hence memmove.
    std::memmove(d + to, d + from, at - from);
    to += at - from;
    std::memcpy(d + to, with.data(), with.size());
    to += with.size();
    from = at + what.size();
    // The search goes on behind the needle, so replaced text is not looked at again.
    hit = text.find(what[lead], from + lead);
  }
  // `from` moves only with a replacement, so zero means that nothing matched and the text is
  // unchanged.
  if (from == 0) return;
  // Brings down the tail after the last match. With "a]]>b" and an empty replacement, `to` is 1
  // and `from` 4, so "b" moves to place 1 and the length becomes 2.
  std::memmove(d + to, d + from, text.size() - from);
  text.resize(to + (text.size() - from));
}

void replaceQuotRefs(std::string& row) {
  replaceNoCase(row, "&quot;", "\"");
}

// The parts are views into the row and must not outlive it. An empty row gives one empty part, and
// n separators give n + 1 parts.
std::vector<std::string_view> splitRow(std::string_view row) {
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t at = row.find(kNewsFieldSeparator, from);
    parts.push_back(row.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + kNewsFieldSeparator.size();
  }
}

}  // namespace

const std::array<unsigned char, 128>& RecodeTable(int id) {
  // Built on the first call and kept, so the returned references stay valid. An id other than 2
  // and 5 gets the KOI8-R table.
  static const std::array<unsigned char, 128> cp866 = buildTable(2), koi8r = buildTable(3), iso = buildTable(5);
  return id == 2 ? cp866 : id == 5 ? iso : koi8r;
}

namespace {

bool knownCodePage(int id) { return id == 1 || id == 2 || id == 3 || id == 5; }

// Whole-byte maps (bytes below 128 stay): from a code page to the program's, and back.
using ByteMap = std::array<unsigned char, 256>;
const ByteMap& byteMap(int id, bool toProgram) {
  static const auto make = [](int page, bool inverse) {
    ByteMap map{};
    for (int b = 0; b < 256; ++b) map[b] = static_cast<unsigned char>(b);
    const auto& table = RecodeTable(page);
    for (int p = 0; p < 128; ++p) {
      // The inverse has no gaps or clashes because each table is one-to-one over the upper 128
      // bytes.
      if (inverse) map[table[p]] = static_cast<unsigned char>(0x80 + p);
      else map[0x80 + p] = table[p];
    }
    return map;
  };
  static const ByteMap maps[3][2] = {{make(2, false), make(2, true)}, {make(3, false), make(3, true)},
                                     {make(5, false), make(5, true)}};
  // Ids other than 2 and 3 fall to the ISO maps, so callers must rule out 1 and unknown ids first,
  // as recodeInPlace does.
  return maps[id == 2 ? 0 : id == 3 ? 1 : 2][toProgram ? 1 : 0];
}

// Goes by way of the program's code page, id 1: from 2 to 3 the text passes through both maps,
// while with 1 at either end one map is enough. Equal or unknown ids leave the text as it is.
void recodeInPlace(std::string& s, int sourceId, int targetId) {
  if (sourceId == targetId || !knownCodePage(sourceId) || !knownCodePage(targetId)) return;
  const auto apply = [&s](const ByteMap& map) {
    for (char& c : s) c = static_cast<char>(map[static_cast<unsigned char>(c)]);
  };
  if (sourceId != 1) apply(byteMap(sourceId, true));
  if (targetId != 1) apply(byteMap(targetId, false));
}

}  // namespace

std::string Recode(std::string_view text, int sourceId, int targetId) {
  std::string s(text);
  recodeInPlace(s, sourceId, targetId);
  return s;
}

namespace {

void appendNewsField(std::string& out, std::string_view text) {
  // Most fields hold no separator and are appended whole, without the loop over single characters.
  if (text.find(kNewsFieldSeparator) == std::string_view::npos) {
    out.append(text);
    return;
  }
  // Where the separator occurs, the whole run of bars shrinks to a single one, while shorter runs
  // stay. The loop counts on a separator of three characters that begins with a bar; with another
  // one the inner loop would not move on.
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i, 3) == kNewsFieldSeparator) {
      out.push_back('|');
      while (i < text.size() && text[i] == '|') ++i;
      continue;
    }
    out.push_back(text[i++]);
  }
}

// Writes the row into `row`, whose storage is reused.
void assignNewsRow(std::string& row, std::string_view date, std::string_view title, std::string_view link,
                   std::string_view logo) {
  row.clear();
  // Enough for the finished row, since appendNewsField can shorten a field but not lengthen it.
  row.reserve(date.size() + title.size() + link.size() + logo.size() + 3 * kNewsFieldSeparator.size());
  appendNewsField(row, date);
  for (std::string_view field : {title, link, logo}) {
    row += kNewsFieldSeparator;
    appendNewsField(row, field);
  }
}

}  // namespace

std::string NewsField(std::string_view text) {
  std::string out;
  appendNewsField(out, text);
  return out;
}

std::string NewsRow(std::string_view date, std::string_view title, std::string_view link, std::string_view logo) {
  std::string row;
  assignNewsRow(row, date, title, link, logo);
  return row;
}

namespace {

// Fills `items` from the feed's text, reusing its strings: the feed is read again into the same
// items without allocating for every field.
void parseFeedInto(FeedItems& items, std::string_view text, const std::function<std::string(const std::string&)>& date) {
  // `count` includes the empty element 0, so the item being read is count - 1.
  std::size_t count = 1;  // element 0 stays empty
  for (auto* field : {&items.dates, &items.titles, &items.links}) {
    if (field->empty()) field->emplace_back();
    field->front().clear();
  }
  // The channel has a title and a link of its own; without this flag they would be written over an
  // item's.
  bool inItem = false;
  // The tag the text belongs to; text after an end tag belongs to none.
  enum class Tag { Other, Title, Link, PubDate } currentTag = Tag::Other;
  const auto kind = [](const std::string& tag) {
    using platform::text::equalsNoCase;
    return equalsNoCase(tag, "title") ? Tag::Title
           : equalsNoCase(tag, "link") ? Tag::Link
           : equalsNoCase(tag, "pubdate") ? Tag::PubDate
                                          : Tag::Other;
  };
  codecs::XMLEngine xml;
  xml.FoundStartTag = [&](const std::string& tag, const codecs::XMLAttributes&) {
    if (platform::text::equalsNoCase(tag, "item")) {
      for (auto* field : {&items.dates, &items.titles, &items.links}) {
        // A slot left from an earlier read is cleared and used again; a new one is added only past
        // the end.
        if (count == field->size()) field->emplace_back();
        (*field)[count].clear();
      }
      ++count;
      inItem = true;
    }
    currentTag = kind(tag);
  };
  xml.FoundEndTag = [&](const std::string& tag) {
    // Blanks and line breaks between two elements also arrive as contents, and must not replace
    // the title or link just read.
    currentTag = Tag::Other;
    if (platform::text::equalsNoCase(tag, "item")) inItem = false;
  };
  xml.FoundContents = [&](const std::string& contents) {
    if (!inItem) return;
    if (currentTag == Tag::Title) items.titles[count - 1] = contents;
    else if (currentTag == Tag::Link) items.links[count - 1] = contents;
    else if (currentTag == Tag::PubDate) items.dates[count - 1] = date(contents);
  };
  xml.InitializeBeforeParsing();
  xml.AppendAndParse(text);
  xml.CleanupAfterParsing();
  // Cuts off items left from a longer earlier read and keeps the three lists equally long, which
  // RebuildNewsList needs to index them together.
  for (auto* field : {&items.dates, &items.titles, &items.links}) field->resize(count);
}

}  // namespace

FeedItems ParseFeed(std::string_view text, const std::function<std::string(const std::string&)>& date) {
  FeedItems items;
  parseFeedInto(items, text, date);
  return items;
}

torvel_rssnews::torvel_rssnews(web_services::WebServices services, platform::ui::Scheduler* scheduler)
    : services_(std::move(services)), reader_(scheduler ? *scheduler : platform::ui::eventLoopScheduler()) {
  seedRows_ = {"",
               NewsRow(kBuiltInDate,
                       "Знаете организацию, которой нет в справочнике? Пришлите адрес или фото по почте",
                       "mailto:info@" + services_.siteHost, kLogoOwn),
               NewsRow(kBuiltInDate,
                       "Новая версия справочника и добавление организаций на сайте программы",
                       services_.siteHome(), kLogoOwn)};
  // The literals here are UTF-8, but the rows are kept in the program's code page, like the feeds
  // after recoding.
  for (std::string& row : seedRows_) row = platform::text::fromUtf8(row);
  reader_.onComplete = [this](const std::string& name, std::string bytes) { ReadComplete(name, bytes); };
  // A failed read reports zero bytes and still rebuilds, so listeners get onChanged whether the
  // read worked or not.
  reader_.onFailure = [this](const std::string& name, const std::string& why) {
    torvel_main::LogEvent("News    " + name + "    Error    " + why, false);
    if (eReadBytes) eReadBytes(0);
    RebuildNewsList();
  };
  // Fills the list at once, so ShowNextNews has rows to show before any feed is read.
  RebuildNewsList();
}

void torvel_rssnews::GetRSS() {
  regNum_ = FeedItems{};
  newsProm_ = FeedItems{};
  // The old items leave the list before the reads start. Offline it stays that way, with the
  // built-in rows and those from AddNews.
  RebuildNewsList();
  if (!torvel_main::State().InternetOn) return;
  const std::pair<const char*, std::string> reads[] = {{"RegNum", services_.regNumFeedUrl()},
                                                      {"NewsProm", services_.newsPromFeedUrl()}};
  // The names come back with the bytes and pick the branch in ReadComplete. A refused read is
  // logged and does not keep the other from starting.
  for (const auto& [name, url] : reads) {
    const std::string refusal = reader_.start(name, url, kFeedCap);
    if (!refusal.empty()) torvel_main::LogEvent("News    " + std::string(name) + "    Error    " + refusal, false);
  }
}

void torvel_rssnews::ReadComplete(std::string_view name, std::string_view bytes) {
  // The callback takes a 32-bit count, so a larger size is held at its maximum instead of turning
  // negative.
  if (eReadBytes) eReadBytes(static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX)));
  std::string text(bytes);
  if (name == "RegNum") {
    // Together with the next replacement this makes the XML declaration an ordinary start tag:
    // <?xml version="1.0"?> becomes <XML version="1.0">.
    replaceNoCase(text, "<?xml", "<XML");
    replaceNoCase(text, "?>", ">");
    // Only the CDATA marks go; the text between them stays and is parsed like other contents.
    replaceNoCase(text, "<![CDATA[", "");
    replaceNoCase(text, "]]>", "");
    parseFeedInto(regNum_, text, [](const std::string& d) {
      const auto t = mdlTimeConversions::ParseRfc822Date(d);
      // A date that cannot be read becomes empty, and RebuildNewsList then leaves the item out.
      return t ? mdlTimeConversions::FormatFeedDate(*t) : std::string();
    });
  } else if (name == "NewsProm") {
    // This feed is decoded from KOI8-R before parsing, so titles and dates reach the rows in the
    // program's code page.
    recodeInPlace(text, 3, 1);
    replaceNoCase(text, "<?xml", "<XML");
    replaceNoCase(text, "?>", ">");
    parseFeedInto(newsProm_, text, [](const std::string& d) { return mdlTimeConversions::FormatLocaleDateText(d); });
  }
  RebuildNewsList();
}

// Puts the built-in rows first, then those from AddNews, then both feeds mixed. It starts from the
// stored sources each time, so it can be called after any change to them.
void torvel_rssnews::RebuildNewsList() {
  // The rows' strings are reused from one rebuild to the next: a feed of thousands of items is
  // rebuilt without as many allocations.
  std::size_t listed = 0;
  const auto listFeed = [this, &listed](const FeedItems& feed, std::string_view logo) {
    for (std::size_t k = 1; k < feed.titles.size(); ++k) {
      if (feed.titles[k].empty() || feed.dates[k].empty() || feed.links[k].empty()) continue;
      if (listed == list1_.size()) list1_.emplace_back();
      assignNewsRow(list1_[listed++], feed.dates[k], feed.titles[k], feed.links[k], logo);
    }
  };
  listFeed(regNum_, kLogoRegNum);
  listFeed(newsProm_, kLogoNewsProm);
  // Drops rows left over from a longer list before the sort can mix them in.
  list1_.resize(listed);

  // Compares whole rows, and a row begins with its date, so the date's text decides first and the
  // title after it. The reverse walk below then lists the highest date text first.
  std::stable_sort(list1_.begin(), list1_.end(),
                   [](const std::string& a, const std::string& b) { return platform::text::compareNoCase(a, b) < 0; });

  std::size_t rows = 1;  // element 0 stays empty
  const auto append = [this, &rows](std::string_view row) {
    // The first row goes into element 1, which is there even when no row is.
    if (rows == newsRows_.size()) newsRows_.emplace_back();
    newsRows_[rows++].assign(row);
  };
  if (newsRows_.size() < 2) newsRows_.resize(2);
  newsRows_[0].clear();
  for (const std::string& row : seedRows_)
    if (!row.empty()) append(row);
  for (const std::string& row : outsideRows_)
    if (!row.empty()) append(row);
  for (auto it = list1_.rbegin(); it != list1_.rend(); ++it) {
    append(*it);
    replaceQuotRefs(newsRows_[rows - 1]);
  }
  // With no row at all, element 1 is still there but empty, so ShowNextNews can read it without a
  // check of its own.
  if (rows == 1) newsRows_[rows++].clear();
  newsRows_.resize(rows);
  if (onChanged) onChanged();
}

std::string torvel_rssnews::ShowNextNews() {
  const auto step = [this] {
    // Wraps to 1 and so passes over the empty element 0. An index left beyond the end by a shorter
    // rebuilt list is caught here too.
    if (++showIndex_ > static_cast<std::int32_t>(newsRows_.size()) - 1) showIndex_ = 1;
  };
  step();
  // After a rebuild or a restart the next place may hold the row just shown, so it is passed over
  // once. With a single row the second step returns to it, and it is shown again.
  if (newsRows_[showIndex_] == lastShownRow_) step();
  const std::string& row = newsRows_[showIndex_];
  if (row.empty()) return {};
  lastShownRow_ = row;
  const auto fields = splitRow(row);
  if (fields.size() >= 4) {
    const std::string_view logo = fields[3];
    const std::string link(fields[2]);
    // Each logo keeps the link of the row last shown with it, so a click on the image opens the
    // matching item.
    if (logo == kLogoRegNum) linkRegNum_ = link;
    else if (logo == kLogoNewsProm) linkNewsProm_ = link;
    else if (logo == kLogoOwn) linkOwn_ = link;
    if (logo == kLogoRegNum || logo == kLogoNewsProm || logo == kLogoOwn) {
      frontLogo_ = std::string(logo);
      if (onChanged) onChanged();
    }
  }
  return row;
}

void torvel_rssnews::AddNews(std::string_view row) {
  // A title that holds the separator would shift link and logo: the first field is the date, the
  // last two are link and logo, and what lies between is the title.
  auto fields = splitRow(row);
  std::string clean;
  if (fields.size() > 4) {
    std::string title;
    // For date, a, b, link, logo there are five parts; i takes 1 and 2, and the title becomes
    // "a|b". Rows of four parts or fewer are kept as they came.
    for (std::size_t i = 1; i + 2 < fields.size(); ++i) {
      if (i > 1) title += "|";
      title += fields[i];
    }
    clean = NewsRow(fields[0], title, fields[fields.size() - 2], fields.back());
  } else {
    clean = std::string(row);
  }
  outsideRows_.push_back(std::move(clean));
  // The next ShowNextNews steps to element 1, so the walk starts again at the top of the new list.
  showIndex_ = 0;
  RebuildNewsList();
}

const std::string& torvel_rssnews::imageLink(std::string_view logo) const {
  // Static, so that the reference returned for an unknown logo stays valid after the call. A known
  // logo also gives an empty link until one of its rows has been shown.
  static const std::string none;
  if (logo == kLogoRegNum) return linkRegNum_;
  if (logo == kLogoNewsProm) return linkNewsProm_;
  if (logo == kLogoOwn) return linkOwn_;
  return none;
}

bool torvel_rssnews::ClickImage(std::string_view logo) const {
  return torvel_main::OpenWebLink(0, imageLink(logo));
}

}  // namespace informers
