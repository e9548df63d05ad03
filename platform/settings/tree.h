#pragma once
// The settings file's content as a tree of keys holding named values, and its text form.
//
// The text form (UTF-8, described for administrators in docs/settings.md):
//
//   ; comment
//   [Applications\qelvarru\torvel2009]
//   Running=True
//   [HKEY_CURRENT_USER\Software\Vendor\Product\Settings]
//   AntiAliasing=dword:00000001
//   @=the key's unnamed value
//   "odd = name"="  a value with blanks around it  "
//
// Names compare without regard to case and keep the case they were first written in. Plain values
// are taken as they stand, blanks around them trimmed; a value in double quotes may hold any text
// with the escapes \\ \" \n \r \t \xHH. A plain value "dword:" plus up to eight hex digits is a
// 32-bit number. Everything in memory is system text (Windows-1251 bytes).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::settings {

struct Value {
  std::string name;  // empty: the key's unnamed value
  bool isNumber = false;
  std::string text;
  std::uint32_t number = 0;
};

struct Node {
  std::string name;
  std::vector<Value> values;  // in the order they were first written
  std::vector<Node> children;  // ordered by name without regard to case

  Node* child(std::string_view childName);
  const Node* child(std::string_view childName) const;
  Node& ensureChild(std::string_view childName);
  bool removeChild(std::string_view childName);

  const Value* value(std::string_view valueName) const;
  // Replaces the value of that name (keeping its place) or appends it; false when nothing changed.
  bool setValue(Value v);
  bool removeValue(std::string_view valueName);

  // Follows a path of key names from this node; nullptr when a key on the way is missing.
  const Node* find(const std::vector<std::string>& path) const;
  Node* find(const std::vector<std::string>& path);
};

bool operator==(const Value& a, const Value& b);
bool operator==(const Node& a, const Node& b);

struct ParsedFile {
  Node root;
  // Lines that could not be taken as they stand (the line number and why). A file with problems is
  // kept aside before it is rewritten, so that nothing a person wrote there is lost.
  std::vector<std::string> problems;
};

ParsedFile parseSettingsText(std::string_view utf8);
std::string formatSettingsText(const Node& root);

// A key name the text form can hold: not empty, no backslash, no control character, no blank at
// either end.
bool isValidKeyName(std::string_view name);

}  // namespace platform::settings
