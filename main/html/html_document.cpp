/*
 * Turns page source into a flat array of tags and text runs and links them into a tree of parents
 * and children. load normalises the text, splits it, fills in types, defaults and attributes,
 * inserts missing end tags, cuts deep table nesting, and only then collects anchors and builds the
 * tree. That order matters because the later steps store element indices, which insertion and
 * cutting change. Classification runs in document order, since the body's attributes set document
 * colours that later elements copy. The tree queries at the end answer -1 where there is nothing
 * to return.
 */
#include "main/html/html_document.h"

#include "platform/text/cp1251.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

namespace html {
namespace {

using platform::text::upper;

constexpr Color kDefaultTextColor = 0x00333333;  // #333333
// Red sits in the lowest byte, so the bytes read backwards from the usual notation.
constexpr Color kDefaultLinkColor = 0x00996600;  // #006699

struct TagName {
  std::string_view name;
  int type;
};

// Every name the parser knows; anything else is an unknown tag of type 1.
constexpr TagName kTagNames[] = {
    {"HEAD", kHead}, {"/HEAD", kHeadEnd}, {"TITLE", kTitle}, {"/TITLE", kTitleEnd},
    {"BODY", kBody}, {"NOFRAMES", kBody}, {"/BODY", kBodyEnd}, {"/NOFRAMES", kBodyEnd},
    {"!--", kComment}, {"--", kDashes},
    {"STRONG", kBold}, {"B", kBold}, {"/STRONG", kBoldEnd}, {"/B", kBoldEnd},
    {"EM", kItalic}, {"I", kItalic}, {"/EM", kItalicEnd}, {"/I", kItalicEnd},
    {"U", kUnderline}, {"/U", kUnderlineEnd},
    {"P", kParagraph}, {"/P", kParagraphEnd}, {"DIV", kDiv}, {"/DIV", kDivEnd},
    {"BR", kBreak}, {"HR", kRule},
    {"UL", kList}, {"/UL", kListEnd}, {"OL", kOrderedList}, {"/OL", kOrderedListEnd}, {"LI", kListItem},
    {"TABLE", kTable}, {"/TABLE", kTableEnd}, {"THEAD", kTableHead}, {"/THEAD", kTableHeadEnd},
    {"TBODY", kTableBody}, {"/TBODY", kTableBodyEnd}, {"TFOOT", kTableFoot}, {"/TFOOT", kTableFootEnd},
    {"TR", kRow}, {"/TR", kRowEnd}, {"TD", kCell}, {"TH", kCell}, {"/TD", kCellEnd}, {"/TH", kCellEnd},
    {"FONT", kFont}, {"/FONT", kFontEnd}, {"A", kAnchor}, {"/A", kAnchorEnd}, {"IMG", kImage},
    {"BLOCKQUOTE", kBlockquote}, {"/BLOCKQUOTE", kBlockquoteEnd},
    {"H1", kHeading}, {"H2", kHeading}, {"H3", kHeading}, {"H4", kHeading}, {"H5", kHeading}, {"H6", kHeading},
    {"/H1", kHeadingEnd}, {"/H2", kHeadingEnd}, {"/H3", kHeadingEnd}, {"/H4", kHeadingEnd},
    {"/H5", kHeadingEnd}, {"/H6", kHeadingEnd},
    {"BIG", kBig}, {"/BIG", kBigEnd}, {"SMALL", kSmall}, {"/SMALL", kSmallEnd},
    {"CENTER", kCenter}, {"/CENTER", kCenterEnd}, {"SUB", kSub}, {"/SUB", kSubEnd},
    {"SUP", kSup}, {"/SUP", kSupEnd}, {"FORM", kForm}, {"/FORM", kFormEnd},
    {"SCRIPT", kScript}, {"/SCRIPT", kScriptEnd}, {"STYLE", kStyle}, {"/STYLE", kStyleEnd},
};

// The comparison is exact, so the name must already be in upper case, as mstrTagID returns it.
int lookupTag(std::string_view name) {
  for (const auto& t : kTagNames) {
    if (t.name == name) return t.type;
  }
  return kUnknown;
}

// Named references the pages use, in the order they are replaced, with their three-digit codes.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kNamedReferences = {{
    {"&lt;", "&#060;"}, {"&gt;", "&#062;"}, {"&quot;", "&#034;"}, {"&copy;", "&#169;"},
    {"&deg;", "&#176;"}, {"&amp;", "&#038;"}, {"&middot;", "&#183;"}, {"&agrave;", "&#224;"},
    {"&aacute;", "&#225;"}, {"&egrave;", "&#232;"}, {"&eacute;", "&#233;"}, {"&euml;", "&#235;"},
}};

// The search goes on behind the replaced piece, so inserted text is never searched again. `from`
// must not be empty: an empty one is found at the same place for ever.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (true) {
    const size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

// One pass that turns every pair of blanks into one, left to right without overlap.
std::string halveBlankPairs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    // A run of five blanks leaves three, since the odd one has no partner: an n-blank run becomes
    // n/2 rounded up.
    if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') ++i;
  }
  return out;
}

// Only blanks are cut; tabs and line breaks stay.
std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The needle must be given in upper case, because only the text is converted.
bool containsNoCase(std::string_view text, std::string_view upperNeedle) {
  return upper(text).find(upperNeedle) != std::string::npos;
}

// A decimal number as written in attribute values: optional blanks and sign, digits with an
// optional "." fraction, an optional exponent. Nothing else counts as a number.
std::optional<double> parseNumber(std::string_view text) {
  text = trimBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // std::from_chars takes a minus sign but no plus, so the sign is handled above. A second sign is
  // refused here; otherwise "--5" would read as 5.
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value,
                                            std::chars_format::general);
  // The number must use up the whole text, so "12px" is refused. std::from_chars also reads words
  // such as "inf", which the finite check turns away.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

// A whole number in [low, high]; a fraction rounds half to even.
std::optional<Long> parseWhole(std::string_view text, Long low, Long high) {
  const auto number = parseNumber(text);
  if (!number) return std::nullopt;
  const double rounded = std::nearbyint(*number);
  // The range is tested after rounding: for a 16-bit field 32767.4 gives 32767, while 32767.5
  // rounds to 32768 and is refused.
  if (rounded < static_cast<double>(low) || rounded > static_cast<double>(high)) return std::nullopt;
  return static_cast<Long>(rounded);
}

std::optional<int> parseInteger(std::string_view text) {  // 16-bit fields
  const auto value = parseWhole(text, std::numeric_limits<std::int16_t>::min(),
                                std::numeric_limits<std::int16_t>::max());
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

std::optional<Long> parseLong(std::string_view text) {  // 32-bit fields
  return parseWhole(text, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}

std::optional<float> parseSingle(std::string_view text) {
  const auto value = parseNumber(text);
  // A double beyond the range of float must not be converted, so it counts as no number.
  if (!value || std::fabs(*value) > FLT_MAX) return std::nullopt;
  return static_cast<float>(*value);
}

// WIDTH or HEIGHT of anything but an image: "50%" is a fraction, anything else pixels.
std::optional<float> parseExtent(std::string_view value, bool dropPx) {
  // "50%" gives 0.5 and "100%" gives 1. Pixels share the same field, so the two forms are told
  // apart by size alone. With dropPx "20px" reads as 20; without it that text is no number.
  if (value.find('%') != std::string_view::npos) {
    const auto number = parseSingle(replaceAll(value, "%", ""));
    if (!number) return std::nullopt;
    return static_cast<float>(static_cast<double>(*number) / 100.0);
  }
  return dropPx ? parseSingle(replaceAll(value, "px", "")) : parseSingle(value);
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::optional<unsigned> hexValue(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  unsigned value = 0;
  // The digits must have passed isHexDigit, as nothing is checked here. Setting bit 0x20 folds
  // capitals: "F" becomes "f" and counts 15.
  for (char c : digits) value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  return value;
}

// `blank` is the position of the tag's first blank; the name lies between the opening "<" and it.
std::string nameOf(std::string_view tagText, size_t blank) {
  return upper(trimBlanks(tagText.substr(1, blank - 1)));
}

}  // namespace

// Decides which tags open and close levels in mBuildHierarchy. A container type and its closer
// must be listed together, or the levels lose their balance. List items, table sections, SUB, SUP
// and FORM open no level, so their end tags are leaves as well.
TreeRole treeRole(int tagType) {
  switch (tagType) {
    case kHead: case kTitle: case kBody: case kBold: case kItalic: case kUnderline: case kParagraph:
    case kDiv: case kList: case kOrderedList: case kTable: case kRow: case kCell: case kFont:
    case kAnchor: case kBlockquote: case kHeading: case kBig: case kSmall: case kCenter:
      return TreeRole::kContainer;
    case kHeadEnd: case kTitleEnd: case kBodyEnd: case kBoldEnd: case kItalicEnd: case kUnderlineEnd:
    case kParagraphEnd: case kDivEnd: case kListEnd: case kOrderedListEnd: case kTableEnd: case kRowEnd:
    case kCellEnd: case kFontEnd: case kAnchorEnd: case kBlockquoteEnd: case kHeadingEnd: case kBigEnd:
    case kSmallEnd: case kCenterEnd:
      return TreeRole::kCloser;
    default:
      return TreeRole::kLeaf;
  }
}

std::string mstrTagID(std::string_view tagText) {
  if (tagText.size() < 2) return {};
  const size_t blank = tagText.find(' ');
  // Without a blank the name is all that stands between the two angle brackets: six characters
  // around "BODY" give four.
  if (blank == std::string_view::npos) return upper(trimBlanks(tagText.substr(1, tagText.size() - 2)));
  return nameOf(tagText, blank);
}

// Reads name=value pairs from the first blank on; a tag without a blank has no attributes. Names
// come out in upper case, values as written but without their quotes. Both lists grow together, so
// the same position in them belongs to one attribute.
TagAttributes mintExtractTagAttributes(std::string_view tag) {
  TagAttributes out;
  size_t p = tag.find(' ');
  if (p == std::string_view::npos) return out;
  while (true) {
    const size_t q = tag.find('=', p);
    if (q == std::string_view::npos) break;
    std::string name = upper(trimBlanks(tag.substr(p, q - p)));
    std::erase(name, '\t');
    size_t v = q + 1;
    while (v < tag.size() && tag[v] == ' ') ++v;
    // A quoted value runs to the same kind of quote and may hold blanks; an unquoted one ends at
    // the next blank. In a FONT tag with size=4 color=red the 4 ends at the blank, and red, with
    // no blank after it, ends before the closing bracket.
    const char delimiter = v < tag.size() && (tag[v] == '"' || tag[v] == '\'') ? tag[v] : ' ';
    size_t e = v + 1 < tag.size() ? tag.find(delimiter, v + 1) : std::string_view::npos;
    if (e == std::string_view::npos) e = tag.size() - 1;  // the closing ">"
    std::string_view value = v < e ? trimBlanks(tag.substr(v, e - v)) : std::string_view();
    // The slice still starts with the opening quote. For an empty quoted value that quote is all
    // there is, and removing it leaves nothing.
    if (!value.empty() && value.front() == delimiter) value.remove_prefix(1);
    out.AttrNames.push_back(std::move(name));
    out.AttrValues.emplace_back(value);
    p = e + 1;
    if (p >= tag.size()) break;
  }
  return out;
}

// Replaces numeric references by single bytes of the page's code page, then turns line breaks and
// tabs into blanks. Named references are not known here: load has already rewritten those it
// supports into numeric ones.
std::string mstrDecodeEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  if (text.find("&#") != std::string_view::npos) {
    const size_t lastSemicolon = text.rfind(';');
    size_t i = 0;
    while (i < text.size()) {
      // "&#" counts as a reference only while a semicolon still follows somewhere; after the last
      // one it stays as ordinary text.
      const bool reference = text.compare(i, 2, "&#") == 0 && lastSemicolon != std::string_view::npos &&
                             lastSemicolon >= i;
      if (!reference) {
        out.push_back(text[i++]);
        continue;
      }
      i += 2;
      // Long digit runs saturate: any value past the last code point means "no character".
      constexpr unsigned kSaturated = 0x110000;
      unsigned code = 0;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // The cap also keeps the arithmetic in range: 0x110000 times ten still fits an unsigned.
        code = std::min(kSaturated, code * 10 + static_cast<unsigned>(text[i] - '0'));
        ++i;
      }
      ++i;  // the ";" (or whatever stands there) goes with the reference
      unsigned char byte = 0;
      // Codes up to 255 are taken as bytes of the code page as they stand. Larger ones are Unicode
      // and are converted: 1040, the Cyrillic capital A, becomes byte 0xC0. A code without a
      // counterpart is left out.
      if (code <= 255) {
        out.push_back(static_cast<char>(code));
      } else if (code < kSaturated && platform::text::fromUnicode(code, byte)) {
        out.push_back(static_cast<char>(byte));
      }
    }
  } else {
    out.assign(text);
  }
  std::string final;
  final.reserve(out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    // The pair makes one blank, not two; a carriage return on its own is kept.
    if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') {
      final.push_back(' ');
      ++i;
    } else if (out[i] == '\n' || out[i] == '\t') {
      final.push_back(' ');
    } else {
      final.push_back(out[i]);
    }
  }
  return final;
}

Color mlngNamedColor(std::string_view name) {
  struct Named {
    std::string_view name;
    Color color;  // 0x00BBGGRR
  };
  static constexpr std::array<Named, 16> kNames = {{
      {"black", 0x000000}, {"green", 0x008000}, {"silver", 0xC0C0C0}, {"lime", 0x00FF00},
      {"gray", 0x808080}, {"olive", 0x008080}, {"white", 0xFFFFFF}, {"yellow", 0x00FFFF},
      {"maroon", 0x000080}, {"navy", 0x800000}, {"red", 0x0000FF}, {"blue", 0xFF0000},
      {"purple", 0x800080}, {"teal", 0x808000}, {"fuchsia", 0xFF00FF}, {"aqua", 0xFFFF00},
  }};
  for (const auto& named : kNames) {
    if (platform::text::equalsNoCase(named.name, name)) return named.color;
  }
  // An unknown name gives black, the same value as the name "black", so callers cannot tell the
  // two apart.
  return 0;
}

// Reads "#102030" as red 0x10, green 0x20, blue 0x30 and returns 0x302010. Text that is no
// hexadecimal number goes to the colour names, which give a value for any text, so the result is
// empty only for one or two hexadecimal digits.
std::optional<Color> parseColor(std::string_view value) {
  std::string digits(value);
  std::erase(digits, '#');
  // Up to eight hexadecimal digits read as one number; more would not fit it and count as a name.
  const bool hex = !digits.empty() && digits.size() <= 8 &&
                   std::all_of(digits.begin(), digits.end(), isHexDigit);
  if (!hex) return mlngNamedColor(digits);
  if (digits.size() < 3) return std::nullopt;  // no green digits to read
  const std::string_view d(digits);
  const unsigned red = *hexValue(d.substr(0, 2));
  const unsigned green = *hexValue(d.substr(2, 2));
  const unsigned blue = *hexValue(d.substr(d.size() - 2));
  return static_cast<Color>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}

// Replaces the whole document: text, elements, colours, anchors and tree are made anew, so indices
// taken from an earlier page are no longer valid.
void HtmlDocument::load(std::string_view source, const HtmlOptions& options) {
  CutReason.clear();
  if (source.size() > kMaxPageBytes) {
    // Cut before the last tag that would be split.
    std::size_t cut = source.rfind('<', kMaxPageBytes);
    // With no tag to cut before, or only one at the very start, the text is cut at the size limit
    // itself, so the page is not reduced to nothing.
    if (cut == std::string_view::npos || cut == 0) cut = kMaxPageBytes;
    CutReason = "page of " + std::to_string(source.size()) + " bytes cut at " + std::to_string(cut);
    source = source.substr(0, cut);
  }
  std::string text(source);
  // The body is wrapped first, so a bare fragment ends up as HTML around BODY around the text. The
  // first element then serves as the root of the tree.
  if (!containsNoCase(text, "<BODY")) text = "<BODY>" + text + "</BODY>";
  if (!containsNoCase(text, "<HTML>")) text = "<HTML>" + text + "</HTML>";
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  PageBackColor = options.backColor;
  // The colours go back to their defaults before classification, or a page without TEXT or LINK
  // would keep those of the page before it.
  TextColor = kDefaultTextColor;
  LinkColor = kDefaultLinkColor;
  // The references become numeric ones, not characters: a "<" decoded here would be taken for the
  // start of a tag when the text is split. Decoding waits until the pieces are separate.
  for (const auto& [name, numeric] : kNamedReferences) {
    if (text.find(name) != std::string::npos) text = replaceAll(text, name, numeric);
  }
  std::replace(text.begin(), text.end(), '\t', ' ');
  // Three halvings: a run of up to eight blanks ends as one.
  for (int pass = 0; pass < 3; ++pass) text = halveBlankPairs(text);
  DocumentHTML = std::move(text);
  mSplitElements();
  // Reset before classification, which sets the index when it meets the body tag.
  BodyIndex = 0;
  BackgroundImage.clear();
  for (auto& element : Elements) mClassifyElement(element, options);
  mCloseImplicitTags();
  mCutDeepNesting();
  mCollectAnchors(options);
  mBuildHierarchy();
}

void HtmlDocument::mSplitElements() {
  Elements.clear();
  const std::string_view text(DocumentHTML);
  // About one tag and one run of text per "<".
  Elements.reserve(2 * static_cast<size_t>(std::count(text.begin(), text.end(), '<')) + 1);
  bool glued = false;
  size_t pos = 0;
  auto addText = [&](size_t from, size_t to) {
    const std::string_view run = text.substr(from, to - from);
    // Text made only of blanks between two tags makes no element.
    if (run.find_first_not_of(' ') == std::string_view::npos) return;
    HtmlElement element;
    element.Text = std::string(run);
    // `glued` tells whether the last tag followed a character other than a blank. In "ab", tag B,
    // "cd" the run "cd" joins "ab"; with a blank before the tag it does not.
    element.JoinsPrevious = glued;
    element.Index = ElementCount();
    Elements.push_back(std::move(element));
  };
  while (pos < text.size()) {
    const size_t s = text.find('<', pos);
    if (s == std::string_view::npos) break;
    size_t e = std::string_view::npos;
    if (text.compare(s, 4, "<!--") == 0) {
      const size_t close = text.find("-->", s + 1);
      if (close == std::string_view::npos) return;  // an unclosed comment swallows the rest
      // `e` is the index of the closing bracket in both branches; a comment may hold other tags,
      // so only its own end mark counts.
      e = close + 2;
    } else {
      e = text.find('>', s + 1);
    }
    if (e == std::string_view::npos) {
      pos = s + 1;  // a lone "<" is dropped; what follows is text after a tag
    } else {
      HtmlElement element;
      element.Text = std::string(text.substr(s, e - s + 1));
      element.Index = ElementCount();
      if (s > 0) glued = text[s - 1] != ' ';
      Elements.push_back(std::move(element));
      pos = e + 1;
    }
    const size_t next = text.find('<', pos);
    if (next == std::string_view::npos) return;  // text after the last tag belongs to no element
    if (next > pos) addText(pos, next);
    pos = next;
  }
}

// Sets the type and the defaults that depend on it, then lets the tag's attributes override them.
// Elements must come in document order, and Index must already be their position.
void HtmlDocument::mClassifyElement(HtmlElement& element, const HtmlOptions& options) {
  const std::string& text = element.Text;
  const bool tag = text.size() >= 2 && text.front() == '<' && text.back() == '>';
  if (!tag) {
    element.TagType = kText;
    const std::string decoded = mstrDecodeEntities(text);
    size_t start = 0;
    while (true) {
      const size_t blank = decoded.find(' ', start);
      // Splitting at single blanks keeps empty words: " a b" gives an empty word, "a" and "b", so
      // the blank at the start is not lost.
      element.Words.push_back(decoded.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
      if (blank == std::string::npos) break;
      start = blank + 1;
    }
    return;
  }
  element.IsTag = true;
  const std::string name = mstrTagID(text);
  element.TagType = lookupTag(name);
  switch (element.TagType) {
    case kBody:
      BodyIndex = element.Index;
      break;
    case kTable:
      element.Border = options.tableBorderDefault;
      // 1 is the value WIDTH="100%" would give.
      element.Width = 1;
      break;
    case kCell:
      element.ColSpan = 1;
      element.Width = 1;
      element.VAlign = kVAlignCenter;
      element.BackColor = options.backColor;
      break;
    case kFont:
      element.FontName = options.defaultFontName;
      // TextColor already holds the body's TEXT value, because the body tag stands earlier in the
      // array.
      element.ForeColor = TextColor;
      element.FontSize = options.defaultFontSize;
      break;
    case kAnchor:
      element.Top = element.Left = element.Bottom = element.Right = -1;
      break;
    case kImage:
      element.AlignCenter = options.imagesCentred;
      break;
    case kHeading:
      // The last character of the name is the level. With a default size of 10, H1 gets 10 + 6 *
      // 1.2 = 17.2 and H6 gets 11.2.
      element.FontSize = static_cast<float>(options.defaultFontSize + (7 - (name.back() - '0')) * 1.2);
      break;
    case kBig:
      element.FontSize = options.defaultFontSize + 1;
      break;
    case kSmall:
      element.FontSize = options.defaultFontSize - 1;
      break;
    default:
      break;
  }
  // Last, so that what the page says wins over the defaults above.
  mApplyTagAttributes(element, options);
}

// Applies the attributes in the order written, so a repeated one takes its last value. Most act on
// the element itself, but BACKGROUND, LINK and TEXT change the document whichever tag carries
// them.
void HtmlDocument::mApplyTagAttributes(HtmlElement& element, const HtmlOptions& options) {
  const TagAttributes attributes = mintExtractTagAttributes(element.Text);
  const bool image = element.TagType == kImage;
  for (size_t k = 0; k < attributes.AttrNames.size(); ++k) {
    const std::string& name = attributes.AttrNames[k];
    const std::string& value = attributes.AttrValues[k];
    // A value that cannot be applied ends the tag's attributes; the ones before it stay.
    bool applied = true;
    if (name == "ALIGN") {
      const std::string v = upper(value);
      if (v == "CENTER") element.AlignCenter = true;
      if (v == "RIGHT") element.AlignRight = true;
    } else if (name == "ALT") {
      element.Alt = mstrDecodeEntities(value);
    } else if (name == "BACKGROUND") {
      BackgroundImage = value;
    } else if (name == "BGCOLOR") {
      const auto color = parseColor(value);
      applied = color.has_value();
      // The body's colour belongs to the page; on other tags it stays with the element.
      // HasBackColor is set either way and tells a colour given by the page from a default.
      if (applied && element.TagType == kBody) PageBackColor = *color;
      if (applied && element.TagType != kBody) element.BackColor = *color;
      if (applied) element.HasBackColor = true;
    } else if (name == "BORDER" || name == "CELLPADDING" || name == "CELLSPACING" || name == "COLSPAN" ||
               name == "HSPACE" || name == "VSPACE") {
      const auto number = parseInteger(value);
      applied = number.has_value();
      if (applied) {
        int& field = name == "BORDER" ? element.Border
                     : name == "CELLPADDING" ? element.CellPadding
                     : name == "CELLSPACING" ? element.CellSpacing
                     : name == "COLSPAN" ? element.ColSpan
                     : name == "HSPACE" ? element.HSpace
                                        : element.VSpace;
        field = *number;
      }
    } else if (name == "COLOR") {
      const auto color = parseColor(value);
      applied = color.has_value();
      if (applied) element.ForeColor = *color;
    } else if (name == "FACE") {
      const size_t comma = value.find(',');
      // Only the first font of a list is kept: "Arial,Helvetica" gives "Arial".
      element.FontName = comma == std::string::npos || comma == 0 ? value : value.substr(0, comma);
    } else if (name == "HEIGHT" || name == "WIDTH") {
      const bool width = name == "WIDTH";
      if (image) {
        // Image sizes are whole pixels. A percentage is no number here, so it ends the attributes
        // of an image, while other tags store it as a fraction.
        const auto number = parseLong(value);
        applied = number.has_value();
        if (applied) (width ? element.ImageWidth : element.ImageHeight) = *number;
      } else {
        const auto number = parseExtent(value, width);
        applied = number.has_value();
        if (applied) (width ? element.Width : element.Height) = *number;
      }
    } else if (name == "HREF") {
      element.Href = mstrDecodeEntities(value);
    } else if (name == "ID" || name == "NAME") {
      element.Id = value;
    } else if (name == "LINK" || name == "TEXT") {
      const auto color = parseColor(value);
      applied = color.has_value();
      if (applied) (name == "LINK" ? LinkColor : TextColor) = *color;
    } else if (name == "SIZE") {
      const auto number = parseNumber(value);
      if (number) {
        // A signed size is relative, an unsigned one counts from 3. With a default of 10 both "+2"
        // and "5" give 12.4, and "3" gives 10. Unlike other numbers, a size that cannot be read is
        // skipped and the next attributes still apply.
        const double x = value.front() == '+' || value.front() == '-' ? *number : *number - 3;
        const double size = options.defaultFontSize + 1.2 * x;
        applied = std::fabs(size) <= FLT_MAX;
        if (applied) element.FontSize = static_cast<float>(size);
      }
    } else if (name == "SRC") {
      element.Src = mstrDecodeEntities(value);
    } else if (name == "TITLE") {
      element.Title = value;
    } else if (name == "VALIGN") {
      const std::string v = upper(value);
      if (v == "TOP") element.VAlign = kVAlignTop;
      if (v == "CENTER") element.VAlign = kVAlignCenter;
      if (v == "BOTTOM") element.VAlign = kVAlignBottom;
    }
    if (!applied) return;
  }
}

namespace {

// Where end tags go that a type's elements are missing: the first element after each opener, at
// the opener's table level, whose type is in `stops`; those in `inserts` get the end tag before
// them. Levels count TABLE and /TABLE over the whole array, so one backward sweep answers every
// opener (a /TABLE at the opener's own level is always a stop, so no scan can leave its level).
std::vector<int> insertionPoints(const std::vector<int>& types, int opener, std::initializer_list<int> stops,
                                 std::initializer_list<int> inserts) {
  const int n = static_cast<int>(types.size());
  std::vector<int> level(static_cast<size_t>(n));
  int depth = 0;
  for (int j = 0; j < n; ++j) {
    // The level is noted before the tag itself is counted. A TABLE therefore has the level around
    // it, while its /TABLE has the level of the rows inside and can stop them.
    level[static_cast<size_t>(j)] = depth;
    if (types[static_cast<size_t>(j)] == kTable) ++depth;
    if (types[static_cast<size_t>(j)] == kTableEnd) --depth;
  }
  auto isIn = [](int type, std::initializer_list<int> set) {
    return std::find(set.begin(), set.end(), type) != set.end();
  };
  // More /TABLE than TABLE makes levels negative, down to -n, so n is added to get a valid
  // position. The value -1 means that no stop lies behind.
  std::vector<int> nextStop(static_cast<size_t>(2 * n + 1), -1);  // by level + n
  std::vector<int> points;
  for (int j = n - 1; j >= 0; --j) {
    const int type = types[static_cast<size_t>(j)];
    const size_t slot = static_cast<size_t>(level[static_cast<size_t>(j)] + n);
    // The opener is looked up before it is recorded as a stop itself; the other way round a row
    // would find itself. For TABLE, TR, TR, /TABLE the points are 3 and 2: the second row ends
    // before the /TABLE, the first before the second row.
    if (type == opener) {
      const int stop = nextStop[slot];
      if (stop >= 0 && isIn(types[static_cast<size_t>(stop)], inserts)) points.push_back(stop);
    }
    if (isIn(type, stops)) nextStop[slot] = j;
  }
  // The sweep ran backwards, but Order::insert needs the points ascending.
  std::sort(points.begin(), points.end());
  return points;
}

// Paragraphs end at the next P, TABLE or end of cell; an explicit /P ends the scan, and the element
// right after it is not examined.
std::vector<int> paragraphInsertionPoints(const std::vector<int>& types) {
  const int n = static_cast<int>(types.size());
  std::vector<int> points;
  int i = 0;
  while (i < n) {
    if (types[static_cast<size_t>(i)] != kParagraph) {
      ++i;
      continue;
    }
    int j = i + 1;
    while (j < n) {
      const int type = types[static_cast<size_t>(j)];
      if (type == kParagraph || type == kParagraphEnd || type == kTable || type == kCellEnd) break;
      ++j;
    }
    // No stop follows, so no end tag is inserted and the paragraph stays open to the end of the
    // document.
    if (j == n) {
      ++i;
    } else if (types[static_cast<size_t>(j)] == kParagraphEnd) {
      i = j + 2;
    } else {
      points.push_back(j);
      // The stop is looked at again, because it may be a paragraph that needs an end of its own:
      // P, text, P, /TD gives the points 2 and 3.
      i = j;
    }
  }
  return points;
}

// The order of elements while end tags are inserted: an original element's index, or the negated
// type of an inserted end tag. Only this light order moves between the passes; the records move once.
struct Order {
  std::vector<int> ids;
  std::vector<int> types;

  // Points are positions in the order as it stands before this call and must be ascending. The end
  // tag goes in front of the element at that position. Both lists are rebuilt together, so `types`
  // can be searched again for the next kind of tag.
  void insert(const std::vector<int>& points, int closerType) {
    if (points.empty()) return;
    std::vector<int> nextIds, nextTypes;
    nextIds.reserve(ids.size() + points.size());
    nextTypes.reserve(ids.size() + points.size());
    size_t p = 0;
    for (size_t j = 0; j < ids.size(); ++j) {
      while (p < points.size() && static_cast<size_t>(points[p]) == j) {
        nextIds.push_back(-closerType);
        nextTypes.push_back(closerType);
        ++p;
      }
      nextIds.push_back(ids[j]);
      nextTypes.push_back(types[j]);
    }
    ids = std::move(nextIds);
    types = std::move(nextTypes);
  }
};

}  // namespace

void HtmlDocument::mCloseImplicitTags() {
  Order order;
  order.ids.resize(Elements.size());
  order.types.resize(Elements.size());
  for (size_t j = 0; j < Elements.size(); ++j) {
    order.ids[j] = static_cast<int>(j);
    order.types[j] = Elements[j].TagType;
  }
  order.insert(paragraphInsertionPoints(order.types), kParagraphEnd);
  // Rows come before cells, because an inserted /TR is a stop for cells. TR, TD, TR first becomes
  // TR, TD, /TR, TR, and the cell pass then puts /TD before the /TR.
  order.insert(insertionPoints(order.types, kRow, {kRowEnd, kRow, kTableEnd}, {kRow, kTableEnd}), kRowEnd);
  order.insert(insertionPoints(order.types, kCell, {kCellEnd, kCell, kRowEnd, kTableEnd}, {kCell, kRowEnd, kTableEnd}),
               kCellEnd);
  // Tags are only ever added, so an equal count means that nothing has changed.
  if (order.ids.size() == Elements.size()) return;

  std::vector<HtmlElement> merged;
  merged.reserve(order.ids.size());
  int body = BodyIndex;
  for (int id : order.ids) {
    if (id >= 0) {
      // The new place is kept aside while the loop still compares with the old one; BodyIndex is
      // replaced at the end.
      if (id == BodyIndex) body = static_cast<int>(merged.size());
      merged.push_back(std::move(Elements[static_cast<size_t>(id)]));
    } else {
      // An inserted end tag is a record of its own: its text and type, nothing of its neighbours.
      HtmlElement end;
      end.TagType = -id;
      end.IsTag = true;
      end.Text = -id == kParagraphEnd ? "</P>" : -id == kRowEnd ? "</TR>" : "</TD>";
      merged.push_back(std::move(end));
    }
    // Index must equal the position again, since anchors and the tree refer to elements by it.
    merged.back().Index = static_cast<int>(merged.size()) - 1;
  }
  Elements = std::move(merged);
  BodyIndex = body;
}

// Drops the first table beyond the nesting limit and everything after it. What that leaves
// unclosed is dealt with by mBuildHierarchy, which must run later. The reason is added behind one
// left by the size cut.
void HtmlDocument::mCutDeepNesting() {
  int depth = 0;
  for (size_t j = 1; j < Elements.size(); ++j) {
    const HtmlElement& e = Elements[j];
    if (!e.IsTag) continue;
    if (e.TagType == kTable && ++depth > kMaxTableNesting) {
      if (!CutReason.empty()) CutReason += "; ";
      CutReason += "tables nested more than " + std::to_string(kMaxTableNesting) + " deep cut at element " +
                   std::to_string(j) + " of " + std::to_string(Elements.size());
      Elements.resize(j);
      return;
    }
    // A /TABLE without a table must not take the depth below zero, or later tables could nest
    // deeper than the limit.
    if (e.TagType == kTableEnd && depth > 0) --depth;
  }
}

// Needs the final order of elements, because it stores their indices. With anchors switched off
// the list stays empty, though the anchor tags remain among the elements.
void HtmlDocument::mCollectAnchors(const HtmlOptions& options) {
  Anchors.clear();
  if (!options.enableAnchors) return;
  for (const auto& element : Elements) {
    if (element.TagType == kAnchor) Anchors.push_back(element.Index);
  }
}

void HtmlDocument::mBuildHierarchy() {
  if (Elements.empty()) return;
  // Open levels, innermost last; a closer ends the innermost level whichever tag it names. Levels
  // that no end tag closes run to the end of the document.
  std::vector<int> open{0};
  for (int p = 1; p < ElementCount(); ++p) {
    HtmlElement& parent = Elements[static_cast<size_t>(open.back())];
    HtmlElement& e = Elements[static_cast<size_t>(p)];
    e.Parent = parent.Index;
    // A container is listed in Children at once but counted only when its level closes. No sibling
    // can be added in between, so ChildCount is the element's position in Children.
    e.ChildPos = parent.ChildCount;
    parent.Children.push_back(p);
    const TreeRole role = e.IsTag ? treeRole(e.TagType) : TreeRole::kLeaf;
    if (role == TreeRole::kLeaf) {
      ++parent.ChildCount;
    } else if (role == TreeRole::kContainer) {
      open.push_back(p);
    } else {
      // The end tag was listed as a child of the level it closes, but is not counted: B, "x", /B
      // leaves two entries in Children and a ChildCount of 1. The closed container is now counted
      // by the level around it.
      open.pop_back();
      if (open.empty()) return;  // the root's own level is closed: the tree ends here
      ++Elements[static_cast<size_t>(open.back())].ChildCount;
    }
  }
  // Levels still open at the end count as children of the levels around them.
  for (size_t k = open.size() - 1; k > 0; --k) ++Elements[static_cast<size_t>(open[k - 1])].ChildCount;
}

int HtmlDocument::mGetParent(int element) const {
  if (element < 0 || element >= ElementCount()) return -1;
  const int parent = Elements[static_cast<size_t>(element)].Parent;
  // The root, element 0, is reported as no parent, so upward walks end below it.
  return parent > 0 ? parent : -1;
}

// Returns the index of the nearest ancestor of that type, or -1, not a truth value: test it
// against -1. The element itself is not considered.
int HtmlDocument::mblnHasAncestorOfType(int element, int tagType) const {
  for (int p = mGetParent(element); p >= 0; p = mGetParent(p)) {
    if (Elements[static_cast<size_t>(p)].TagType == tagType) return p;
  }
  return -1;
}

int HtmlDocument::mGetFirstChild(int element) const {
  if (element < 0 || element >= ElementCount()) return -1;
  const HtmlElement& e = Elements[static_cast<size_t>(element)];
  // ChildCount decides, not the list: a container with nothing but its end tag has an entry in
  // Children but no child.
  return e.ChildCount > 0 ? e.Children.front() : -1;
}

// An element directly below the root gets -1, because mGetParent reports no parent for it. That
// call also checks the index, so it must come before Elements is read.
int HtmlDocument::mGetNextSibling(int element) const {
  const int parent = mGetParent(element);
  if (parent < 0) return -1;
  const HtmlElement& p = Elements[static_cast<size_t>(parent)];
  const int next = Elements[static_cast<size_t>(element)].ChildPos + 1;
  // Comparing with ChildCount keeps the parent's end tag, which stands last in Children, from
  // being returned as a sibling.
  return next < p.ChildCount ? p.Children[static_cast<size_t>(next)] : -1;
}

}  // namespace html
