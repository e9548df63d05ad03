/*
 * Turns settings text into a tree of keys and writes such a tree back as text. Reading goes line
 * by line: headers and values are collected in flat sections indexed by lower-cased path, and the
 * tree is built from them at the end, while lines that cannot be taken as they stand are noted by
 * number and reading goes on. Writing walks the tree depth first and quotes a name or value where
 * its plain form could be misread. The text is UTF-8 and the tree holds Windows-1251, so
 * conversion happens on the way in and out. Lookup of children is a binary search and needs them
 * sorted without regard to case.
 */
#include "platform/settings/tree.h"

#include "platform/text/cp1251.h"

#include <algorithm>
#include <unordered_map>
#include <cstdio>

namespace platform::settings {
namespace {

namespace text = platform::text;

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kNumberPrefix = "dword:";
// A 32-bit number is at most eight hex digits.
constexpr std::size_t kMaxNumberDigits = 8;

// The result is a view into s, so it must not outlive the text behind it. A string of nothing but
// blanks gives an empty view.
std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

// Control characters are escaped in the file; byte 0x98 stands for the C1 control U+0098.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F || c == 0x98; }

bool hasControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); });
}

// Raw control characters in a line of the file (tabs aside) mean it is not text we wrote.
bool hasRawControl(std::string_view s) {
  // Byte 0x98 passes here, unlike in isControl, because this check runs on UTF-8, where it is an
  // ordinary continuation byte: the Cyrillic letter U+0418 is D0 98.
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && u != '\t') || u == 0x7F;
  });
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && text::equalsNoCase(s.substr(0, prefix.size()), prefix);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Leaves out untouched unless the whole text is a number. False is not an error to the parser: it
// then keeps the value as plain text, so "dword:12g" stays those nine characters.
bool parseNumber(std::string_view s, std::uint32_t& out) {
  if (!startsWithNoCase(s, kNumberPrefix)) return false;
  const auto digits = s.substr(kNumberPrefix.size());
  if (digits.empty() || digits.size() > kMaxNumberDigits) return false;
  std::uint32_t n = 0;
  for (char c : digits) {
    const int d = hexDigit(c);
    if (d < 0) return false;
    // Cannot overflow, since eight digits of four bits fill the 32 bits exactly. "FF" gives 15,
    // then 15 * 16 + 15 = 255.
    n = n * 16 + static_cast<std::uint32_t>(d);
  }
  out = n;
  return true;
}

// Handles code points up to U+07FF, which is enough for \xHH with its maximum of U+00FF. For 0x98
// the two bytes are 0xC0 | 2 = C2 and 0x80 | 0x18 = 98.
void appendUtf8(std::string& out, unsigned codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// Reads a double-quoted text starting at s[pos] == '"'; leaves pos after the closing quote.
// The result is UTF-8; false when the quote is not closed.
bool parseQuoted(std::string_view s, std::size_t& pos, std::string& utf8, std::string& problem) {
  ++pos;
  while (pos < s.size()) {
    const char c = s[pos++];
    if (c == '"') return true;
    if (c != '\\') {
      // Copying byte by byte is fine for UTF-8: bytes of a multi-byte character are 0x80 or above
      // and cannot be mistaken for a quote or a backslash.
      utf8 += c;
      continue;
    }
    // A backslash as the last character has nothing to escape, and the quote cannot be closed any
    // more.
    if (pos >= s.size()) break;
    const char e = s[pos++];
    switch (e) {
      case '\\': utf8 += '\\'; break;
      case '"': utf8 += '"'; break;
      case 'n': utf8 += '\n'; break;
      case 'r': utf8 += '\r'; break;
      case 't': utf8 += '\t'; break;
      case 'x': {
        const int hi = pos < s.size() ? hexDigit(s[pos]) : -1;
        const int lo = pos + 1 < s.size() ? hexDigit(s[pos + 1]) : -1;
        // A bad escape sets problem but does not end the text. pos stays behind the x, so the
        // characters after it are read as ordinary ones: "\x4g" is kept as those four characters.
        if (hi < 0 || lo < 0) {
          problem = "bad \\x escape";
          utf8 += "\\x";
          break;
        }
        appendUtf8(utf8, static_cast<unsigned>(hi * 16 + lo));
        pos += 2;
        break;
      }
      default:
        problem = "unknown escape";
        utf8 += '\\';
        utf8 += e;
    }
  }
  problem = "unclosed quote";
  return false;
}

// Returns the converted text even when something was lost. problem is written only in that case,
// so a reason noted earlier for the same line survives a clean conversion.
std::string toSystem(std::string_view utf8, std::string& problem) {
  bool lossless = true;
  std::string s = text::fromUtf8(utf8, &lossless);
  if (!lossless) problem = "not UTF-8, or a character Windows-1251 cannot hold";
  return s;
}

std::vector<std::string> splitPath(std::string_view path, std::string& problem) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto end = path.find('\\', start);
    const auto part = trim(path.substr(start, end == std::string_view::npos ? end : end - start));
    if (part.empty()) {
      problem = "empty key name in section header";
      return {};
    }
    parts.push_back(toSystem(part, problem));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Counterpart of parseQuoted: what is escaped here must be understood there. The input is system
// text, so one char is one whole character and can be converted by itself.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      // continue inside the switch goes on with the next character of the loop, skipping the
      // control check and the plain append below.
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (isControl(c)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
      continue;
    }
    out += text::toUtf8(std::string_view(&ch, 1));
  }
  out += '"';
  return out;
}

bool blankAtEnds(std::string_view s) {
  return !s.empty() && (kBlanks.find(s.front()) != std::string_view::npos ||
                        kBlanks.find(s.back()) != std::string_view::npos);
}

// A name is quoted when its plain form would mean something else to the parser: "@" is the unnamed
// value, '=' ends the name, a leading ';' or '#' starts a comment, a leading '[' starts a header,
// and outer blanks are trimmed away.
std::string formatName(std::string_view name) {
  if (name.empty()) return "@";
  const bool plain = name != "@" && !hasControl(name) && !blankAtEnds(name) &&
                     name.find_first_of("=\"") == std::string_view::npos &&
                     std::string_view(";#[").find(name.front()) == std::string_view::npos;
  return plain ? text::toUtf8(name) : quoted(name);
}

std::string formatValue(const Value& v) {
  if (v.isNumber) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "dword:%08x", v.number);
    return buf;
  }
  // Text that looks like a number must be quoted, or it would come back as one: the text
  // dword:00000001 is written with quotes, the number 1 without. Backslashes alone need no quotes,
  // since plain values have no escapes.
  const bool plain = !hasControl(v.text) && !blankAtEnds(v.text) &&
                     (v.text.empty() || v.text.front() != '"') && !startsWithNoCase(v.text, kNumberPrefix);
  return plain ? text::toUtf8(v.text) : quoted(v.text);
}

void formatNode(const Node& node, const std::string& path, std::string& out) {
  // A key is written when it holds values or has no subkeys (so that empty keys survive); keys on
  // the way to deeper ones follow from those deeper headers.
  if (!path.empty() && (!node.values.empty() || node.children.empty())) {
    // Key names go into the header without any escaping, which is why isValidKeyName restricts
    // them.
    out += "\n[" + text::toUtf8(path) + "]\n";
    for (const auto& v : node.values) out += formatName(v.name) + "=" + formatValue(v) + "\n";
  }
  // The root has an empty path, so its children start their paths with their bare names and get no
  // leading backslash.
  for (const auto& c : node.children) formatNode(c, path.empty() ? c.name : path + "\\" + c.name, out);
}

// Must order names by the same comparison that keeps children sorted, or lower_bound would miss
// existing keys.
bool lessNoCase(const Node& a, std::string_view name) {
  const int c = text::compareNoCase(a.name, name);
  return c < 0;
}

}  // namespace

Node* Node::child(std::string_view childName) {
  // Children are kept in order, so a key with thousands of subkeys is searched, not walked.
  const auto at = std::lower_bound(children.begin(), children.end(), childName, lessNoCase);
  // lower_bound gives the first child not less than the name, which may be a different key, so
  // equality is checked as well. The returned pointer is good only until children is changed.
  if (at != children.end() && text::equalsNoCase(at->name, childName)) return &*at;
  return nullptr;
}

const Node* Node::child(std::string_view childName) const {
  return const_cast<Node*>(this)->child(childName);
}

// Inserts a missing key at its sorted place and leaves an existing one with the spelling it has.
// An insertion can move the siblings, so pointers and references to children of this node taken
// earlier may no longer hold.
Node& Node::ensureChild(std::string_view childName) {
  auto at = std::lower_bound(children.begin(), children.end(), childName, lessNoCase);
  if (at != children.end() && text::equalsNoCase(at->name, childName)) return *at;
  at = children.insert(at, Node{});
  at->name = std::string(childName);
  return *at;
}

bool Node::removeChild(std::string_view childName) {
  Node* c = child(childName);
  if (!c) return false;
  // Turns the pointer from child() back into an index, as erase needs an iterator.
  children.erase(children.begin() + (c - children.data()));
  return true;
}

const Value* Node::value(std::string_view valueName) const {
  for (const auto& v : values)
    if (text::equalsNoCase(v.name, valueName)) return &v;
  return nullptr;
}

bool Node::setValue(Value v) {
  for (auto& old : values) {
    if (!text::equalsNoCase(old.name, v.name)) continue;
    // Taking over the old spelling before comparing means that a name differing only in case does
    // not count as a change.
    v.name = old.name;
    if (old == v) return false;
    old = std::move(v);
    return true;
  }
  values.push_back(std::move(v));
  return true;
}

bool Node::removeValue(std::string_view valueName) {
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (text::equalsNoCase(it->name, valueName)) {
      // erase invalidates the iterator, so the loop must end here.
      values.erase(it);
      return true;
    }
  }
  return false;
}

// An empty path gives this node itself.
const Node* Node::find(const std::vector<std::string>& path) const {
  const Node* n = this;
  for (const auto& p : path) {
    n = n->child(p);
    if (!n) return nullptr;
  }
  return n;
}

Node* Node::find(const std::vector<std::string>& path) {
  // The cast to const selects the other overload; without it this function would call itself
  // forever.
  return const_cast<Node*>(static_cast<const Node*>(this)->find(path));
}

// Compares just the member that isNumber selects, so a leftover text in a number makes no
// difference. Unlike lookup, the comparison of names is sensitive to case.
bool operator==(const Value& a, const Value& b) {
  return a.name == b.name && a.isNumber == b.isNumber &&
         (a.isNumber ? a.number == b.number : a.text == b.text);
}

bool operator==(const Node& a, const Node& b) {
  // The order of values counts too; comparing children recurses through the whole subtree.
  return a.name == b.name && a.values == b.values && a.children == b.children;
}

// A backslash would split the name into two keys when read back, and outer blanks would be
// trimmed. A ']' is allowed, because the parser takes just the last one on the line as the end of
// the header.
bool isValidKeyName(std::string_view name) {
  return !name.empty() && name.find('\\') == std::string_view::npos && !hasControl(name) &&
         !blankAtEnds(name);
}

namespace {

// A section as the text has it, before the tree is built: its values, with an index by name so
// that a long section is read in linear time.
struct FlatSection {
  std::vector<std::string> path;
  // Serves as a container for the values; its name and children stay empty.
  Node content;
  std::unordered_map<std::string, std::size_t> byName;  // lower-cased name → index in values

  // lowered must already be in lower case. The pointer holds until the next setValue that appends.
  const Value* value(const std::string& lowered) const {
    const auto it = byName.find(lowered);
    return it == byName.end() ? nullptr : &content.values[it->second];
  }
  void setValue(const std::string& lowered, Value v) {
    // emplace offers the index the value would get if appended. For a known name it changes
    // nothing and returns the existing index, so the later value takes the earlier one's place and
    // spelling.
    const auto [it, added] = byName.emplace(lowered, content.values.size());
    if (added) {
      content.values.push_back(std::move(v));
      return;
    }
    v.name = content.values[it->second].name;
    content.values[it->second] = std::move(v);
  }
};

// Compares part by part with the function that also orders children, so sections sort as their
// keys stand in the tree. When one path begins the other, the shorter comes first, which puts a
// parent before its subkeys.
bool pathLess(const FlatSection* a, const FlatSection* b) {
  const std::size_t n = std::min(a->path.size(), b->path.size());
  for (std::size_t i = 0; i < n; ++i)
    if (const int c = text::compareNoCase(a->path[i], b->path[i]); c != 0) return c < 0;
  return a->path.size() < b->path.size();
}

// The tree of the sections, built in key order, so that every new key goes at the end of its
// parent's children; each key keeps the spelling it was first written in.
void buildTree(std::vector<FlatSection>& sections, const std::unordered_map<std::string, std::string>& spelling,
               Node& root) {
  // Pointers are sorted instead of the sections, so no section has to be moved.
  std::vector<FlatSection*> order;
  order.reserve(sections.size());
  for (auto& s : sections) order.push_back(&s);
  std::stable_sort(order.begin(), order.end(), pathLess);
  for (FlatSection* s : order) {
    Node* node = &root;
    std::string prefix;
    for (const auto& part : s->path) {
      prefix += text::lower(part);
      // Sorting loses the order of the file, hence the lookup of the spelling: after [Apps\z] and
      // then [APPS\a], the second is handled first, yet the key must be named Apps. at() relies on
      // the parser having recorded every prefix of every path.
      node = &node->ensureChild(spelling.at(prefix));
      prefix += '\\';
    }
    // Paths in sections are unique without regard to case, so this does not overwrite values of
    // another section.
    node->values = std::move(s->content.values);
  }
}

}  // namespace

ParsedFile parseSettingsText(std::string_view utf8) {
  ParsedFile result;
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (utf8.substr(0, kBom.size()) == kBom) utf8.remove_prefix(kBom.size());

  std::vector<FlatSection> sections;
  std::unordered_map<std::string, std::size_t> sectionByPath;  // lower-cased path → index
  std::unordered_map<std::string, std::string> spelling;       // lower-cased path → first spelling of its last key
  FlatSection* section = nullptr;
  std::size_t lineNo = 0;
  std::size_t start = 0;
  while (start < utf8.size()) {
    const auto end = utf8.find('\n', start);
    std::string_view line = utf8.substr(start, end == std::string_view::npos ? end : end - start);
    start = end == std::string_view::npos ? utf8.size() : end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    std::string problem;
    // Adds at most one entry per line, holding the last reason set. It must be called before
    // leaving an iteration that may have set one.
    const auto note = [&] {
      if (!problem.empty()) result.problems.push_back("line " + std::to_string(lineNo) + ": " + problem);
    };

    line = trim(line);
    // Comments are skipped before the check for control characters, so such bytes in a comment are
    // not reported.
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (hasRawControl(line)) {
      problem = "control characters";
      note();
      continue;
    }
    if (line.front() == '[') {
      // Closes the previous section first: after a damaged header, values are reported as outside
      // any section and do not slip into the section before it.
      section = nullptr;
      if (line.back() != ']') {
        problem = "section header without ']'";
        note();
        continue;
      }
      // A lone "[" was rejected above for its missing ']', so the line has at least two characters
      // and the subtraction cannot wrap.
      auto path = splitPath(line.substr(1, line.size() - 2), problem);
      if (!path.empty()) {
        std::string key;
        for (const auto& p : path) {
          key += text::lower(p);
          // emplace keeps the first spelling. The key is recorded before the backslash is added,
          // the same form in which buildTree looks it up.
          spelling.emplace(key, p);
          key += '\\';
        }
        const auto [it, added] = sectionByPath.emplace(key, sections.size());
        if (added) {
          sections.emplace_back();
          sections.back().path = std::move(path);
        }
        // Taken anew from the index because emplace_back may have moved the sections. They grow
        // only at headers, so the pointer stays good for the values that follow. A repeated header
        // leads back to the first section and adds to it.
        section = &sections[it->second];
      }
      note();
      continue;
    }
    if (!section) {
      problem = "value outside any section";
      note();
      continue;
    }

    // Name.
    std::size_t pos = 0;
    std::string nameUtf8;
    if (line.front() == '"') {
      if (!parseQuoted(line, pos, nameUtf8, problem)) {
        note();
        continue;
      }
      while (pos < line.size() && kBlanks.find(line[pos]) != std::string_view::npos) ++pos;
    } else {
      // The first '=' ends a plain name, so "a=b=c" is the name a with the value b=c.
      pos = line.find('=');
      if (pos == std::string_view::npos) {
        problem = "no '='";
        note();
        continue;
      }
      nameUtf8 = std::string(trim(line.substr(0, pos)));
      // Done only for the plain form, so that a quoted "@" remains a real name.
      if (nameUtf8 == "@") nameUtf8.clear();
    }
    if (pos >= line.size() || line[pos] != '=') {
      problem = "no '=' after the name";
      note();
      continue;
    }

    // Value.
    const auto rest = trim(line.substr(pos + 1));
    Value v;
    if (!rest.empty() && rest.front() == '"') {
      std::size_t vpos = 0;
      std::string valueUtf8;
      if (!parseQuoted(rest, vpos, valueUtf8, problem) || !trim(rest.substr(vpos)).empty()) {
        // Keeps a reason already given by parseQuoted, such as an unclosed quote.
        if (problem.empty()) problem = "text after the closing quote";
        note();
        continue;
      }
      v.text = toSystem(valueUtf8, problem);
    } else if (parseNumber(rest, v.number)) {
      v.isNumber = true;
    } else {
      v.text = toSystem(rest, problem);
    }
    v.name = toSystem(nameUtf8, problem);
    std::string lowered = text::lower(v.name);
    // The last occurrence wins but is still reported. From here on the value is stored even when
    // problem is set, so a bad escape or a lossy conversion costs no whole line.
    if (section->value(lowered)) problem = "the name appears twice; the later value counts";
    section->setValue(lowered, std::move(v));
    note();
  }
  buildTree(sections, spelling, result.root);
  return result;
}

std::string formatSettingsText(const Node& root) {
  // The parser skips these lines as comments, so they neither enter the tree nor pile up when a
  // file is read and written again.
  std::string out =
      "; Settings of qelvarru, updater and the kiosk watchdog (UTF-8). Format: docs/settings.md.\n"
      "; Change it only while holding an exclusive flock on the file named like this one plus\n"
      "; \".lock\", and replace it as a whole (write a new file beside it, then rename it over).\n";
  formatNode(root, {}, out);
  return out;
}

}  // namespace platform::settings
