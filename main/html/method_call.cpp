/*
 * Turns the text of a method-call link into a name and argument texts, then finds and runs the
 * matching host method. The parser reports no errors: it returns whatever it has read so far, and
 * a malformed call shows up later as an unknown name or a wrong count. Argument texts stay
 * unconverted until the host's method passes them to toBoolean or toInteger, whose BadArgument is
 * caught around the invocation and logged.
 */
#include "main/html/method_call.h"

#include "platform/text/cp1251.h"

#include <charconv>
#include <cstdlib>

namespace html {
namespace {

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool isQuote(char c) { return c == '"' || c == '\''; }

// A part that starts with a quote and does not end with the same quote: commas and closing
// brackets belong to it.
bool isOpenQuotation(std::string_view part) {
  if (part.empty() || !isQuote(part.front())) return false;
  // A lone quote counts as closed, since its first and last characters are the same one;
  // takeArgument then answers Broken and the parsing ends there.
  return part.back() != part.front();
}

enum class Argument { Taken, Dropped, Broken };

// Trims the part, takes off one pair of enclosing quotes and adds what is left to the arguments.
// A lone quote cannot lose its pair: the parsing stops there.
Argument takeArgument(std::string_view part, std::vector<std::string>& arguments) {
  std::string_view value = trimBlanks(part);
  if (value.size() == 1 && isQuote(value.front())) return Argument::Broken;
  if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  // Empty arguments vanish instead of holding their place: "f(1,,2)" passes two arguments and
  // "f('')" passes none.
  if (value.empty()) return Argument::Dropped;
  arguments.emplace_back(value);
  return Argument::Taken;
}

}  // namespace

MethodCall mParseCall(std::string_view text) {
  MethodCall call;
  bool named = false;
  std::string part;
  for (char c : text) {
    if (!named) {
      // Leading blanks and brackets are skipped while the name is still empty. A blank ends the
      // name as a bracket does, so "Open Page(1)" calls "Open" with the argument "Page(1".
      if (c == '(' || c == ' ') {
        const std::string_view name = trimBlanks(part);
        if (!name.empty()) {
          call.name = std::string(name);
          named = true;
        }
        part.clear();
      } else {
        part += c;
      }
      continue;
    }
    // The part is tested untrimmed, so a blank before the quote leaves its commas unprotected:
    // "f(1, 'a,b')" gives three arguments, "f(1,'a,b')" two. A closing bracket does not end the
    // parsing; text after it becomes a further argument.
    if ((c == ')' || c == ',') && !isOpenQuotation(part)) {
      if (takeArgument(part, call.arguments) == Argument::Broken) return call;
      part.clear();
      continue;
    }
    part += c;
  }
  // What is left had no closing bracket or comma after it: the whole name of a call without
  // brackets, or a last argument.
  if (trimBlanks(part).empty()) return call;
  if (!named) {
    call.name = std::string(trimBlanks(part));
  } else {
    takeArgument(part, call.arguments);
  }
  return call;
}

bool mCallParentMethod(std::span<const HostMethod> methods, const MethodCall& call, const CallLogSink& log) {
  auto note = [&](const std::string& why) {
    if (log) log("HTML    Call    " + call.name + "    " + why);
  };
  const HostMethod* method = nullptr;
  for (const HostMethod& m : methods) {
    // The search runs on after a match, so of two methods with the same name the later one is
    // called.
    if (platform::text::equalsNoCase(m.name, call.name)) method = &m;
  }
  if (method == nullptr) {
    note("no such method");
    return false;
  }
  static const std::vector<std::string> none;
  // A call with too many arguments can therefore still run a method that takes none.
  const auto& arguments = call.arguments.size() > kMaxCallArguments ? none : call.arguments;
  if (arguments.size() != method->argumentCount) {
    note("takes " + std::to_string(method->argumentCount) + " arguments, not " + std::to_string(arguments.size()));
    return false;
  }
  // Other exceptions pass through to the caller, and nothing the method did before throwing is
  // undone.
  try {
    method->invoke(arguments);
  } catch (const BadArgument& bad) {
    note(bad.what());
    return false;
  }
  return true;
}

namespace {

// A decimal number: optional sign, digits, optional fraction.
bool parseNumber(std::string_view text, double& value) {
  text = trimBlanks(text);
  if (text.empty()) return false;
  std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  std::size_t digits = 0;
  bool dot = false;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else if (text[i] == '.' && !dot) {
      dot = true;
    } else {
      return false;
    }
  }
  // Refuses a bare sign or dot, while "5." and ".5" pass. Exponents were refused above, so "1e3"
  // is no number here.
  if (digits == 0) return false;
  value = std::strtod(std::string(text).c_str(), nullptr);
  return true;
}

}  // namespace

bool toBoolean(std::string_view text) {
  const std::string_view trimmed = trimBlanks(text);
  if (platform::text::equalsNoCase(trimmed, "True")) return true;
  if (platform::text::equalsNoCase(trimmed, "False")) return false;
  double number = 0;
  if (!parseNumber(trimmed, number)) throw BadArgument("not a Boolean: " + std::string(text));
  return number != 0;
}

int toInteger(std::string_view text) {
  const std::string_view trimmed = trimBlanks(text);
  std::string_view digits = trimmed;
  // from_chars accepts a minus sign but no plus sign.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int value = 0;
  // The conversion must use up the whole text, so "12a" and "1.5" are refused. 40000 fits an int
  // and is caught by the range test; a number too large for an int comes back as an error.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Integers of the program are 16-bit.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < -32768 ||
      value > 32767) {
    throw BadArgument("not an Integer: " + std::string(text));
  }
  return value;
}

}  // namespace html
