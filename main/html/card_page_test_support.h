#pragma once
// Card pages as the card directory builds them, for the tests of the windows that show them.

#include "main/cards/cart_to_html.h"
#include "main/cards/rubric_names.h"
#include "platform/text/cp1251.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace html::testing {

inline std::string u8(const char* text) { return platform::text::fromUtf8(text); }

// The card's page, with rubrics 1102 and 1205 named and no edit link (kiosk mode).
inline std::string cardPage(CartRecord card) {
  RubricNames rubrics;
  rubrics.Set(1102, u8("Аптеки"));
  rubrics.Set(1205, u8("Оптовая торговля лекарствами"));
  std::vector<std::string> badPhones;
  CardPageEnv env;
  env.appFolder = "/opt/qelvarru/";
  env.kioskMode = true;  // no edit link: its picture comes later with the program's resources
  env.rubrics = &rubrics;
  env.badPhones = &badPhones;
  env.phones = {"3852", u8("Связь"), "271"};
  card.FilePath = "/data/carts/CA0001.txt";
  const auto fault = torvel_main::CartToHTML(card, env);
  EXPECT_FALSE(fault);
  return card.PageHtml;
}

}  // namespace html::testing
