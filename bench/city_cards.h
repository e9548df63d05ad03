#pragma once
// The sample city's cards for the benchmarks: read from its program folder as the program reads
// them (pages built), and the plain scan the search's cases are held against.

#include "main/cards/card_store.h"
#include "main/cards/cart_to_html.h"
#include "main/cards/search.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// The program folder of the sample city, with its trailing separator.
inline std::string sampleCityFolder() {
#ifdef CITY_ROOT
  return std::string(CITY_ROOT) + "/city/qelvarru/";
#else
  return "city/qelvarru/";
#endif
}

inline void loadSampleCity(CardStore& store) {
  CardPageEnv page;
  page.appFolder = sampleCityFolder();
  CardStoreEnv env;
  env.appFolder = sampleCityFolder();
  env.buildPage = torvel_main::MakePageBuilder(page);
  torvel_main::LoadRubricatorArchive(store, env);
  torvel_main::LoadCartsArchive(store, env);
}

// The search's work done plainly: std::string::find of the same folded words over the same folded
// texts of every card, then std::stable_sort of the keys with operator<. Each key comes with its
// card's index.
inline std::vector<std::pair<std::string, long>> plainScan(const CardStore& s, const std::string& text) {
  const auto words = card_search::PrepareWords(card_search::TrimBlanks(text));
  std::vector<std::pair<std::string, long>> keys;
  for (long i = 1; i <= s.carts.Count(); ++i) {
    const CartRecord& c = s.carts[i];
    std::size_t score = 0;
    bool all = !words.empty();
    for (const auto& w : words) {
      const std::size_t k = c.FoldedKeywords.find(w.plain), p = c.FoldedPageText.text.find(w.escaped),
                        t = c.FoldedSearchText.find(w.plain);
      if (k == std::string::npos && p == std::string::npos && t == std::string::npos) {
        all = false;
        break;
      }
      score += k + p + t;
    }
    if (all) keys.emplace_back(c.SortClass + std::to_string(score) + "|" + std::to_string(i) + "|0", i);
  }
  std::stable_sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace bench
