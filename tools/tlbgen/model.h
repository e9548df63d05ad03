#pragma once
// The library description tlbgen reads: one text file per type library (format in the header of
// engine/automation/LineforgeFoundation), checked whole before anything is written.

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tlbgen {

// A fault in a description file, with the line it was found on (1-based).
struct DataError : std::runtime_error {
  DataError(int line, const std::string& message) : std::runtime_error(message), line(line) {}
  int line;
};

struct Default {
  enum class Kind { Integer, Real, Text } kind = Kind::Integer;
  int64_t integer = 0;
  double real = 0;
  std::string text;
};

struct Param {
  std::string name;  // empty: unnamed (a put's value)
  std::string type;  // as written: "long", "VARIANT*", "IShape", …
  enum class Direction { In, Out, InOut } direction = Direction::In;
  bool optional = false;
  std::optional<Default> defaultValue;
  std::string defaultText;  // as written, for messages
  int line = 0;
};

struct Member {
  int slot = 0;       // 0 for events
  std::string kind;   // get, put, putref, method, event
  int32_t id = 0;
  std::string name;
  std::vector<Param> params;
  std::optional<Param> result;
  bool restricted = false;
  bool hidden = false;
  std::optional<std::string> help;  // explicit text; absent: by rule
  bool noHelp = false;
  bool undeclared = false;  // fired but not part of the library
  std::string note;
  int line = 0;
};

struct EnumValue {
  std::string name;
  int64_t value = 0;
  std::optional<std::string> help;
  int line = 0;
};

struct Impl {
  std::string interface;
  bool isDefault = false;
  bool isSource = false;
  int line = 0;
};

struct Type {
  enum class Kind { Dual, DispInterface, Enum, CoClass } kind;
  std::string name;
  std::string guid;  // braced, upper case
  std::string base;  // duals
  std::vector<std::string> attrs;
  std::string help;
  std::vector<Member> members;
  std::vector<EnumValue> values;
  std::vector<Impl> impls;
  std::string note;
  int line = 0;

  bool has(const std::string& attr) const {
    for (const auto& a : attrs) {
      if (a == attr) return true;
    }
    return false;
  }
};

struct Import {
  std::string library;
  std::string header;
  int line = 0;
};

struct Library {
  std::string name;
  std::string libid;
  int major = 0;
  int minor = 0;
  uint32_t lcid = 0;
  std::string help;
  std::vector<Import> imports;
  std::vector<Type> types;
  std::string file;  // where it was read from

  const Type* find(const std::string& typeName) const {
    for (const auto& t : types) {
      if (t.name == typeName) return &t;
    }
    return nullptr;
  }
};

// Reads a description; throws DataError.
Library parse(const std::string& text, const std::string& file);

// Checks a parsed library against itself and its imports; throws DataError naming the line.
void check(const Library& lib, const std::vector<Library>& imports);

// The generated files: <base>.h, <base>.cpp, <base>_stubs.h and <base>_enums.h. `headerPath` is how
// the header is included ("engine/automation/lineforge_foundation.h"). The enumerations have a header
// of their own, which <base>.h includes, so that they have one definition for the library's
// interfaces and for code that only needs the values.
struct Output {
  std::string header;
  std::string source;
  std::string stubs;
  std::string enums;
};
// How <base>_enums.h is included, from how <base>.h is.
std::string enumsHeaderPath(const std::string& headerPath);
Output emit(const Library& lib, const std::vector<Library>& imports, const std::string& headerPath,
            const std::string& sourceFile);

}  // namespace tlbgen
