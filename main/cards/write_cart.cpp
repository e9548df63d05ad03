#include "main/cards/write_cart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/sys/path.h"
#include "platform/text/cp1251.h"

namespace torvel_main {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr mode_t kNewFileMode = 0666;  // narrowed by the user's umask, as any new file

// Any line break (CR LF, CR or LF) becomes the two characters "\n".
std::string escapeBreaks(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c != '\r' && c != '\n') {
      out += c;
      continue;
    }
    out += "\\n";
    if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
  }
  return out;
}

class CardText {
 public:
  explicit CardText(std::string& out) : out_(out) {}

  void line(std::string_view key, std::string_view value) {
    (out_ += key) += escapeBreaks(value);
    out_ += kCrLf;
  }

  // A list item; a "|" in it would split it in two on reading.
  bool item(std::string& list, std::string_view key, std::string_view value, const char* field) {
    if (value.find('|') != std::string_view::npos) return fail(field, "|");
    if (!list.empty()) list += '|';
    (list += key) += value;
    return true;
  }

  bool fail(const char* field, const char* character) {
    error_ = std::string("\"") + character + "\" inside " + field;
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  std::string& out_;
  std::string error_;
};

bool blankOnly(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

enum class MiscPass { Phones, Links, Others };

MiscPass passOf(const MiscRecord& misc) {
  using platform::text::equalsNoCase;
  if (equalsNoCase(misc.Kind, "tel") || equalsNoCase(misc.Kind, "fax")) return MiscPass::Phones;
  if (equalsNoCase(misc.Kind, "web") || equalsNoCase(misc.Kind, "eml") || equalsNoCase(misc.Kind, "icq"))
    return MiscPass::Links;
  return MiscPass::Others;
}

bool writeMisc(CardText& text, const CartRecord& card) {
  if (card.Misc.empty()) return true;
  std::string list;
  for (MiscPass pass : {MiscPass::Phones, MiscPass::Links, MiscPass::Others}) {
    for (const MiscRecord& misc : card.Misc) {
      if (misc.Kind.empty() || passOf(misc) != pass) continue;
      for (const std::string* part : {&misc.Kind, &misc.Value})
        for (const char* bad : {"|", "~"})
          if (part->find(bad[0]) != std::string::npos) return text.fail("a misc item", bad);
      if (!list.empty()) list += '|';
      (list += misc.Kind) += '~';
      list += misc.Value;
    }
  }
  text.line("misc=", list);
  return true;
}

bool writeOffice(CardText& text, const OfficeRecord& office) {
  std::string list;
  if (!office.Name.empty() && !text.item(list, "txt ", office.Name, "an office name")) return false;
  if (!office.Hours.empty() && !text.item(list, "wrk ", office.Hours, "working hours")) return false;
  for (const ContactRecord& contact : office.Contacts) {
    const std::string item = contact.Kind + " " + contact.Value + " " + contact.Comment;
    if (!text.item(list, "", item, "a contact")) return false;
  }
  text.line("offc=", list);
  return true;
}

bool writeAddress(CardText& text, const AddressRecord& address) {
  std::string list;
  if (!text.item(list, "idx ", address.Idx, "an address")) return false;
  if (!address.Note.empty() && !text.item(list, "txt ", address.Note, "an address note")) return false;
  if (address.PosXValue != 0 && address.PosYValue != 0 &&
      !text.item(list, "pos ", address.PosX + " " + address.PosY, "a position"))
    return false;
  text.line("adrs=", list);
  for (const OfficeRecord& office : address.Offices)
    if (!writeOffice(text, office)) return false;
  return true;
}

std::string systemError(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// The mode the new file takes: the old file's, or what a newly created file would get.
mode_t modeFor(const std::string& native) {
  struct stat st;
  if (::stat(native.c_str(), &st) == 0) return st.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return kNewFileMode & ~mask;
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Temp file beside the target, flushed, then renamed over it; the temp file never stays.
WriteOutcome replaceFile(const std::string& path, std::string_view bytes) {
  const std::filesystem::path target = platform::sys::resolveNoCase(platform::sys::nativePath(path));
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
  std::string temp = folder + "/." + target.filename().string() + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return {systemError("cannot create a file in", folder)};

  std::string error;
  if (::fchmod(fd, modeFor(target.string())) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0)
    error = systemError("cannot write", temp);
  if (::close(fd) != 0 && error.empty()) error = systemError("cannot write", temp);
  if (error.empty() && ::rename(temp.c_str(), target.c_str()) != 0) error = systemError("cannot replace", path);
  if (!error.empty()) {
    ::unlink(temp.c_str());
    return {error};
  }
  syncFolder(folder);
  return {};
}

}  // namespace

WriteOutcome CartText(const CartRecord& card, std::string& out) {
  out.clear();
  CardText text(out);
  text.line("name=", card.Name);
  if (!blankOnly(card.SortKey)) text.line("sort=", card.SortKey);
  if (!card.Rubrics.empty()) {
    std::string list;
    for (const std::string& id : card.Rubrics) {
      if (id.find('|') != std::string::npos) return {"\"|\" inside a rubric id"};
      if (&id != &card.Rubrics.front()) list += '|';
      list += id;
    }
    text.line("tag2=", list);
  }
  const std::pair<std::string_view, const std::string*> plain[] = {
      {"abou=", &card.About}, {"webb=", &card.Web},       {"phot=", &card.Photos},
      {"mail=", &card.Mail},  {"empl=", &card.Employees}, {"tag3=", &card.Keywords}};
  for (const auto& [key, value] : plain)
    if (!value->empty()) text.line(key, *value);
  if (!writeMisc(text, card)) return {text.error()};
  for (const AddressRecord& address : card.Addresses)
    if (!writeAddress(text, address)) return {text.error()};
  return {};
}

WriteOutcome WriteCart(const CartRecord& card, const std::string& path) {
  std::string text;
  if (WriteOutcome outcome = CartText(card, text); !outcome.ok()) return outcome;
  return replaceFile(path, text);
}

}  // namespace torvel_main
