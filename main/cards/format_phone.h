#pragma once
// Phone and fax numbers in the house style of the card page: the network or country prefix in
// grey, then the subscriber number in groups joined by dashes. The style is chosen by how many
// digits the stored number has; a number that fits no style is not shown but put on the bad-phone
// list, which the card editor shows to the authors so that they mend the card.

#include <string>
#include <string_view>
#include <vector>

#include "main/cards/phone_config.h"

namespace torvel_main {

// Every number the formatter rejected while the program runs: the stored number, " * " and the
// card's name, with a leading "!" for a ten-digit number whose area code cannot be told. Appended
// to, never cleared, so a page built twice lists its numbers twice.
extern std::vector<std::string> BadPhoneList;

// The display text of a stored number (system text, in the page's markup), or "" after appending
// the number to badPhones. Text shown as stored (one to four digits) is escaped for the page.
std::string FormatPhone(std::string_view number, std::string_view cardName, const PhoneConfig& config,
                        std::vector<std::string>& badPhones);

}  // namespace torvel_main
