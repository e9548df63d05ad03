/*
 * Checks the text form of the settings tree from both sides. A tree full of awkward names and
 * values must come back equal after writing and reading, and hand-written text must give the
 * expected values. Damaged lines must each be reported once without harming their neighbours. The
 * last test works on nodes directly and fixes how keys are ordered and values replaced. Small
 * helpers build values and create keys along a path.
 */
#include "platform/settings/tree.h"

#include "platform/text/cp1251.h"

#include <gtest/gtest.h>

namespace s = platform::settings;
using platform::text::fromUtf8;

namespace {

s::Value text(std::string name, std::string value) { return s::Value{std::move(name), false, std::move(value), 0}; }
s::Value number(std::string name, std::uint32_t n) { return s::Value{std::move(name), true, {}, n}; }

// Creates the keys that are missing on the way, so a call for its own sake is enough to add an
// empty key.
s::Node& at(s::Node& root, std::initializer_list<const char*> path) {
  s::Node* n = &root;
  for (const char* p : path) n = &n->ensureChild(p);
  return *n;
}

}  // namespace

TEST(SettingsText, AwkwardNamesAndValuesSurviveARoundTrip) {
  s::Node root;
  auto& app = at(root, {"Applications", "qelvarru", "torvel2009"});
  // Most entries would be misread if written plainly, for example outer blanks, a leading quote or
  // a text that looks like a number. The empty name and "@" stand side by side to show that they
  // remain two values. The strings with a zero byte need an explicit length, or they would end at
  // it.
  const std::vector<s::Value> values = {
      text("Running", "True"),
      text("Empty", ""),
      text("Blanks", "  around  "),
      text("Quote", "\"quoted\" inside"),
      text("LooksLikeNumber", "dword:00000001"),
      text("Lines", "a\r\nb\tc\x01\x7f\x98"),
      text("Path", "C:\\dir\\file.txt"),
      text(fromUtf8("Город"), fromUtf8("Тальвинск «ёЁ» №5")),
      text("", "unnamed"),
      text("@", "at sign"),
      text("a=b", "eq"),
      text(" lead", "x"),
      text(";semi", "y"),
      text("[br", "z"),
      number("Count", 0xFFFFFFFFu),
      number("Zero", 0),
      text(std::string("nul\0in", 6), std::string("\0", 1)),
  };
  for (const auto& v : values) app.setValue(v);
  at(root, {"HKEY_CLASSES_ROOT", "CLSID", "{85E1D6C8-6FF8-4DA9-AA77-B6E1437F20BA}", "InprocServer32"})
      .setValue(text("", "/opt/lib/libx.so"));
  // Has neither values nor subkeys, so it survives only because empty keys get a header of their
  // own.
  at(root, {"HKEY_CURRENT_USER", "Software", "Empty key"});
  // The header ends in "]]", and just the last bracket may be taken as its end.
  at(root, {"HKEY_CLASSES_ROOT", "MIME", "image/png]"});

  const std::string file = s::formatSettingsText(root);
  const s::ParsedFile back = s::parseSettingsText(file);
  EXPECT_TRUE(back.problems.empty()) << back.problems.front();
  // Equality covers exact spelling and the order of values, which is stricter than finding each
  // name again.
  EXPECT_EQ(back.root, root) << file;
  // Values an administrator reads stay plain.
  EXPECT_NE(file.find("\nRunning=True\n"), std::string::npos);
  // Backslashes are not doubled, as escapes exist only inside quotes.
  EXPECT_NE(file.find("\nPath=C:\\dir\\file.txt\n"), std::string::npos);
  EXPECT_NE(file.find("\nCount=dword:ffffffff\n"), std::string::npos);
  EXPECT_NE(file.find("Город=Тальвинск «ёЁ» №5"), std::string::npos);
  EXPECT_NE(file.find("[Applications\\qelvarru\\torvel2009]"), std::string::npos);
}

TEST(SettingsText, ReadsWhatAPersonOrAScriptWrites) {
  // Mixes a byte order mark, both kinds of line ends, blanks around key names and a header
  // repeated in other case, all of which must pass without a problem.
  const std::string file =
      "\xEF\xBB\xBF; written by hand\r\n"
      "# another comment\r\n"
      "\r\n"
      "[ applications \\ QELVARRU \\ torvel2009 ]\r\n"
      "  kioskaskforreload = ok  \r\n"
      "Internet=1\n"
      "[Applications\\qelvarru\\torvel2009]\n"   // the same section again: merged
      "MapControls=\"0\"\n"
      "[HKEY_CURRENT_USER\\Software\\X]\n"
      "Big=DWORD:FF\n"
      "TooLong=dword:123456789\n"
      "NotHex=dword:12g\n"
      "Quoted = \"  spaced  \"   \n"
      "Esc=\"\\x41\\\\\\\"\"\n";
  const auto parsed = s::parseSettingsText(file);
  EXPECT_TRUE(parsed.problems.empty());
  const s::Node* app = parsed.root.find({"Applications", "qelvarru", "TORVEL2009"});
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->value("KIOSKASKFORRELOAD")->text, "ok");
  EXPECT_EQ(app->value("internet")->text, "1");
  EXPECT_EQ(app->value("MapControls")->text, "0");
  const s::Node* x = parsed.root.find({"hkey_current_user", "software", "x"});
  ASSERT_NE(x, nullptr);
  // The prefix is accepted in capitals, and FF is 15 * 16 + 15 = 255.
  EXPECT_EQ(*x->value("Big"), number("Big", 255));
  // Nine digits are one too many and g is no hex digit, so both values stay text, and neither
  // counts as a problem.
  EXPECT_EQ(*x->value("TooLong"), text("TooLong", "dword:123456789"));
  EXPECT_EQ(*x->value("NotHex"), text("NotHex", "dword:12g"));
  EXPECT_EQ(x->value("Quoted")->text, "  spaced  ");
  // Three escapes in a row: \x41 is A, then follow an escaped backslash and an escaped quote.
  EXPECT_EQ(x->value("Esc")->text, "A\\\"");
}

TEST(SettingsText, DamagedLinesAreReportedAndTheRestIsKept) {
  struct Case { const char* line; const char* why; };
  // The two byte cases differ: C3 28 is broken UTF-8, since 28 cannot continue a character, while
  // E4 B8 AD is a valid character that Windows-1251 lacks.
  const Case cases[] = {
      {"just some words", "no '='"},
      {"[Applications\\a", "section header without ']'"},
      {"[Applications\\\\a]", "empty key name"},
      {"\"unclosed=1", "unclosed quote"},
      {"v=\"unclosed", "unclosed quote"},
      {"v=\"a\" tail", "text after the closing quote"},
      {"v=\xC3\x28", "not UTF-8"},
      {"v=\xE4\xB8\xAD", "cannot hold"},
      {"v=bin\x01\x02", "control characters"},
      {"Good=again", "appears twice"},
  };
  for (const auto& c : cases) {
    const std::string file = std::string("[A\\b]\nGood=1\n") + c.line + "\n[A\\c]\nAfter=2\n";
    const auto parsed = s::parseSettingsText(file);
    ASSERT_EQ(parsed.problems.size(), 1u) << c.line;
    EXPECT_NE(parsed.problems[0].find("line 3"), std::string::npos) << parsed.problems[0];
    EXPECT_NE(parsed.problems[0].find(c.why), std::string::npos) << parsed.problems[0];
    // The lookup must be asserted, because the next line dereferences its result.
    ASSERT_NE(parsed.root.find({"A", "c"}), nullptr) << c.line;
    EXPECT_EQ(parsed.root.find({"A", "c"})->value("After")->text, "2");
    ASSERT_NE(parsed.root.find({"A", "b"}), nullptr) << c.line;
  }
  EXPECT_EQ(s::parseSettingsText("orphan=1\n[A]\n").problems.size(), 1u);
  EXPECT_TRUE(s::parseSettingsText("").problems.empty());
  // Without a line break the thousand zero bytes are a single line, hence one problem and not a
  // thousand.
  EXPECT_TRUE(s::parseSettingsText(std::string(1000, '\0')).problems.size() == 1);
}

TEST(SettingsText, KeysAreOrderedWithoutRegardToCaseAndValuesKeepTheirOrder) {
  s::Node root;
  // The last name, "a", finds the existing "A" and adds nothing, so three keys remain and the
  // first spelling stays.
  for (const char* k : {"b", "A", "c", "a"}) root.ensureChild(k);
  ASSERT_EQ(root.children.size(), 3u);
  EXPECT_EQ(root.children[0].name, "A");
  EXPECT_EQ(root.children[1].name, "b");
  EXPECT_EQ(root.children[2].name, "c");

  s::Node key;
  EXPECT_TRUE(key.setValue(text("z", "1")));
  EXPECT_TRUE(key.setValue(text("a", "2")));
  EXPECT_TRUE(key.setValue(text("Z", "3")));  // replaces z in its place, keeping its name
  // Same name and same text as stored by now, so nothing changes and the result is false.
  EXPECT_FALSE(key.setValue(text("z", "3")));
  ASSERT_EQ(key.values.size(), 2u);
  EXPECT_EQ(key.values[0].name, "z");
  EXPECT_EQ(key.values[0].text, "3");
  EXPECT_TRUE(key.removeValue("A"));
  // The value was removed through its other spelling just before, so there is nothing left to
  // remove.
  EXPECT_FALSE(key.removeValue("a"));
}
