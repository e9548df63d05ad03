// The whole sample city through the card store and the search, held against digests written from
// a known-good build: every card's page, the load's log lines and the results (entries, names and
// photo ids, in order) of several hundred searches. Work on how cards are read, kept or searched
// must leave all of them as they are.
//
// QELVAR_UPDATE_DIGESTS=1 writes the digest file anew (when the sample city itself changes).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "main/cards/card_store.h"
#include "main/cards/cart_to_html.h"
#include "main/cards/search.h"
#include "platform/text/cp1251.h"

namespace {

std::uint64_t fnv(std::string_view bytes, std::uint64_t h = 1469598103934665603ull) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string hex(std::uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// Times in log lines differ from run to run: every run of digits reads as one mark.
std::string withoutFigures(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const bool figure = (line[i] >= '0' && line[i] <= '9') || line[i] == '.' || line[i] == ',';
    if (!figure) {
      out += line[i];
    } else if (out.empty() || out.back() != '#') {
      out += '#';
    }
  }
  return out;
}

struct City {
  CardStore store;
  std::vector<std::string> log;
};

// Pages name pictures by their path in the program folder, and a search's score adds up positions
// in the page, so both change with the length of the folder's name. The city is read through a link
// of one fixed name, so that the digests hold wherever the checkout stands.
std::string stableCityFolder() {
  const std::filesystem::path link = "/tmp/qelvar-digest-city";
  const std::filesystem::path target = QELVAR_CITY_FOLDER;
  std::error_code ec;
  if (std::filesystem::read_symlink(link, ec) == target) return link.string();
  const std::filesystem::path fresh = link.string() + "." + std::to_string(::getpid());
  std::filesystem::remove(fresh, ec);
  std::filesystem::create_directory_symlink(target, fresh);
  std::filesystem::rename(fresh, link);
  return link.string();
}

City& city() {
  static City c = [] {
    City city;
    const std::string app = stableCityFolder() + "/";
    CardPageEnv page;
    page.appFolder = app;
    CardStoreEnv env;
    env.appFolder = app;
    env.buildPage = torvel_main::MakePageBuilder(page);
    env.log = [&city](const std::string& line) { city.log.push_back(withoutFigures(line)); };
    torvel_main::LoadRubricatorArchive(city.store, env);
    torvel_main::LoadCartsArchive(city.store, env);
    return city;
  }();
  return c;
}

// The first blank-separated word of a text, at most `length` bytes.
std::string firstWord(const std::string& text, std::size_t length) {
  const auto start = text.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  const auto end = text.find(' ', start);
  return text.substr(start, std::min(length, (end == std::string::npos ? text.size() : end) - start));
}

// The searches: every letter and digit alone, common beginnings, whole and cut words of every
// 20th card's name, keywords and search text, page-only words, rubrics and a no-match.
std::vector<std::pair<std::string, std::string>> searches(const CardStore& store) {
  using platform::text::fromUtf8;
  std::set<std::pair<std::string, std::string>> seen;
  std::vector<std::pair<std::string, std::string>> out;
  const auto add = [&](const std::string& text, const std::string& tag = "") {
    const std::string trimmed = card_search::TrimBlanks(text);
    if (seen.insert({trimmed, tag}).second) out.emplace_back(trimmed, tag);
  };
  for (const char* s : {"а", "б", "в", "г", "д", "е", "ё", "ж", "з", "и", "й", "к", "л", "м", "н", "о", "п", "р", "с",
                        "т", "у", "ф", "х", "ц", "ч", "ш", "щ", "ъ", "ы", "ь", "э", "ю", "я", "ка", "ко", "ст", "пр",
                        "ул", "ма", "кафе", "кафе с", "аптека", "магазин", "12", "12-34", "щщщщ", "b", "&", "<", ">",
                        "\"", "а-б", "ул.", "д.", "тел", "www", "http", "@", "1 2", "бар ресторан"})
    add(fromUtf8(s));
  for (long i = 1; i <= store.carts.Count(); i += 20) {
    const CartRecord& c = store.carts[i];
    for (const std::string* field : {&c.Name, &c.Keywords, &c.SearchText, &c.About}) {
      const std::string w = firstWord(*field, 64);
      if (w.empty()) continue;
      add(w);
      add(w.substr(0, 3));
      add(platform::text::upper(w));
    }
  }
  for (long r = 1; r <= 60; ++r) add(store.rubrics(r), "rubrika");
  return out;
}

std::string resultDigest(const card_search::SearchResult& r) {
  std::uint64_t h = fnv(std::to_string(static_cast<int>(r.mode)));
  for (const auto& e : r.entries) h = fnv(e + "\n", h);
  for (const auto& n : r.sName.items) h = fnv(n + "\n", h);
  h = fnv(r.photoText, h);
  return std::to_string(r.FoundCartCount) + " " + hex(h);
}

std::map<std::string, std::string> digests() {
  City& c = city();
  std::map<std::string, std::string> out;
  std::uint64_t pages = fnv("");
  for (long i = 1; i <= c.store.carts.Count(); ++i) pages = fnv(c.store.carts[i].PageHtml + "\n", pages);
  out["pages"] = std::to_string(c.store.carts.Count()) + " " + hex(pages);
  std::uint64_t log = fnv("");
  for (const auto& line : c.log) log = fnv(line + "\n", log);
  out["log"] = std::to_string(c.log.size()) + " " + hex(log);
  for (const auto& [text, tag] : searches(c.store)) {
    const auto r = card_search::Find(text, tag, {c.store.carts, c.store.rubrics, nullptr});
    out["search " + hex(fnv(tag + "|" + text))] = resultDigest(r);
  }
  return out;
}

const std::string kFile = QELVAR_DIGEST_FILE;

TEST(CityDigests, PagesLogAndSearchResultsStayAsTheyWere) {
  if (!std::filesystem::exists(std::string(QELVAR_CITY_FOLDER) + "/carts"))
    GTEST_SKIP() << "the sample city is not built at " << QELVAR_CITY_FOLDER;
  const auto now = digests();
  ASSERT_GT(now.size(), 300u);
  if (std::getenv("QELVAR_UPDATE_DIGESTS")) {
    std::filesystem::create_directories(std::filesystem::path(kFile).parent_path());
    std::ofstream out(kFile, std::ios::binary);
    for (const auto& [key, value] : now) out << key << '\t' << value << '\n';
    GTEST_SKIP() << "wrote " << kFile;
  }
  std::ifstream in(kFile, std::ios::binary);
  ASSERT_TRUE(in) << "no digest file " << kFile << " (QELVAR_UPDATE_DIGESTS=1 writes it)";
  std::map<std::string, std::string> held;
  std::string line;
  while (std::getline(in, line)) {
    const auto tab = line.find('\t');
    if (tab != std::string::npos) held[line.substr(0, tab)] = line.substr(tab + 1);
  }
  EXPECT_EQ(held.size(), now.size());
  int differ = 0;
  for (const auto& [key, value] : now) {
    const auto it = held.find(key);
    if (it == held.end() || it->second != value) {
      if (++differ <= 20) ADD_FAILURE() << key << ": now " << value << ", held " << (it == held.end() ? "none" : it->second);
    }
  }
  EXPECT_EQ(differ, 0);
}

}  // namespace
