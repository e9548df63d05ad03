// cardtool dir <archive.z>              the container's directory: offset, length, name per member
// cardtool card <card.txt>              the record a card file reads as
// cardtool card <archive.z> <member>    the record of one archive member
// cardtool page [--raw] <card.txt>      the card's page as the card pane gets it (desktop mode,
//                                       photos under the current folder); --raw: its bytes as
//                                       stored (Windows-1251)
// cardtool search <text> [--tag=<tag>]  the search's kept entries (key|index|address) and names over
//                                       the cards of the program folder in the current folder
//                                       (editor mode when data/ lies beside it)
//
// Archives open with the configured archive passwords. Output is UTF-8 (but for page --raw); exit
// code 0, 1 on unreadable input, 2 on a wrong command line.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "main/cards/card_store.h"
#include "main/cards/cart_to_html.h"
#include "main/cards/search.h"
#include "main/cards/read_cart.h"
#include "main/cards/zarchive.h"
#include "main/codecs/archive.h"
#include "main/shell/mdlFileSystem.h"
#include "platform/sys/path.h"
#include "platform/text/cp1251.h"

namespace {

// Only systemText is converted to UTF-8; the label is written just as given.
void out(const std::string& label, const std::string& systemText) {
  std::printf("%s%s\n", label.c_str(), platform::text::toUtf8(systemText).c_str());
}

int usage() {
  std::fputs("usage: cardtool dir <archive.z>\n"
             "       cardtool card <card.txt>\n"
             "       cardtool card <archive.z> <member>\n"
             "       cardtool page [--raw] <card.txt>\n"
             "       cardtool search <text> [--tag=<tag>]\n",
             stderr);
  return 2;
}

// Returns the exit code, so a caller can report and leave in one statement. The text is converted
// because paths and reasons may hold system text.
int fail(const std::string& what) {
  std::fprintf(stderr, "cardtool: %s\n", platform::text::toUtf8(what).c_str());
  return 1;
}

// Turns a read error into false, so callers need no try block. On false, bytes keeps what it held
// before.
bool readBytes(const std::string& path, std::string& bytes) {
  try {
    bytes = mdlFileSystem::ReadFileToString(path);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Each char keeps its bit pattern: a signed -32 becomes 0xE0.
std::vector<std::uint8_t> asBytes(const std::string& s) { return {s.begin(), s.end()}; }

// Undoes the archive's outer layer first, then reads the member directory from the container. The
// two steps fail differently: OpenArchive throws, while ReadDirectory fills in error, so both have
// to be checked.
int printDirectory(const std::string& path) {
  std::string file;
  if (!readBytes(path, file)) return fail("cannot read " + path);
  std::vector<std::uint8_t> container;
  try {
    container = OpenArchive(asBytes(file));
  } catch (const ArchiveError& e) {
    return fail(path + ": " + e.what());
  }
  // A view, not a copy: container must stay alive and unchanged while text is in use.
  const std::string_view text(reinterpret_cast<const char*>(container.data()), container.size());
  std::string error;
  const std::vector<ZArchive::Entry> entries = ZArchive::ReadDirectory(text, error);
  if (!error.empty()) return fail(path + ": " + error);
  // The first eight characters are shown as they are stored, not parsed as a number. They are
  // copied into a string because %s needs a closing zero, which a view does not have.
  std::printf("container %zu bytes, directory %s bytes, %zu members\n", container.size(),
              std::string(text.substr(0, 8)).c_str(), entries.size());
  for (const ZArchive::Entry& e : entries)
    out(std::to_string(e.offset) + "\t" + std::to_string(e.length) + "\t", e.name);
  return 0;
}

// Indentation follows the nesting of address, office and contact. Single fields print their label
// even when empty, while an empty list prints nothing.
void printCard(const CartRecord& c) {
  out("name      ", c.Name);
  out("id        ", c.CartId);
  out("path      ", c.FilePath);
  out("sort      ", c.SortKey);
  out("class     ", c.SortClass);
  for (const std::string& r : c.Rubrics) out("rubric    ", r);
  out("about     ", c.About);
  out("photos    ", c.Photos);
  out("web       ", c.Web);
  out("mail      ", c.Mail);
  out("employees ", c.Employees);
  out("keywords  ", c.Keywords);
  out("search    ", c.SearchText);
  out("stop      ", c.StopMark);
  for (const MiscRecord& m : c.Misc) out("misc      ", m.Kind + "~" + m.Value);
  for (const AddressRecord& a : c.Addresses) {
    out("address   ", a.Idx);
    out("  text    ", a.AddressText);
    out("  note    ", a.Note);
    out("  pos     ", a.PosX + " " + a.PosY);
    for (const OfficeRecord& o : a.Offices) {
      out("  office  ", o.Name);
      out("    hours ", o.Hours);
      for (const ContactRecord& k : o.Contacts) out("    " + k.Kind + "   ", k.Value + " | " + k.Comment);
    }
  }
}

// Shared by card files and archive members; the source tells ReadCart which it is. The context
// keeps its defaults, as no page is wanted here. ReadCart gives back a fault only on failure, and
// then nothing of the record is printed.
int printRecord(const CartSource& source) {
  CartRecord card;
  CartReaderContext context;
  if (const auto fault = torvel_main::ReadCart(card, source, context)) return fail(source.path + ": " + fault->reason);
  printCard(card);
  return 0;
}

// ZArchive::Read takes the file's bytes as they are, so there is no OpenArchive step as in
// printDirectory. Names are matched without regard to case, and the first match wins.
int printMember(const std::string& path, const std::string& name) {
  std::string file;
  if (!readBytes(path, file)) return fail("cannot read " + path);
  const ZArchive::Contents contents = ZArchive::Read(asBytes(file));
  if (!contents.ok()) return fail(path + ": " + contents.error);
  for (const ZArchive::Member& m : contents.members)
    if (platform::text::equalsNoCase(m.name, name)) return printRecord(CartSource::Text(m.bytes, m.name));
  return fail(path + ": no member " + name);
}

enum class PageBytes { Utf8, AsStored };

// Has ReadCart build the page as it reads the card, through the builder in the context. The
// environment is filled in before the builder is made from it, and it outlives the read. Log lines
// go to stderr, so stdout holds the page alone.
int printPage(const std::string& path, PageBytes bytes) {
  CardPageEnv env;
  env.appFolder = platform::sys::systemPath(std::filesystem::current_path().string()) + "/";
  env.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", platform::text::toUtf8(line).c_str()); };
  CartReaderContext context;
  context.appFolder = env.appFolder;
  context.buildPage = torvel_main::MakePageBuilder(env);
  CartRecord card;
  if (const auto fault = torvel_main::ReadCart(card, CartSource::File(path), context)) return fail(path + ": " + fault->reason);
  // Like the other commands, UTF-8 for a terminal or an editor; the stored system text on request.
  const std::string page = bytes == PageBytes::AsStored ? card.PageHtml : platform::text::toUtf8(card.PageHtml);
  // Written by length, so a zero byte does not cut the page short, and no newline is added to the
  // stored bytes.
  std::fwrite(page.data(), 1, page.size(), stdout);
  return 0;
}

// Loads the whole card store as the program would, then runs one search over it. Finding nothing
// is no error: the exit code is still 0.
int printSearch(const std::string& text, const std::string& tag) {
  namespace fs = std::filesystem;
  const fs::path app = fs::current_path();
  CardPageEnv page;
  page.appFolder = platform::sys::systemPath(app.string()) + "/";
  CardStoreEnv env;
  env.appFolder = page.appFolder;
  env.dataFolder = platform::sys::systemPath((app.parent_path() / "data").string()) + "/";
  // Run in /x/app, this looks for /x/data. A missing folder, or a plain file of that name, gives
  // false and so selects the archives.
  env.editorMode = fs::is_directory(app.parent_path() / "data");
  env.buildPage = torvel_main::MakePageBuilder(page);
  env.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", platform::text::toUtf8(line).c_str()); };
  CardStore store;
  if (env.editorMode) {
    torvel_main::LoadRubricatorText(store, env);
    torvel_main::LoadCartsText(store, env);
  } else {
    torvel_main::LoadRubricatorArchive(store, env);
    torvel_main::LoadCartsArchive(store, env);
  }
  const card_search::SearchResult r =
      card_search::Find(card_search::TrimBlanks(text), tag, {store.carts, store.rubrics, nullptr});
  // The hits are numbered from 1 in sName but from 0 in entries: k = 1 pairs entries[0] with
  // sName[1].
  for (long k = 1; k <= r.FoundCartCount; ++k)
    out(r.entries[static_cast<std::size_t>(k - 1)] + "\t", r.sName[k]);
  // The count goes to stderr, so piped output holds only the hits.
  std::fprintf(stderr, "%ld of %ld cards listed\n", r.FoundCartCount, store.carts.Count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  // Arguments become system text at once, the form in which the commands compare and search; out
  // and fail turn it back into UTF-8.
  for (int i = 1; i < argc; ++i) args.push_back(platform::sys::systemPath(argv[i]));
  if (args.size() == 2 && args[0] == "dir") return printDirectory(args[1]);
  if (args.size() == 2 && args[0] == "card") return printRecord(CartSource::File(args[1]));
  if (args.size() == 3 && args[0] == "card") return printMember(args[1], args[2]);
  if (args.size() == 2 && args[0] == "page") return printPage(args[1], PageBytes::Utf8);
  if (args.size() == 3 && args[0] == "page" && args[1] == "--raw") return printPage(args[2], PageBytes::AsStored);
  if ((args.size() == 2 || args.size() == 3) && args[0] == "search") {
    std::string tag;
    if (args.size() == 3) {
      if (args[2].rfind("--tag=", 0) != 0) return usage();
      // Skips the six characters of "--tag=": "--tag=web" gives "web", and a bare "--tag=" means
      // the same as no tag.
      tag = args[2].substr(6);
    }
    return printSearch(args[1], tag);
  }
  return usage();
}
