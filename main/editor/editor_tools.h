#pragma once
// The authors' tools that look over the whole card table: counters with the SQL export of the
// phones, cards without rubrics, rubric use, streets and building addresses. They read the
// table only; the editor window puts their lines into its tool list.
//
// Texts are system text (Windows-1251).

#include <functional>
#include <string>
#include <vector>

#include "main/cards/cart_table.h"
#include "main/cards/rubric_names.h"

namespace torvel_editor {

// The display text of a "tel" value of a card, or "" when the number cannot be formatted (the
// formatter then lists it among the wrong phones).
using PhoneFormatter = std::function<std::string(const std::string& value, const CartRecord& card)>;

struct Statistics {
  std::vector<std::string> lines;  // the six counter lines
  std::string exportText;          // one statement per "tel" contact, each ended by CR LF
};
Statistics CartStatistics(const CartTable& carts, const PhoneFormatter& format);

// One export statement (with its CR LF). Quotes are dropped from the values; what remains is
// escaped so that no card text can end a literal.
std::string PhoneStatement(const std::string& name, const std::string& job, const std::string& phone,
                           const std::string& phoneSearch);
// A number as the phone search wants it: hyphens and dashes gone, all else kept.
std::string PhoneSearchText(const std::string& value);

// "CA0001    Кафе" for every organisation card whose first rubric is missing or blank.
std::vector<std::string> CartsWithoutRubrics(const CartTable& carts);
// Every named rubric with its use count, most used first; each line ends in "|" and the number.
std::vector<std::string> RubricUsage(const CartTable& carts, const RubricNames& names);
// Streets of the building cards by number of buildings. emptyStreet is told the id of a card
// whose street item is empty.
std::vector<std::string> StreetsList(const CartTable& carts, const std::function<void(const std::string&)>& emptyStreet);
// The building cards' names, each once (the first spelling), in table order.
std::vector<std::string> AddressesList(const CartTable& carts);
// The lines joined by CR LF, with none after the last.
std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace torvel_editor
