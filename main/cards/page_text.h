#pragma once
// Card texts inside a card page. A card text goes into the page as text, never as markup, so the
// three characters the page's markup uses are written as references (the HTML view turns them
// back); a quoted attribute value also has its double quotes written so. Line breaks that authors
// store as the two characters "\n" become "<br>", after escaping, so the "<br>" stays markup.

#include <string>
#include <string_view>

namespace card_page {

// "&" → "&amp;", "<" → "&lt;", ">" → "&gt;".
std::string Escape(std::string_view text);
// Escape, and '"' → "&quot;", for a value inside double quotes.
std::string EscapeQuoted(std::string_view text);

// Every "\n" (backslash, "n") → "<br>".
std::string BreakLines(std::string_view text);
// The same, also for "\N".
std::string BreakLinesAnyCase(std::string_view text);

}  // namespace card_page
