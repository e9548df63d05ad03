/*
 * Each job is one pass over the input that builds a new string, so what it writes is not read
 * again: "<" becomes "&lt;" and the new "&" stays. The public functions choose the variant by one
 * flag.
 */
#include "main/cards/page_text.h"

namespace card_page {

namespace {

std::string escape(std::string_view text, bool quotes) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (quotes) {
          out += "&quot;";
          break;
        }
        // Outside attribute values a double quote is copied as it is.
        [[fallthrough]];
      default: out.push_back(c);
    }
  }
  return out;
}

std::string breakLines(std::string_view text, bool anyCase) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash that ends the text has no letter after it and is copied.
    const bool lineBreak = text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || (anyCase && text[i + 1] == 'N'));
    if (!lineBreak) {
      out.push_back(text[i]);
      continue;
    }
    out += "<br>";
    ++i;
  }
  return out;
}

}  // namespace

std::string Escape(std::string_view text) { return escape(text, false); }
std::string EscapeQuoted(std::string_view text) { return escape(text, true); }
std::string BreakLines(std::string_view text) { return breakLines(text, false); }
std::string BreakLinesAnyCase(std::string_view text) { return breakLines(text, true); }

}  // namespace card_page
