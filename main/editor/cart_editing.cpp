/*
 * Holds the card editor's work apart from its windows: building the card lists, checking and
 * saving a card, making and removing card files, and editing a card's addresses, offices, contacts
 * and tags. A save tidies a copy of the typed card, checks it, writes it, puts a second copy into
 * carts-new, and reads the file again to refresh the current card and the table. Deleting moves
 * the file to carts-x. Messages and fatal faults go through the callbacks in EditorEnv. TagList is
 * a small state machine that shows the card's tags or leads through two levels of choice.
 */
#include "main/editor/cart_editing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "main/cards/write_cart.h"
#include "main/codecs/md5.h"
#include "main/shell/mdlFileSystem.h"
#include "platform/sys/atomic_file.h"
#include "platform/sys/path.h"
#include "platform/text/cp1251.h"

namespace torvel_editor {

namespace {

using platform::sys::MessageBoxRequest;
using platform::sys::MsgIcon;
using platform::text::equalsNoCase;
using platform::text::lower;

// The literals in this source are UTF-8. They are converted here before they are shown, written to
// a card or compared with card text, so that both sides use one encoding.
std::string u8(const char* utf8) { return platform::text::fromUtf8(utf8); }

const std::string kBreak = "\r\n\r\n";

void say(const EditorEnv& env, std::string text, MsgIcon icon, std::string title = {}) {
  // Without a message callback the text is dropped and the work goes on.
  if (env.message) env.message(MessageBoxRequest{std::move(text), std::move(title), platform::sys::MsgButtons::Ok, icon});
}

// 1-based position of needle in text without regard to case; an empty needle stands at 1 of any
// non-empty text.
long positionNoCase(const std::string& text, const std::string& needle) {
  if (text.empty()) return 0;
  if (needle.empty()) return 1;
  // Both sides are lowered before the search: "me" in "ACME" gives 3, and 0 means not found.
  const std::size_t at = lower(text).find(lower(needle));
  return at == std::string::npos ? 0 : static_cast<long>(at) + 1;
}

bool isKindOf(const std::string& id, char letter) {
  // The letter must be given in upper case; adding 'a' - 'A' gives its lower case form. Only the
  // length and the first letter are tested, not the rest of the id.
  return id.size() == 6 && (id[0] == letter || id[0] == letter + ('a' - 'A'));
}

// Used for paths that go to the system calls and the atomic replace; the mdlFileSystem functions
// get the path in the program's own form.
std::string native(const std::string& path) { return platform::sys::resolveNoCase(platform::sys::nativePath(path)); }

std::string joinPath(const std::string& folder, const std::string& name) {
  return mdlFileSystem::WithTrailingBackslash(folder) + name;
}

bool readWhole(const std::string& path, std::string& text) {
  try {
    // On an exception the assignment does not happen, so the caller's text stays as it was.
    text = mdlFileSystem::ReadFileToString(path);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Checks the folder that receives copies or deleted cards, making it when missing.
void prepareFolder(const EditorEnv& env, const std::string& folder, const char* name) {
  // Kind 0 is missing, 1 a file, 2 a folder, and anything else an error. Trouble is reported but
  // not returned: the caller goes on, and its own copy or move then fails with its own message.
  const int kind = mdlFileSystem::PathKind(folder);
  if (kind == 0) {
    mdlFileSystem::MakeFolder(folder);
    return;
  }
  if (kind == 2) return;
  if (kind == 1) {
    say(env, std::string(name) + u8(" является файлом"), MsgIcon::Critical);
    return;
  }
  say(env, u8("Ошибка получения сведений о папке") + kBreak + mdlFileSystem::WithTrailingBackslash(folder),
      MsgIcon::Critical);
}

bool isNumber(const std::string& text) {
  if (text.empty()) return false;
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  // The whole text must be used up, so "12.5x" is refused. strtod skips leading blanks by itself,
  // which is why blanks and tabs are looked for separately.
  return end == text.c_str() + text.size() && text.find_first_of(" \t") == std::string::npos;
}

std::string number(std::size_t n) { return std::to_string(n); }

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // Goes on behind the inserted text, so a replacement that contains the sought text is not
  // replaced again. The sought text must not be empty, or the loop would not end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string blanksForBreaks(std::string text) {
  // The pair goes first so that one Windows line break becomes one blank, not two.
  text = replaceAll(std::move(text), "\r\n", " ");
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace

// Of the three folders, carts holds the cards in use, carts-new a copy of each saved card, and
// carts-x the deleted ones.
std::string CartFolder(const EditorEnv& env) { return joinPath(env.dataFolder, "carts"); }
std::string CartsNewFolder(const EditorEnv& env) { return joinPath(env.dataFolder, "carts-new"); }
std::string CartsXFolder(const EditorEnv& env) { return joinPath(env.dataFolder, "carts-x"); }

CartList BuildCartList(const CartTable& carts, const std::string& searchText, bool withC, bool withG,
                       const std::string& mode, const FileTime& fileTime) {
  CartList list;
  const bool dateMode = mode == "date";
  list.lines.reserve(static_cast<std::size_t>(carts.Count()));
  char buffer[32];
  for (const CartRecord& card : carts) {
    // With both flags off no card passes and the list is empty.
    if (!((withC && isKindOf(card.CartId, 'C')) || (withG && isKindOf(card.CartId, 'G')))) continue;
    if (dateMode) {
      // Stays in place when there is no clock callback or no time for the file, so such cards sort
      // first. The stamp has a single blank inside because LineCartId looks for the first double
      // one.
      std::string stamp = "0000.00.00 00:00:00";
      if (const std::optional<std::time_t> time = fileTime ? fileTime(card.FilePath) : std::nullopt) {
        std::tm local{};
        localtime_r(&*time, &local);
        // Year first and fixed widths, so sorting as text is sorting by time, oldest first.
        std::strftime(buffer, sizeof buffer, "%Y.%m.%d %H:%M:%S", &local);
        stamp = buffer;
      }
      list.lines.push_back(stamp + "  " + card.CartId + "  " + card.Name);
      continue;
    }
    // The sum of both positions ranks the card: searching "ban" finds "Bank" at 1 and nothing in
    // CH8000, giving "001  CH8000  Bank". An empty search gives 2 to each card with a name.
    long score = positionNoCase(card.Name, searchText) + positionNoCase(card.CartId, searchText);
    if (score > 0) ++list.count;
    // Replaced only after the count, so cards without a hit stay uncounted but remain listed,
    // behind the hits.
    if (score == 0) score = 999;
    // Padded with zeros because the lines are sorted as text; otherwise 10 would come before 2.
    std::snprintf(buffer, sizeof buffer, "%03ld", score);
    list.lines.push_back(std::string(buffer) + "  " + card.CartId + "  " + card.Name);
  }
  std::sort(list.lines.begin(), list.lines.end());
  if (dateMode) list.count = 0;
  return list;
}

std::string LineCartId(const std::string& line) {
  // The id is what stands between the first two double blanks: "001  CH8000  Bank" gives CH8000. A
  // line with one gap gives everything after it, a line with none an empty id.
  const std::size_t first = line.find("  ");
  if (first == std::string::npos) return {};
  const std::size_t start = first + 2;
  const std::size_t end = line.find("  ", start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::vector<std::string> RubricCartLines(const CartTable& carts, const std::string& rubricId) {
  std::vector<std::string> lines;
  for (const CartRecord& card : carts)
    for (const std::string& id : card.Rubrics)
      if (equalsNoCase(id, rubricId)) lines.push_back("000  " + card.CartId + "  " + card.Name);
  std::sort(lines.begin(), lines.end());
  return lines;
}

void NormaliseTyped(CartRecord& card) {
  // A card's text keeps one field to a line, so each break in About is stored as a backslash and
  // the letter n. The pair is folded to \n first so that it gives one mark; a lone \r becomes a
  // blank in the next step.
  card.About = replaceAll(replaceAll(card.About, "\r\n", "\n"), "\n", "\\n");
  std::replace(card.About.begin(), card.About.end(), '\r', ' ');
  card.Photos = lower(card.Photos);
  for (AddressRecord& address : card.Addresses)
    for (OfficeRecord& office : address.Offices) {
      office.Name = blanksForBreaks(office.Name);
      office.Hours = blanksForBreaks(office.Hours);
    }
}

std::string CheckForSave(CartRecord& card, const CartReaderContext& reader) {
  // The bar separates the parts of a stored line and the tilde splits a misc key from its value,
  // as in the text NewBuildingCart writes, so typed values must not contain them.
  const auto bar = [](const std::string& text) { return text.find('|') != std::string::npos; };
  for (std::size_t m = 0; m < card.Misc.size(); ++m) {
    const MiscRecord& misc = card.Misc[m];
    if (misc.Kind.empty()) continue;  // dropped by the writer
    if (bar(misc.Value) || misc.Value.find('~') != std::string::npos)
      return u8("Строка misc ") + number(m + 1) + u8(": символы \"|\" и \"~\" недопустимы в значении");
  }
  for (std::size_t a = 0; a < card.Addresses.size(); ++a) {
    AddressRecord& address = card.Addresses[a];
    const std::string where = u8("Адрес ") + number(a + 1);
    // True for an empty address and for one made only of blanks and tabs.
    if (address.Idx.find_first_not_of(" \t") == std::string::npos) return where + u8(": пустой адрес");
    if (bar(address.Idx) || bar(address.Note) || bar(address.PosX) || bar(address.PosY))
      return where + u8(": символ \"|\" недопустим");
    const bool hasX = !address.PosX.empty();
    const bool hasY = !address.PosY.empty();
    if (hasX != hasY) return where + u8(": координаты X и Y задаются вместе");
    if (hasX && (!isNumber(address.PosX) || !isNumber(address.PosY)))
      return where + u8(": координата не является числом");
    // Besides checking, this fills in the numeric coordinates from the typed text, 0 when there
    // are none; that is why the card is not const.
    address.PosXValue = hasX ? std::strtod(address.PosX.c_str(), nullptr) : 0;
    address.PosYValue = hasY ? std::strtod(address.PosY.c_str(), nullptr) : 0;
    for (std::size_t o = 0; o < address.Offices.size(); ++o) {
      const OfficeRecord& office = address.Offices[o];
      const std::string inOffice = where + u8(", офис ") + number(o + 1);
      if (bar(office.Name) || bar(office.Hours)) return inOffice + u8(": символ \"|\" недопустим");
      for (std::size_t c = 0; c < office.Contacts.size(); ++c) {
        const ContactRecord& contact = office.Contacts[c];
        const std::string row = inOffice + u8(", контакт ") + number(c + 1);
        if (bar(contact.Value) || bar(contact.Comment)) return row + u8(": символ \"|\" недопустим");
        if (contact.Value.find(' ') != std::string::npos) return row + u8(": пробел внутри значения");
        if (contact.Kind.empty()) return row + u8(": не выбран вид контакта");
      }
    }
  }
  // The last test is a round trip in memory: the card is turned into its file text and that text
  // is read back, before anything on disk is touched.
  std::string text;
  if (WriteOutcome outcome = torvel_main::CartText(card, text); !outcome.ok()) return outcome.error;
  // What the reader would refuse at the next start is refused now, while the author can mend it.
  CartRecord probe;
  CartReaderContext quiet = reader;
  // The trial read works on a copy of the reader's context without its log, so it leaves no log
  // lines.
  quiet.log = {};
  if (std::optional<CardFault> fault =
          torvel_main::ReadCart(probe, CartSource::Text(text, card.FilePath), quiet))
    return fault->message.empty() ? fault->reason : fault->message;
  return {};
}

std::optional<CartRecord> LoadCart(const EditorEnv& env, const std::string& path) {
  CartRecord card;
  if (std::optional<CardFault> fault = torvel_main::ReadCart(card, CartSource::File(path), env.reader)) {
    // The card may be partly filled at this point, so it is dropped and only the fault is handed
    // on.
    if (env.fatal) env.fatal(*fault, path);
    return std::nullopt;
  }
  return card;
}

bool SaveCart(const EditorEnv& env, const CartRecord& typed, CartRecord& current) {
  if (typed.FilePath.empty()) return false;  // no card opened yet
  // Tidying and checking work on a copy, so after a refusal the author's typed card is unchanged.
  // The current card is replaced only after the written file has been read again.
  CartRecord card = typed;
  NormaliseTyped(card);
  if (std::string refusal = CheckForSave(card, env.reader); !refusal.empty()) {
    say(env, u8("Карточка не сохранена.") + kBreak + refusal, MsgIcon::Exclamation);
    return false;
  }
  const std::string path = card.FilePath;
  // From here on the result is true: the card itself is on disk, and trouble with the copy in
  // carts-new only brings messages.
  if (WriteOutcome outcome = torvel_main::WriteCart(card, path); !outcome.ok()) {
    say(env, u8("Не удалось записать карточку") + kBreak + path + kBreak + outcome.error, MsgIcon::Critical);
    return false;
  }

  const std::string newFolder = CartsNewFolder(env);
  prepareFolder(env, newFolder, "carts-new");
  const std::string copy = joinPath(newFolder, card.CartId + ".txt");
  std::string written;
  // The copy is made from the bytes just written, not from memory, so it matches the file itself.
  const bool readBack = readWhole(path, written);
  // The old copy gives way only to a whole new one: a failed copy keeps the last good one.
  if (!readBack || !platform::sys::replaceFileAtomically(native(copy), written).empty())
    say(env, u8("При сохранении копии в carts-new: ошибка копирования файла") + kBreak + path + kBreak + copy,
        MsgIcon::Exclamation);
  std::string copied;
  // Compares what is now on disk in both places. When the card could not be read back, this counts
  // as different too, and the second message follows the first.
  const bool same = readBack && readWhole(copy, copied) &&
                    equalsNoCase(mdlMD5_2010::MD5StringLower(written), mdlMD5_2010::MD5StringLower(copied));
  if (!same)
    say(env, u8("При сохранении копии в carts-new: файлы отличаются") + kBreak + path + kBreak + copy,
        MsgIcon::Exclamation);

  // Reading the file again gives the current card and the table what a later load would give, not
  // what was typed.
  std::optional<CartRecord> fresh = LoadCart(env, path);
  if (!fresh) return true;  // the fatal path has taken over
  current = std::move(*fresh);
  if (env.carts) {
    // The listed card with this id is replaced in place, ignoring case; only an id not yet in the
    // table is appended.
    for (CartRecord& listed : *env.carts)
      if (equalsNoCase(listed.CartId, current.CartId)) {
        listed = current;
        return true;
      }
    env.carts->Append(current);
  }
  return true;
}

namespace {

// Creates the file only when no file of that name exists, so no card is ever overwritten.
bool createExclusive(const std::string& path, const std::string& text) {
  const std::string target = native(path);
  // O_EXCL makes the test for an existing file and the creation one step, so two programs cannot
  // both take the same number.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // Success is reported only after the text has been flushed to disk.
  const bool ok = platform::sys::writeAllBytes(fd, text) && ::fsync(fd) == 0;
  ::close(fd);
  // A half-written file would otherwise stay behind as a broken card and occupy its number.
  if (!ok) ::unlink(target.c_str());
  return ok;
}

std::string lines(std::initializer_list<std::string> items) {
  std::string text;
  for (const std::string& item : items) (text += item) += "\r\n";
  return text;
}

}  // namespace

std::string NewOrganisationCart(const EditorEnv& env) {
  // A number counts as used if it stands in any of the three folders. Otherwise a new card could
  // meet a deleted one in carts-x, or its first save could replace another card's copy.
  const std::string folders[] = {CartFolder(env), CartsXFolder(env), CartsNewFolder(env)};
  // Four digits throughout, so with "CH" the id has the six characters isKindOf asks for.
  for (int n = 8000; n < 10000; ++n) {
    const std::string name = "CH" + std::to_string(n) + ".txt";
    bool free = true;
    for (const std::string& folder : folders)
      if (mdlFileSystem::PathKind(joinPath(folder, name)) != 0) free = false;
    if (!free) continue;
    const std::string path = joinPath(folders[0], name);
    if (!createExclusive(path, lines({u8("name=ООО «»"), "tag2=1", "adrs=idx 1", u8("offc=txt отдел1")})))
      continue;  // taken meanwhile, or not writable: try the next
    return path;
  }
  say(env, u8("Не удалось найти новый номер в диапазоне 8000..9999"), MsgIcon::Information, u8("мои поздравления"));
  return {};
}

bool IsBuildingCaption(const std::string& caption) {
  // Stricter than isKindOf: an upper case G and five digits, so "G00012" passes and "g00012" does
  // not.
  return caption.size() == 6 && caption[0] == 'G' &&
         std::all_of(caption.begin() + 1, caption.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string NewBuildingCart(const EditorEnv& env, const std::string& caption) {
  // Only a checked caption becomes part of a file name, and the number below is known to be
  // digits.
  if (!IsBuildingCaption(caption)) return {};
  const std::string path = joinPath(CartFolder(env), caption + ".txt");
  // A card that already has content is left alone and just its path is returned; a missing or
  // empty one gets the starting text.
  if (mdlFileSystem::FileSize64(path) < 1) {
    // Leading zeros fall away: "G00012" gives 12 and the line "adrs=idx 12". Base 10 is stated so
    // that they do not mean octal.
    const long building = std::strtol(caption.c_str() + 1, nullptr, 10);
    const std::string text =
        lines({"name=",
               u8("misc=улица~|дом~|тип~|этажей~|подъездов~|начало строительства~|неоконченное строительством~"),
               "adrs=idx " + std::to_string(building)});
    if (std::string error = platform::sys::replaceFileAtomically(native(path), text); !error.empty()) {
      say(env, u8("Не удалось записать карточку") + kBreak + path + kBreak + error, MsgIcon::Critical);
      return {};
    }
  }
  return path;
}

bool DeleteCart(const EditorEnv& env, const CartRecord& current) {
  // No path means that no card has been opened.
  if (current.FilePath.empty()) return false;
  const std::string folder = CartsXFolder(env);
  prepareFolder(env, folder, "carts-x");
  const std::string target = joinPath(folder, current.CartId + ".txt");
  // Only the file is moved; the table in env still lists the card, and removing it there is left
  // to the caller.
  if (mdlFileSystem::RenameFile(current.FilePath, target)) return true;
  say(env, u8("При перемещении файла в carts-x: ошибка перемещения файла") + kBreak + current.FilePath + kBreak + target,
      MsgIcon::Exclamation);
  return false;
}

void AddAddress(CartRecord& card) {
  AddressRecord address;
  // A filler the author overwrites; CheckForSave refuses a blank address.
  address.Idx = "empty";
  card.Addresses.push_back(std::move(address));
}

bool RemoveAddress(CartRecord& card, std::size_t address) {
  // The last remaining address cannot be removed, and an index out of range changes nothing.
  if (card.Addresses.size() < 2 || address >= card.Addresses.size()) return false;
  card.Addresses.erase(card.Addresses.begin() + static_cast<long>(address));
  return true;
}

void AddOffice(CartRecord& card, std::size_t address) {
  if (address >= card.Addresses.size()) return;
  OfficeRecord office;
  office.Name = "empty";
  card.Addresses[address].Offices.push_back(std::move(office));
}

void RemoveOffice(CartRecord& card, std::size_t address, std::size_t office) {
  if (address >= card.Addresses.size()) return;
  auto& offices = card.Addresses[address].Offices;
  // Unlike addresses, the last office may go too.
  if (office < offices.size()) offices.erase(offices.begin() + static_cast<long>(office));
}

void AddContact(CartRecord& card, std::size_t address, std::size_t office) {
  if (address >= card.Addresses.size() || office >= card.Addresses[address].Offices.size()) return;
  // Starts with a kind because CheckForSave refuses a contact without one.
  card.Addresses[address].Offices[office].Contacts.push_back(ContactRecord{"tel", {}, {}});
}

void RemoveContact(CartRecord& card, std::size_t address, std::size_t office, std::size_t contact) {
  if (address >= card.Addresses.size() || office >= card.Addresses[address].Offices.size()) return;
  auto& contacts = card.Addresses[address].Offices[office].Contacts;
  if (contact < contacts.size()) contacts.erase(contacts.begin() + static_cast<long>(contact));
}

void AddMisc(CartRecord& card, const std::string& lastKind, const std::string& clipboard) {
  // A new row repeats the last kind used, or a default one, and takes the clipboard as its value.
  // Characters not allowed there are caught later by CheckForSave.
  card.Misc.push_back(MiscRecord{lastKind.empty() ? u8("этажей") : lastKind, clipboard});
}

void RemoveMisc(CartRecord& card, std::size_t row) {
  if (row < card.Misc.size()) card.Misc.erase(card.Misc.begin() + static_cast<long>(row));
}

const std::vector<std::string>& MiscKeys() {
  // Converted once, on the first call, and kept until the program ends, so references to the list
  // stay valid. MiscKeyIndex returns positions in this order, so inserting a key shifts those
  // behind it.
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    for (const char* key : {"улица", "дом", "тип", "проект", "проектная организация", "заказчик",
                            "генеральный подрядчик", "этажей", "подъездов", "квартир", "начало строительства",
                            "неоконченное строительством", "окончание строительства", "реконструкция",
                            "подлежит сносу", "снесенное", "провайдер"})
      out.push_back(u8(key));
    return out;
  }();
  return keys;
}

const std::vector<std::string>* MiscValueList(const std::string& key) {
  static const auto make = [](std::initializer_list<const char*> items) {
    std::vector<std::string> out;
    for (const char* item : items) out.push_back(u8(item));
    return out;
  };
  static const std::vector<std::string> types =
      make({"Жилое малоэтажное здание", "Жилое многоэтажное здание", "Административное здание",
            "Здание торговли и сферы услуг", "Производственное здание", "Гаражный бокс", "Школа", "Детский сад",
            "Здание медицинского назначения"});
  static const std::vector<std::string> series = make(
      {"Старый ленинградский", "Новый ленинградский (полнометражный, малометражный)",
       "Новый ленинградский (полнометражный)", "Новый ленинградский (малометражный)",
       "Молдавский (полнометражный, малометражный)", "Молдавский (полнометражный)", "Молдавский (малометражный)",
       "Армянский (полнометражный, малометражный)", "Армянский (полнометражный)", "Армянский (малометражный)",
       "Надымский", "Сургутский", "Челябинский", "Турецкий", "БАМ", "КДМО"});
  // Only two keys have a list of ready values. Null means there is none for this key; the pointers
  // lead to static lists that the caller must not free.
  if (equalsNoCase(key, u8("проект"))) return &series;
  if (equalsNoCase(key, u8("тип"))) return &types;
  return nullptr;
}

int MiscKeyIndex(const std::string& key) {
  const auto& keys = MiscKeys();
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (equalsNoCase(keys[i], key)) return static_cast<int>(i);
  return -1;
}

const std::vector<std::string>& ContactKinds() {
  // Each kind is three characters long, and ContactKindIndex returns positions in this order.
  static const std::vector<std::string> kinds = {"tel", "fax", "web", "eml", "icq", "inn",
                                                 "kpp", "ogr", "rs_", "ks_", "bik"};
  return kinds;
}

int ContactKindIndex(const std::string& kind) {
  const auto& kinds = ContactKinds();
  for (std::size_t i = 0; i < kinds.size(); ++i)
    if (equalsNoCase(kinds[i], kind)) return static_cast<int>(i);
  return -1;
}

std::string StreetHouseName(const std::string& street, const std::string& house) { return street + ", " + house; }

std::string TagList::TagLine(const std::string& id, const RubricNames& names) {
  char* end = nullptr;
  const long number = id.empty() ? -1 : std::strtol(id.c_str(), &end, 10);
  // The name is looked up only when the whole id is a number in range. "10x" stops strtol at the
  // x, so it gives "10x~" with an empty name, and the tag still shows.
  const bool valid = !id.empty() && end && *end == '\0' && RubricNames::InRange(number);
  return id + "~" + (valid ? names(number) : std::string());
}

void TagList::Refill(const CartRecord& card, const RubricNames& names) {
  lines_.clear();
  // One line for each rubric in the same order, so a line number is also an index into
  // card.Rubrics; Delete, Up and Down rely on this.
  for (const std::string& id : card.Rubrics) lines_.push_back(TagLine(id, names));
  selected_ = -1;
}

void TagList::Show(const CartRecord& card, const RubricNames& names) {
  mode_ = Mode::Normal;
  Refill(card, names);
}

void TagList::BeginAdd(const RubricNames& names) {
  // While a choice is under way a second call does nothing, so the level reached is not lost.
  if (mode_ != Mode::Normal) return;
  mode_ = Mode::Level1;
  lines_.clear();
  selected_ = -1;
  for (int i = 1; i <= 30 && !names(i).empty(); ++i) lines_.push_back(names(i));
}

bool TagList::Click(int line, CartRecord& card, const RubricNames& names) {
  // Outside a choice a click only selects. The result is true only when a tag has been added, so
  // the caller can tell when the card changed.
  if (mode_ == Mode::Normal) {
    Select(line);
    return false;
  }
  if (mode_ == Mode::Level1) {
    if (line < 0 || line >= static_cast<int>(lines_.size())) return false;
    level1_ = line + 1;
    mode_ = Mode::Level2;
    lines_.clear();
    selected_ = -1;
    // Rubric numbers are the group times 100 plus 1..30, so group 3 offers 301 to 330, up to the
    // first one without a name.
    for (int i = 1; i <= 30 && !names(level1_ * 100 + i).empty(); ++i) lines_.push_back(names(level1_ * 100 + i));
    // A group without rubrics offers nothing to choose: the list goes back to the card's tags.
    if (lines_.empty()) Show(card, names);
    return false;
  }
  if (line < 0 || line >= static_cast<int>(lines_.size())) return false;
  card.Rubrics.push_back(std::to_string(level1_ * 100 + line + 1));
  Show(card, names);
  return true;
}

void TagList::Delete(CartRecord& card) {
  // A single tag needs no selection to be deleted.
  if (lines_.size() <= 1) {
    card.Rubrics.clear();
    lines_.clear();
    selected_ = -1;
    return;
  }
  // With several tags a click without a choice must not wipe them all.
  if (selected_ < 0) return;
  if (static_cast<std::size_t>(selected_) < card.Rubrics.size())
    card.Rubrics.erase(card.Rubrics.begin() + selected_);
  // The line goes together with its rubric so that the two lists stay parallel without looking up
  // the names again.
  lines_.erase(lines_.begin() + selected_);
  selected_ = -1;
}

void TagList::Up(CartRecord& card, const RubricNames& names) {
  // Needs a selected tag that is not the first. Refill clears the selection, so another move needs
  // another click.
  if (lines_.size() < 2 || selected_ <= 0 || static_cast<std::size_t>(selected_) >= card.Rubrics.size()) return;
  std::swap(card.Rubrics[static_cast<std::size_t>(selected_)], card.Rubrics[static_cast<std::size_t>(selected_ - 1)]);
  Refill(card, names);
}

void TagList::Down(CartRecord& card, const RubricNames& names) {
  // The mirror of Up: the last tag has nothing below it to change places with.
  if (lines_.size() < 2 || selected_ < 0 || static_cast<std::size_t>(selected_) + 1 >= card.Rubrics.size()) return;
  std::swap(card.Rubrics[static_cast<std::size_t>(selected_)], card.Rubrics[static_cast<std::size_t>(selected_ + 1)]);
  Refill(card, names);
}

// With the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
long RoundHalfEven(double value) { return static_cast<long>(std::nearbyint(value)); }

ScrollRange CardScrollRange(long frameHeight, long barHeight) {
  const long d = frameHeight - barHeight;
  // The frame is shorter than the bar, so there is nothing to scroll; the second value stays 1,
  // never 0.
  if (d < 0) return {0, 1};
  // The range is half the hidden height: frame 1000 and bar 395 leave 605, half is 302.5, rounded
  // to 302, and the second value is 151. For a difference of 1 the range is 0 and the second value
  // is raised to 1.
  const long max = RoundHalfEven(d / 2.0);
  return {max, std::max(1L, RoundHalfEven(max / 2.0))};
}

}  // namespace torvel_editor
