/*
 * Fills the rubric and card tables of a CardStore from loose text files or from archives. Each
 * loader empties its table first, lists or locates its sources, and passes their text to a reader
 * shared by both forms: readRubricText for names, takeCard for cards. Failures to list, read or
 * unpack become log lines, and archives that fail are also entered in store.bad, which the loaders
 * add to but do not clear. LinkSharedPhotos works on a finished card table, so it belongs after
 * the cards are loaded.
 */
#include "main/cards/card_store.h"

#include <exception>
#include <string_view>

#include "main/cards/logo_index.h"
#include "main/cards/photo_catalogue.h"
#include "main/cards/zarchive.h"
#include "main/shell/mdlFileSystem.h"
#include "platform/sys/clock.h"
#include "platform/text/cp1251.h"

namespace torvel_main {
namespace {

using mdlFileSystem::WithTrailingBackslash;

void log(const CardStoreEnv& env, std::initializer_list<std::string_view> fields) {
  if (!env.log) return;
  std::string line;
  for (std::string_view field : fields) {
    if (!line.empty()) line += kLogSep;
    line += field;
  }
  env.log(line);
}

const platform::sys::Clock& clockOf(const CardStoreEnv& env) {
  return env.clock ? *env.clock : platform::sys::systemClock();
}

fixed_values::ArchivePasswords keysOf(const CardStoreEnv& env) {
  return env.keys ? *env.keys : fixed_values::archivePasswords();
}

// The values are matched by position, so their order must follow the target type's own order; the
// same holds for readerContext.
FatalCardDataEnv faultEnv(const CardStoreEnv& env) {
  return {env.editorMode, env.dataFolder, env.showMessage, env.openFile, env.exit, env.log};
}

// The context keeps the address of `logos`, so the index must outlive it; both card loaders hold
// the two as locals, index first.
CartReaderContext readerContext(const CardStoreEnv& env, const LogoIndex& logos) {
  return {env.appFolder, env.kioskMode, &logos, env.map, env.buildPage, env.log};
}

// The matching files of a folder and its subfolders; false when the folder cannot be listed.
bool listFiles(const std::string& folder, std::string_view pattern, StringArray& found) {
  // A std::exception ends here as false, so the caller can log the folder and go on with an empty
  // table.
  try {
    mdlFileSystem::FindFilesLike(found, folder, pattern);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool readFile(const std::string& path, std::string& bytes) {
  try {
    bytes = mdlFileSystem::ReadFileToString(path);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Rubric and group numbers: whole numbers 0..2000, blanks around them allowed.
bool rubricNumber(std::string_view text, long& number) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  // Cuts the blanks off both ends: for " 12 " the first digit is at 1 and the last at 2, which
  // leaves the two characters "12".
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  // The limit also keeps the sum below at 9999 or less, so it cannot overflow. Leading zeros count
  // as digits: "0012" is accepted, "00012" is not.
  if (text.size() > 4) return false;  // no rubric number has more digits
  number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  // By now `number` has been overwritten even if the answer is false, so callers may use it only
  // after true.
  return RubricNames::InRange(number);
}

// Lines end with CR LF (a bare LF too); empty lines are skipped.
template <class Fn>
void forEachLine(std::string_view text, Fn&& fn) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto lf = text.find('\n', start);
    // A last line without LF runs to the end of the text; `start` then becomes size + 1 and the
    // loop ends.
    if (lf == std::string_view::npos) lf = text.size();
    std::string_view line = text.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) fn(line);
    start = lf + 1;
  }
}

// One rubricator text: the group's name from its file name, then "number~name" lines. Returns the
// number of names that had no usable number.
int readRubricText(RubricNames& rubrics, const std::string& fileName, std::string_view text) {
  int skipped = 0;
  long number = 0;
  // The first two characters are the group's number, the third is passed over and the rest is its
  // name: "07 Shops" sets 7 to "Shops". A name of three characters or fewer gives an empty group
  // name. Groups and rubrics share one table and one number range.
  if (rubricNumber(std::string_view(fileName).substr(0, 2), number))
    rubrics.Set(number, fileName.size() > 3 ? fileName.substr(3) : std::string());
  else
    ++skipped;
  forEachLine(text, [&](std::string_view line) {
    const auto tilde = line.find('~');
    if (tilde == std::string_view::npos || !rubricNumber(line.substr(0, tilde), number)) {
      ++skipped;
      return;
    }
    const std::string_view rest = line.substr(tilde + 1);
    // The name ends at a second tilde if there is one: "101~Cafes~x" stores "Cafes" under 101.
    // Without it, find gives npos and substr takes the whole rest.
    rubrics.Set(number, std::string(rest.substr(0, rest.find('~'))));
  });
  return skipped;
}

void noteSkipped(const CardStoreEnv& env, const std::string& source, int skipped) {
  if (skipped > 0)
    log(env, {"Rub", "Skip", source, std::to_string(skipped) + " names without a rubric number 0-2000"});
}

// Reads one card into the table. False when the program is ending (broken data in editor mode).
bool takeCard(CardStore& store, const CartSource& source, const CartReaderContext& context, const CardStoreEnv& env) {
  CartRecord card;
  const auto fault = ReadCart(card, source, context);
  if (!fault) {
    store.carts.Append(std::move(card));
    return true;
  }
  // The handler gets store.bad along with the fault and decides what follows. Any outcome other
  // than CardSkipped makes the loaders return at once, keeping the cards already appended but
  // writing no time line.
  return HandleFatalCardData(*fault, source.path, faultEnv(env), &store.bad) == FaultOutcome::CardSkipped;
}

std::int64_t elapsedMs(const CardStoreEnv& env, std::int64_t since) { return clockOf(env).monotonicMs() - since; }

}  // namespace

std::string FormatSeconds(std::int64_t milliseconds) {
  // A negative remainder would carry a minus sign; one such as -999 has four characters, and the
  // unsigned 3 - size below would wrap around.
  if (milliseconds < 0) milliseconds = 0;
  std::string fraction = std::to_string(milliseconds % 1000);
  // Pads the remainder to three digits: 1042 ms leaves "42", which becomes "042" and gives
  // "1.042".
  fraction.insert(0, 3 - fraction.size(), '0');
  return std::to_string(milliseconds / 1000) + "." + fraction;
}

void LoadRubricatorText(CardStore& store, const CardStoreEnv& env) {
  store.rubrics.Clear();
  const std::string folder = WithTrailingBackslash(env.dataFolder) + "rub";
  StringArray files;
  if (!listFiles(folder, "*.txt", files)) {
    log(env, {"Rub", "Missing", folder});
    return;
  }
  for (const std::string& path : files.items) {
    std::string text;
    if (!readFile(path, text)) {
      // One unreadable file costs only its own names; the loop goes on with the next.
      log(env, {"Rub", "Bad", path, "cannot read the file"});
      continue;
    }
    noteSkipped(env, path, readRubricText(store.rubrics, mdlFileSystem::FileNameOf(path), text));
  }
}

void LoadRubricatorArchive(CardStore& store, const CardStoreEnv& env) {
  store.rubrics.Clear();
  const std::int64_t start = clockOf(env).monotonicMs();
  const std::string path = WithTrailingBackslash(env.appFolder) + "rub/rub1.z";
  std::string bytes;
  // A path of any other kind is logged as missing and stays out of store.bad, unlike an archive
  // that is there but cannot be read or unpacked.
  if (mdlFileSystem::PathKind(path) != 1) {
    log(env, {"Rub", "Missing", path});
    return;
  }
  if (!readFile(path, bytes)) {
    log(env, {"Rub", "Bad", path, "cannot read the file"});
    store.bad.push_back({path, "cannot read the file"});
    return;
  }
  const auto contents = ZArchive::Read({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, keysOf(env));
  if (!contents.ok()) {
    log(env, {"Rub", "Bad", path, contents.error});
    store.bad.push_back({path, contents.error});
    return;
  }
  // The member's name stands in for a file name, so it too must begin with the two-character group
  // number.
  for (const ZArchive::Member& member : contents.members)
    noteSkipped(env, member.name, readRubricText(store.rubrics, member.name, member.bytes));
  log(env, {"Rub", "Z", FormatSeconds(elapsedMs(env, start))});
}

void LoadCartsText(CardStore& store, const CardStoreEnv& env) {
  store.carts.Clear();
  const std::string folder = WithTrailingBackslash(env.dataFolder) + "carts";
  StringArray files;
  if (!listFiles(folder, "*.txt", files)) {
    log(env, {"Carts", "Missing", folder});
    return;
  }
  // Timing starts after the folder is listed, whereas LoadCartsArchive starts its clock before
  // listing, so the two logged times do not cover the same work.
  const std::int64_t start = clockOf(env).monotonicMs();
  const LogoIndex logos(env.logoIds);
  const CartReaderContext context = readerContext(env, logos);
  store.carts.Reserve(static_cast<long>(files.items.size()));
  for (const std::string& path : files.items)
    if (!takeCard(store, CartSource::File(path), context, env)) return;
  log(env, {"Carts", "C", FormatSeconds(elapsedMs(env, start))});
}

void LoadCartsArchive(CardStore& store, const CardStoreEnv& env) {
  store.carts.Clear();
  const std::int64_t start = clockOf(env).monotonicMs();
  const std::string folder = WithTrailingBackslash(env.appFolder) + "carts";
  StringArray archives;
  if (!listFiles(folder, "??????.z", archives)) {
    log(env, {"Carts", "Missing", folder});
    return;
  }
  const LogoIndex logos(env.logoIds);
  const CartReaderContext context = readerContext(env, logos);
  const fixed_values::ArchivePasswords keys = keysOf(env);
  for (const std::string& path : archives.items) {
    std::string bytes;
    if (!readFile(path, bytes)) {
      log(env, {"Carts", "Bad", path, "cannot read the file"});
      store.bad.push_back({path, "cannot read the file"});
      continue;
    }
    auto contents = ZArchive::Read({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, keys);
    if (!contents.ok()) {
      log(env, {"Carts", "Bad", path, contents.error});
      store.bad.push_back({path, contents.error});
      continue;
    }
    // Text and name are moved out because each member is used once, which is why `contents` is not
    // const.
    for (ZArchive::Member& member : contents.members)
      if (!takeCard(store, CartSource::Text(std::move(member.bytes), std::move(member.name)), context, env)) return;
  }
  log(env, {"Carts", "Z", FormatSeconds(elapsedMs(env, start))});
}

void LinkSharedPhotos(const CartTable& carts, PhotoCatalogue& catalogue) {
  using platform::text::lower;
  // All building lists are gathered before any organisation card is looked at, since a building
  // may stand later in the table than the organisation sharing its photo.
  std::vector<std::string> buildingPhotos;  // lower-cased photo lists of the building cards, in table order
  for (const CartRecord& card : carts)
    if (!card.Photos.empty() && !card.CartId.empty() && (card.CartId[0] == 'G' || card.CartId[0] == 'g'))
      buildingPhotos.push_back(lower(card.Photos));

  for (const CartRecord& card : carts) {
    if (card.Photos.empty() || card.CartId.empty() || (card.CartId[0] != 'C' && card.CartId[0] != 'c')) continue;
    std::string_view photos = card.Photos;
    while (!photos.empty()) {
      const auto blank = photos.find(' ');
      const std::string id = lower(photos.substr(0, blank));
      // Steps past the blank just found; after the last id the view becomes empty and ends the
      // loop.
      photos = blank == std::string_view::npos ? std::string_view() : photos.substr(blank + 1);
      if (id.empty()) continue;  // a doubled blank names no photo
      for (const std::string& held : buildingPhotos) {
        if (held.find(id) == std::string::npos) continue;
        // A negative slot means the catalogue has no entry for the id, so nothing is marked.
        // Either way the search stops at the first building holding it, as one mark is enough.
        if (const int slot = catalogue.FindSlot(id); slot >= 0) catalogue.SetLinked(slot);
        break;
      }
    }
  }
}

}  // namespace torvel_main
