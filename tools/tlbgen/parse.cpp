// Reading a library description: one statement per line, tokens separated by blanks.

#include <cctype>
#include <cstdio>
#include <charconv>
#include <sstream>
#include <utility>

#include "tools/tlbgen/model.h"

namespace tlbgen {

namespace {

// Text holds what stood between the quotes, without them. The kind is then the only sign that it
// was quoted, so a quoted "help" is never taken for the keyword.
struct Token {
  enum class Kind { Word, Text, Punct } kind;
  std::string text;
};

bool isPunct(char c) { return c == '(' || c == ')' || c == ',' || c == ':' || c == '='; }

// Splits one line into tokens. Blanks are needed only between two words, since punctuation, quotes
// and the arrow end a word by themselves: Count->long gives Count, -> and long.
std::vector<Token> tokenize(const std::string& line, int lineNo) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '"') {
      // There is no escape character: the next double quote ends the text, so a text cannot
      // contain one or run on to another line.
      const size_t end = line.find('"', i + 1);
      if (end == std::string::npos) throw DataError(lineNo, "unterminated text");
      out.push_back({Token::Kind::Text, line.substr(i + 1, end - i - 1)});
      i = end + 1;
    } else if (c == '-' && i + 1 < line.size() && line[i + 1] == '>') {
      // Tested before words because a word may also start with a minus, as -5 does.
      out.push_back({Token::Kind::Punct, "->"});
      i += 2;
    } else if (isPunct(c)) {
      out.push_back({Token::Kind::Punct, std::string(1, c)});
      ++i;
    } else {
      size_t end = i;
      // A lone minus does not end a word, which keeps negative numbers and GUIDs in one piece. The
      // branches above have ruled out every stop character at i, so at least one character is
      // taken and the outer loop moves on.
      while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])) && !isPunct(line[end]) &&
             line[end] != '"' && !(line[end] == '-' && end + 1 < line.size() && line[end + 1] == '>')) {
        ++end;
      }
      out.push_back({Token::Kind::Word, line.substr(i, end - i)});
      i = end;
    }
  }
  return out;
}

// Walks the tokens of one line.
class Cursor {
 public:
  Cursor(std::vector<Token> tokens, int line) : tokens_(std::move(tokens)), line_(line) {}

  bool done() const { return pos_ >= tokens_.size(); }
  int line() const { return line_; }
  // The peek functions leave the position alone and return false at the end of the line, so
  // callers need not test done() first.
  bool peekWord(const char* word) const {
    return !done() && tokens_[pos_].kind == Token::Kind::Word && tokens_[pos_].text == word;
  }
  bool peekPunct(const char* p) const {
    return !done() && tokens_[pos_].kind == Token::Kind::Punct && tokens_[pos_].text == p;
  }
  bool peekText() const { return !done() && tokens_[pos_].kind == Token::Kind::Text; }

  // The readers word, text and punct demand their token and throw if it is missing; the accept
  // functions take it only if it is there. On a mismatch neither moves the position.
  std::string word(const char* what) {
    if (done() || tokens_[pos_].kind != Token::Kind::Word) fail(std::string("expected ") + what);
    return tokens_[pos_++].text;
  }
  std::string text(const char* what) {
    if (!peekText()) fail(std::string("expected ") + what + " in double quotes");
    return tokens_[pos_++].text;
  }
  void punct(const char* p) {
    if (!peekPunct(p)) fail(std::string("expected '") + p + "'");
    ++pos_;
  }
  bool accept(const char* word) {
    if (!peekWord(word)) return false;
    ++pos_;
    return true;
  }
  bool acceptPunct(const char* p) {
    if (!peekPunct(p)) return false;
    ++pos_;
    return true;
  }
  // Called once a statement is complete, so that leftover tokens are reported and not silently
  // ignored.
  void end() {
    if (!done()) fail("unexpected '" + tokens_[pos_].text + "'");
  }
  [[noreturn]] void fail(const std::string& message) const { throw DataError(line_, message); }

 private:
  std::vector<Token> tokens_;
  size_t pos_ = 0;
  int line_;
};

// Reads an optional sign, then decimal or 0x digits, and returns false unless the whole text is
// used. "-0x10" drops the sign, then the prefix, reads 10 in base 16 and gives -16.
bool parseInteger(const std::string& s, int64_t& out) {
  std::string_view v = s;
  bool negative = false;
  if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  int base = 10;
  // A bare "0x" is too short for this branch, stays decimal and fails at the x.
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    base = 16;
    v.remove_prefix(2);
  }
  if (v.empty()) return false;
  uint64_t magnitude = 0;
  const auto r = std::from_chars(v.data(), v.data() + v.size(), magnitude, base);
  // from_chars stops quietly at the first character it cannot use, so the end pointer is what
  // refuses "12a". The limit of 2 to the 62nd keeps both the cast and the negation within int64_t.
  if (r.ec != std::errc() || r.ptr != v.data() + v.size() || magnitude > (uint64_t(1) << 62)) return false;
  out = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

int64_t integer(Cursor& c, const char* what) {
  const std::string w = c.word(what);
  int64_t v = 0;
  if (!parseInteger(w, v)) c.fail(std::string("'") + w + "' is not a number (" + what + ")");
  return v;
}

int32_t dispid(Cursor& c) {
  const int64_t v = integer(c, "DISPID");
  // Must come before the cast, which would otherwise cut a large number down to some other valid
  // DISPID.
  if (v < INT32_MIN || v > INT32_MAX) c.fail("DISPID outside 32 bits");
  return static_cast<int32_t>(v);
}

// Accepts only the 38-character form: braces at 0 and 37, dashes at 9, 14, 19 and 24, hex digits
// elsewhere.
std::string guidText(Cursor& c) {
  std::string g = c.word("GUID");
  static constexpr int kDashes[] = {9, 14, 19, 24};
  bool ok = g.size() == 38 && g.front() == '{' && g.back() == '}';
  for (size_t i = 1; ok && i + 1 < g.size(); ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    ok = dash ? g[i] == '-' : std::isxdigit(static_cast<unsigned char>(g[i])) != 0;
  }
  (void)kDashes;
  if (!ok) c.fail("'" + g + "' is not a GUID in braces");
  // check() compares GUIDs as plain strings, so one case for all is needed to find duplicates that
  // differ only in case.
  for (auto& ch : g) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return g;
}

// After the word attrs at least one name must follow, and one more after each comma. Whether a
// name is known is left to check().
std::vector<std::string> attrList(Cursor& c) {
  std::vector<std::string> out;
  if (!c.accept("attrs")) return out;
  do {
    out.push_back(c.word("attribute"));
  } while (c.acceptPunct(","));
  return out;
}

std::string optionalHelp(Cursor& c) {
  if (!c.accept("help")) return {};
  return c.text("help");
}

// Tries the narrowest reading first: 5 becomes Integer, 1.5 becomes Real and anything else a Text
// name. Integer has to come before Real, since 5 would also read as a real number.
Default defaultValue(Cursor& c, std::string& written) {
  if (c.peekText()) {
    Default d;
    d.kind = Default::Kind::Text;
    d.text = c.text("default");
    // The quotes are put back because check() looks for them to tell a text from a bare name.
    written = "\"" + d.text + "\"";
    return d;
  }
  written = c.word("default value");
  Default d;
  d.kind = Default::Kind::Integer;
  if (parseInteger(written, d.integer)) return d;
  d.kind = Default::Kind::Real;
  std::istringstream in(written);
  // The classic locale fixes the point as the decimal sign, whatever the global locale is.
  in.imbue(std::locale::classic());
  // The peek makes sure nothing is left over, so 1.5x is not read as 1.5 but falls through to a
  // name.
  if (in >> d.real && in.peek() == EOF) return d;
  d.kind = Default::Kind::Text;  // a name (an enumeration value, true/false): checked later
  d.text = written;
  return d;
}

Param param(Cursor& c) {
  Param p;
  p.line = c.line();
  if (c.accept("out")) {
    p.direction = Param::Direction::Out;
  } else if (c.accept("inout")) {
    p.direction = Param::Direction::InOut;
  }
  // The meaning of the first word depends on what follows: in index:long it is the name, while in
  // a lone long it is the type and the name stays empty.
  const std::string first = c.word("parameter");
  if (c.acceptPunct(":")) {
    p.name = first;
    p.type = c.word("parameter type");
  } else {
    p.type = first;
  }
  if (c.accept("optional")) p.optional = true;
  if (c.acceptPunct("=")) {
    p.defaultValue = defaultValue(c, p.defaultText);
    // A default implies optional, so "a:long = 1" needs no extra word.
    p.optional = true;
  }
  return p;
}

// A missing list and an empty pair of parentheses both give no parameters. After a comma another
// parameter is required.
std::vector<Param> paramList(Cursor& c) {
  std::vector<Param> out;
  if (!c.acceptPunct("(")) return out;
  if (c.acceptPunct(")")) return out;
  do {
    out.push_back(param(c));
  } while (c.acceptPunct(","));
  c.punct(")");
  return out;
}

// Takes the trailing words in any order until the line is used up; a repeated help replaces the
// earlier one.
void memberTail(Cursor& c, Member& m) {
  while (!c.done()) {
    if (c.accept("restricted")) {
      m.restricted = true;
    } else if (c.accept("hidden")) {
      m.hidden = true;
    } else if (c.accept("nohelp")) {
      m.noHelp = true;
    } else if (c.accept("help")) {
      m.help = c.text("help");
    } else {
      // Tokens remain at this point, so end() throws, and that is what stops the loop on an
      // unknown word.
      c.end();
    }
  }
}

// Reads slot, kind, DISPID, name, parameters, result and trailing words in that order. "7 get 1
// Count -> long" gives slot 7, DISPID 1 and a long result named pVal.
Member dualMember(Cursor& c) {
  Member m;
  m.line = c.line();
  m.slot = static_cast<int>(integer(c, "slot"));
  m.kind = c.word("member kind");
  if (m.kind != "get" && m.kind != "put" && m.kind != "putref" && m.kind != "method") {
    c.fail("unknown member kind '" + m.kind + "'");
  }
  m.id = dispid(c);
  m.name = c.word("member name");
  m.params = paramList(c);
  if (c.acceptPunct("->")) {
    Param r;
    r.line = c.line();
    r.type = c.word("result type");
    // The result name may be left out, so a trailing keyword or the end of the line here means
    // there is none. In "-> long hidden" the name becomes pVal and hidden is left for memberTail.
    r.name = c.peekWord("restricted") || c.peekWord("hidden") || c.peekWord("help") || c.peekWord("nohelp") || c.done()
                 ? "pVal"
                 : c.word("result name");
    r.direction = Param::Direction::Out;
    m.result = r;
  }
  memberTail(c, m);
  return m;
}

// Events have no slot, which stays 0. An arrow is not read here, so memberTail refuses it as
// unexpected.
Member event(Cursor& c, bool undeclared) {
  Member m;
  m.line = c.line();
  m.kind = "event";
  m.undeclared = undeclared;
  m.id = dispid(c);
  m.name = c.word("event name");
  m.params = paramList(c);
  memberTail(c, m);
  return m;
}

EnumValue enumValue(Cursor& c) {
  EnumValue v;
  v.line = c.line();
  v.name = c.word("value name");
  // Kept in 64 bits; check() tests the range and can then name the value in its message.
  v.value = integer(c, "enumeration value");
  if (c.peekText()) v.help = c.text("help");
  c.end();
  return v;
}

// The order is fixed: default comes before source. In "source default X" the word default would be
// taken as the interface and X refused.
Impl impl(Cursor& c) {
  Impl i;
  i.line = c.line();
  if (c.accept("default")) i.isDefault = true;
  if (c.accept("source")) i.isSource = true;
  i.interface = c.word("interface");
  c.end();
  return i;
}

}  // namespace

// Goes line by line with one piece of state, open: while it is set, lines belong to that type's
// block until end; otherwise they are library, import or type statements. Names and references are
// not looked up here but in check().
Library parse(const std::string& text, const std::string& file) {
  Library lib;
  lib.file = file;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  Type* open = nullptr;
  std::string note;
  bool haveLibrary = false;
  while (std::getline(in, line)) {
    ++lineNo;
    // getline leaves the carriage return of a Windows line ending in place.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Cursor c(tokenize(line, lineNo), lineNo);
    if (c.done() || line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] == '#') {
      continue;
    }
    // A note waits here for the statement it describes, inside or outside a block; a second note
    // before then replaces the first.
    if (c.accept("note")) {
      note = c.text("note");
      c.end();
      continue;
    }
    if (open) {
      if (c.accept("end")) {
        c.end();
        open = nullptr;
        continue;
      }
      switch (open->kind) {
        case Type::Kind::Dual:
          open->members.push_back(dualMember(c));
          break;
        case Type::Kind::DispInterface:
          if (c.accept("event")) {
            open->members.push_back(event(c, false));
          } else if (c.accept("undeclared")) {
            open->members.push_back(event(c, true));
          } else {
            c.fail("expected 'event', 'undeclared' or 'end'");
          }
          break;
        case Type::Kind::Enum:
          open->values.push_back(enumValue(c));
          break;
        case Type::Kind::CoClass:
          open->impls.push_back(impl(c));
          break;
      }
      // Hands the waiting note to the member just read and empties it, so that it does not also
      // land on the next one.
      if (!open->members.empty()) open->members.back().note = std::exchange(note, {});
      continue;
    }
    if (c.accept("library")) {
      if (haveLibrary) c.fail("a second library statement");
      haveLibrary = true;
      lib.name = c.word("library name");
      lib.libid = guidText(c);
      const std::string version = c.word("version");
      if (std::sscanf(version.c_str(), "%d.%d", &lib.major, &lib.minor) != 2) c.fail("version must be major.minor");
      if (!c.accept("lcid")) c.fail("expected 'lcid'");
      lib.lcid = static_cast<uint32_t>(integer(c, "locale"));
      lib.help = optionalHelp(c);
      c.end();
      continue;
    }
    if (!haveLibrary) c.fail("the file must start with a library statement");
    if (c.accept("import")) {
      // Braced initialisation evaluates from left to right, so the library name is surely read
      // before the header. Plain function arguments would not promise that order.
      Import i{c.word("library name"), c.word("header"), lineNo};
      c.end();
      lib.imports.push_back(i);
      continue;
    }
    Type t;
    t.line = lineNo;
    if (c.accept("dual")) {
      t.kind = Type::Kind::Dual;
      t.name = c.word("interface name");
      t.guid = guidText(c);
      if (!c.accept("base")) c.fail("expected 'base'");
      t.base = c.word("base interface");
    } else if (c.accept("dispinterface")) {
      t.kind = Type::Kind::DispInterface;
      t.name = c.word("dispinterface name");
      t.guid = guidText(c);
    } else if (c.accept("enum")) {
      t.kind = Type::Kind::Enum;
      t.name = c.word("enumeration name");
      t.guid = guidText(c);
    } else if (c.accept("coclass")) {
      t.kind = Type::Kind::CoClass;
      t.name = c.word("coclass name");
      t.guid = guidText(c);
    } else {
      c.fail("expected library, import, dual, dispinterface, enum, coclass or note");
    }
    t.attrs = attrList(c);
    t.help = optionalHelp(c);
    c.end();
    t.note = std::exchange(note, {});
    lib.types.push_back(std::move(t));
    // The pointer stays valid while the block is open, because types grows only when no block is.
    open = &lib.types.back();
  }
  // Reports the line where the type began, as the end of the file would not show which block was
  // left open.
  if (open) throw DataError(open->line, "'" + open->name + "' has no 'end'");
  if (!haveLibrary) throw DataError(lineNo, "no library statement");
  return lib;
}

}  // namespace tlbgen
