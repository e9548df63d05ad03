// Start-up card loading: the archive loader (decipher, inflate, directory, read) over 2,000
// generated cards in bundles of 25, against the anchor "plain": the same containers sealed with
// zlib and an OpenSSL cipher (bench/plain_codec.h), each archive read, deciphered, inflated, its
// directory split and every card's lines split into keys and values, in the same run. The
// archive loader should stay within 1.5 times the anchor. The text loader over the same cards as
// one file each is shown beside it for reference.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/bench_ratios.h"
#include "bench/plain_codec.h"
#include "main/cards/card_store.h"
#include "main/cards/zarchive.h"
#include "platform/text/cp1251.h"

namespace {

// 2,000 cards in bundles of 25 make 80 archives; the tiny run's 50 make 2.
constexpr int kCards = 2000;
constexpr int kTinyCards = 50;  // under ctest: just show that it runs
constexpr int kBundle = 25;     // cards per archive, as the packer bundles them

// Builds the same text for the same n, so every run loads equal data. A card has 12 lines: eight
// single ones and two address and office pairs. Each ends in "\r\n", which the anchor splits on.
std::string cardText(int n) {
  using platform::text::fromUtf8;
  std::string t;
  t += fromUtf8("name=Организация номер ") + std::to_string(n) + "\r\n";
  // The remainders keep the field widths steady: sort has four digits for every n, and the first
  // tag2 number stays within 100 to 999.
  t += "sort=" + std::to_string(1000 + n % 9000) + "\r\n";
  t += "tag2=" + std::to_string(100 + n % 900) + "|" + std::to_string(1101 + n % 30) + "\r\n";
  // The "\\n" is a backslash and a letter in the card, not a line break, so the description
  // remains one line.
  t += fromUtf8("abou=Описание организации, её товаров и услуг.\\nВторая строка описания.") + "\r\n";
  t += "webb=www.example" + std::to_string(n) + ".ru\r\n";
  t += "mail=info@example" + std::to_string(n) + ".ru\r\n";
  t += fromUtf8("tag3=кафе ресторан доставка") + "\r\n";
  t += fromUtf8("misc=tel~123-45-67|icq~1234567|тип~Кафе") + "\r\n";
  for (int a = 0; a < 2; ++a) {
    // A card's two addresses get neighbouring indexes: card 3 gives 1 + 21 = 22 and 1 + 22 = 23.
    t += "adrs=idx " + std::to_string(1 + (n * 7 + a) % 22000) + fromUtf8(" оф. 12|txt Вход со двора|pos 10.5 7.25\r\n");
    t += fromUtf8("offc=txt Приёмная|wrk Пн-Пт 9:00-18:00, Сб 10:00-15:00|tel 12-34-56 (секретарь)|fax 12-34-57 |eml a@b.ru \r\n");
  }
  return t;
}

std::string cardId(int n) {
  // Six characters and the terminator fit for n up to 9999; a larger count needs a bigger buffer,
  // or ids would be cut short and collide.
  char id[7];
  std::snprintf(id, sizeof id, "CA%04d", n);
  return id;
}

// Writes the same cards to a temporary folder in three forms: one text file each, sealed archives,
// and plainly sealed containers. The destructor removes the whole tree, so nothing may read from
// it afterwards.
class Folders {
 public:
  explicit Folders(int cards) {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char name[] = "/tmp/cards_bench_XXXXXX";
    root_ = ::mkdtemp(name);
    // An ofstream doesn't create missing folders, so they must exist before the first card is
    // written.
    std::filesystem::create_directories(root_ + "/data/carts");
    std::filesystem::create_directories(root_ + "/app/carts");
    std::vector<ZArchive::Member> bundle;
    for (int n = 0; n < cards; ++n) {
      const std::string text = cardText(n);
      std::ofstream(root_ + "/data/carts/" + cardId(n) + ".txt", std::ios::binary) << text;
      bundle.push_back({cardId(n) + ".txt", text});
      // Flushes a full bundle, and also the last one when the count isn't a multiple of kBundle.
      if (bundle.size() == kBundle || n + 1 == cards) {
        const ZArchive::Sealed sealed = ZArchive::Write(bundle);
        char name[16];
        // Archives are numbered from 1: card 24 closes 24 / 25 + 1 = 1 and card 49 closes number
        // 2.
        std::snprintf(name, sizeof name, "CA%04d.z", n / kBundle + 1);
        std::ofstream(root_ + "/app/carts/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(sealed.bytes.data()), std::streamsize(sealed.bytes.size()));
        plainFiles.push_back(root_ + "/plain/" + name);
        std::filesystem::create_directories(root_ + "/plain");
        // Built from the same bundle as the archive above, so both sides hold the same members;
        // the bundle may be cleared only after this.
        std::ofstream(plainFiles.back(), std::ios::binary) << bench::plainSeal(ZArchive::BuildContainer(bundle));
        bundle.clear();
      }
    }
    env.appFolder = root_ + "/app";
    env.dataFolder = root_ + "/data";
    env.keys = fixed_values::archivePasswords();
  }
  ~Folders() { std::filesystem::remove_all(root_); }

  CardStoreEnv env;
  std::vector<std::string> plainFiles;  // the same containers, sealed plainly

 private:
  std::string root_;
};

// The environment is read on each call. It must not change during a run, because the files are
// written for one reading and the loaded counts are checked against later ones.
int cardCount() { return std::getenv("QELVAR_BENCH_TINY") ? kTinyCards : kCards; }

// Built on the first call, which the benchmarks make before their timed loops, then shared by all
// of them and deleted when the process ends.
Folders& folders() {
  static Folders f(cardCount());
  return f;
}

void load(benchmark::State& state, void (*loader)(CardStore&, const CardStoreEnv&)) {
  Folders& f = folders();
  for (auto _ : state) {
    // A fresh store per iteration makes each load start empty; its construction and destruction
    // are part of the measured time.
    CardStore store;
    loader(store, f.env);
    // A loader that drops cards would look fast. The error marks the run as failed, which keeps it
    // out of the ratios and makes the program exit with 1.
    if (store.carts.Count() != cardCount()) state.SkipWithError("not every card loaded");
    benchmark::DoNotOptimize(store.carts.Count());
  }
  state.SetItemsProcessed(state.iterations() * cardCount());
}

// One card as the anchor keeps it: its lines split at the first "=".
using PlainCard = std::vector<std::pair<std::string_view, std::string_view>>;

void BM_Plain(benchmark::State& state) {
  Folders& f = folders();
  for (auto _ : state) {
    // The cards hold views into these texts, so the texts must live as long as the cards do.
    std::vector<std::string> texts;
    std::vector<PlainCard> cards;
    for (const std::string& file : f.plainFiles) {
      std::ifstream in(file, std::ios::binary);
      const std::string sealed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      texts.push_back(bench::plainOpen(sealed));
      const std::string_view text = texts.back();
      // Too short to hold the length field; the cards it lacks show up in the count check below.
      if (text.size() < 8) continue;
      // The first 8 characters give the directory's length in decimal; the directory follows, and
      // the members' area comes after it.
      const std::size_t length = std::stoul(std::string(text.substr(0, 8)));
      std::string_view directory = text.substr(8, length);
      const std::string_view area = text.substr(8 + length);
      while (!directory.empty()) {
        // Taking the size when no bar is left handles the last entry, and the same bound keeps
        // remove_prefix within the view.
        const std::size_t bar = std::min(directory.find('|'), directory.size());
        const std::string_view entry = directory.substr(0, bar);
        directory.remove_prefix(std::min(bar + 1, directory.size()));
        const std::size_t star = entry.find('*');
        const std::size_t offset = std::stoul(std::string(entry.substr(0, star)));
        // In an entry such as "1*200*x", the size is what lies between the first two stars: 200.
        // Without a second star the rest of the entry is taken.
        const std::size_t size = std::stoul(std::string(entry.substr(star + 1, entry.find('*', star + 1) - star - 1)));
        // Offsets count from 1, so offset 1 is the area's first byte.
        std::string_view member = area.substr(offset - 1, size);
        PlainCard& card = cards.emplace_back();
        while (!member.empty()) {
          const std::size_t end = std::min(member.find("\r\n"), member.size());
          const std::string_view line = member.substr(0, end);
          member.remove_prefix(std::min(end + 2, member.size()));
          // Only the first "=" splits, so a value may contain more of them; a line without one is
          // left out.
          const std::size_t eq = line.find('=');
          if (eq != std::string_view::npos) card.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        }
      }
    }
    if (static_cast<int>(cards.size()) != cardCount()) state.SkipWithError("not every card loaded");
    benchmark::DoNotOptimize(cards.data());
  }
  state.SetItemsProcessed(state.iterations() * cardCount());
}

void BM_Text(benchmark::State& state) { load(state, torvel_main::LoadCartsText); }
void BM_Archive(benchmark::State& state) { load(state, torvel_main::LoadCartsArchive); }

// These names must match the pairs in main exactly, since a pair whose name has no runs is skipped
// without a message.
BENCHMARK(BM_Plain)->Name("plain/load_cards")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text)->Name("text/load_cards")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Archive)->Name("ours/load_cards")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // With no clock given, the pairs compare real time, so waiting on file reads counts for both
  // sides.
  return bench::run(argc, argv,
                    {bench::runs("ours/load_cards", "plain/load_cards", 1.5),
                     bench::runs("ours/load_cards", "text/load_cards", bench::kReference)});
}
