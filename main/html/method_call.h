#pragma once
// Method-call links: a link "VB:Name(arg, 'arg', …)" calls a public method of the page's host by
// name with text arguments. The parser keeps the program's historic reading of the text (quotes
// protect commas only when the quote opens the argument); the call reaches only the methods a host
// lists, each with its exact count of arguments and its own conversions.

#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace html {

struct MethodCall {
  std::string name;
  std::vector<std::string> arguments;
};

// Reads the text after the "VB:" prefix.
MethodCall mParseCall(std::string_view text);

// A method a host offers to its pages. `invoke` gets exactly `argumentCount` texts and throws
// BadArgument when one does not convert.
struct HostMethod {
  std::string name;  // compared without regard to case
  std::size_t argumentCount = 0;
  std::function<void(const std::vector<std::string>&)> invoke;
};

struct BadArgument : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The most arguments a call passes; a call with more passes none.
inline constexpr std::size_t kMaxCallArguments = 8;

using CallLogSink = std::function<void(const std::string&)>;
// Calls the host method named by the call. An unknown name, a wrong count or a bad conversion does
// nothing but write one line to `log`. True when the method ran.
bool mCallParentMethod(std::span<const HostMethod> methods, const MethodCall& call, const CallLogSink& log);

// Conversions of argument texts: Boolean "True"/"False" in any case or a number (non-zero is true);
// Integer a decimal number within 16 bits. Both throw BadArgument otherwise.
bool toBoolean(std::string_view text);
int toInteger(std::string_view text);

}  // namespace html
