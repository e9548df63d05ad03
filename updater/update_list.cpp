/*
 * Reads, checks and writes update lists: a head of fixed width with date and hash, then one
 * "path|size|hash" line per file. GenUpdateTxt walks a folder and writes such a list, signed if a
 * key file is given; ReadUpdateList takes the text apart again and refuses it at the first
 * deviation. The two must agree on the head's positions, on the body's hash and on the missing
 * line end after the last line. Failures come back as texts, and results are filled in only on
 * success.
 */
#include "updater/update_list.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/sys/atomic_file.h"
#include "platform/sys/path.h"
#include "platform/text/cp1251.h"
#include "updater/file_ops.h"
#include "updater/list_signature.h"
#include "updater/update_hash.h"

namespace updater {
namespace {

constexpr std::string_view kCrLf = "\r\n";
// Where the fixed parts of the head stand (counted from 0).
constexpr std::size_t kDateLength = 19;
// The head adds up as 19 date characters, a line end, 32 hash digits from 21 on, a line end at 53,
// one character at 55 and a line end at 56, which puts the body at 58.
constexpr std::size_t kHashAt = 21;
constexpr std::size_t kHashLength = 32;
constexpr std::size_t kBodyAt = 58;

bool isDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits only and does not check for overflow; readDate passes at most four digits that
// isDigits has accepted.
int number(std::string_view s) {
  int n = 0;
  for (const char c : s) n = n * 10 + (c - '0');
  return n;
}

// Lower-case digits are refused, because hashes are compared as exact texts.
bool isUpperHash(std::string_view s) {
  return s.size() == kHashLength &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

struct Date {
  int year, month, day;
};

// Accepts only "YYYY.MM.DD hh:mm:ss" with a day that exists. The length is tested first, which
// keeps the fixed positions within the text. d may already be filled when the answer is false.
bool readDate(std::string_view t, Date& d) {
  if (t.size() != kDateLength || t[4] != '.' || t[7] != '.' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
    return false;
  const std::string_view parts[] = {t.substr(0, 4), t.substr(5, 2), t.substr(8, 2), t.substr(11, 2), t.substr(14, 2), t.substr(17, 2)};
  for (const auto p : parts)
    if (!isDigits(p)) return false;
  d = {number(parts[0]), number(parts[1]), number(parts[2])};
  // The month must be in range before it serves as an index into kDays.
  if (d.month < 1 || d.month > 12 || d.day < 1) return false;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2024 and 2000 are leap years, 1900 is not; February is cut to 28 days in the others.
  const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
  const int days = d.month == 2 && !leap ? 28 : kDays[d.month - 1];
  return d.day <= days && number(parts[3]) < 24 && number(parts[4]) < 60 && number(parts[5]) < 60;
}

bool readSize(std::string_view s, std::int32_t& size) {
  // Ten digits always fit a long long, so stoll cannot overflow, and the next check narrows the
  // value to 32 bits: 2147483647 passes, 2147483648 does not.
  if (!isDigits(s) || s.size() > 10) return false;
  const long long v = std::stoll(std::string(s));
  if (v > 2'147'483'647LL) return false;
  size = static_cast<std::int32_t>(v);
  return true;
}

}  // namespace

// The form in which paths are compared: "Data/Map.z" and "data\map.z" both become "data\map.z".
std::string ListForm(std::string_view path) {
  std::string out = platform::text::lower(path);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// Accepts relative paths only: no leading separator, no drive letter, no control characters, and
// no empty, "." or ".." part. The first part may not be "update" in any case, though a deeper one
// may.
bool IsSafeListPath(std::string_view path) {
  if (path.empty() || path.front() == '\\' || path.front() == '/') return false;
  if (path.size() >= 2 && path[1] == ':') return false;
  for (const char c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  std::size_t at = 0;
  bool first = true;
  // The equal sign lets a separator at the end produce one more, empty part: in "data\" the second
  // part starts at 5, the path's length, and is refused.
  while (at <= path.size()) {
    const std::size_t end = std::min(path.find_first_of("\\/", at), path.size());
    const std::string_view part = path.substr(at, end - at);
    if (part.empty() || part == "." || part == "..") return false;
    if (first && platform::text::equalsNoCase(part, "update")) return false;
    first = false;
    at = end + 1;
  }
  return true;
}

// Works on a local list and moves it to the caller's at the very end, so a refused text leaves the
// old contents untouched.
std::string ReadUpdateList(std::string_view bytes, UpdateList& list) {
  // The length is tested first, so that the substr calls stay within the text; at least one byte
  // of body is required.
  if (bytes.size() <= kBodyAt || bytes.substr(19, 2) != kCrLf || bytes.substr(53, 2) != kCrLf ||
      bytes.substr(56, 2) != kCrLf)
    return "the list's head is not in its fixed places";
  Date date;
  if (!readDate(bytes.substr(0, kDateLength), date)) return "the list's date is not valid";
  const std::string_view hash = bytes.substr(kHashAt, kHashLength);
  const std::string_view body = bytes.substr(kBodyAt);
  // Compared before any line is read. The hash covers the body alone, not the date in the head.
  if (ListHash(body) != hash) return "the list hash does not match its body";

  UpdateList out;
  out.date = std::string(bytes.substr(0, kDateLength));
  out.body = std::string(body);
  std::set<std::string> seen;
  std::size_t at = 0;
  // A line end after the last line would yield one more, empty line here, which is then refused
  // for lacking its three fields.
  while (at <= body.size()) {
    const std::size_t end = std::min(body.find(kCrLf, at), body.size());
    const std::string_view line = body.substr(at, end - at);
    at = end + kCrLf.size();
    const std::size_t bar1 = line.find('|');
    // Without a first bar the second is npos too, so one test below covers none, one and more than
    // two bars.
    const std::size_t bar2 = bar1 == std::string_view::npos ? bar1 : line.find('|', bar1 + 1);
    if (bar2 == std::string_view::npos || line.find('|', bar2 + 1) != std::string_view::npos)
      return "a list line has not three fields";
    ListLine l;
    l.path = std::string(line.substr(0, bar1));
    if (!readSize(line.substr(bar1 + 1, bar2 - bar1 - 1), l.size)) return "a list line has a bad size";
    l.hash = std::string(line.substr(bar2 + 1));
    if (!isUpperHash(l.hash)) return "a list line has a bad hash";
    // Compared in list form, so paths that differ only in case or in the kind of slash count as
    // the same.
    if (!seen.insert(ListForm(l.path)).second) return "a path is listed twice";
    out.lines.push_back(std::move(l));
  }
  if (out.lines.empty()) return "the list names no file";
  list = std::move(out);
  return {};
}

// Turns "2024.03.05 10:00:00" into "05 марта 2024" in Windows-1251, or gives an empty text for a
// date that readDate refuses.
std::string OfferDate(std::string_view listDate) {
  Date d;
  if (!readDate(listDate, d)) return {};
  // The month in the genitive, as a date is written in Russian ("05 марта 2024").
  static constexpr std::string_view kMonths[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                                 "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
  const std::string day = (d.day < 10 ? "0" : "") + std::to_string(d.day);
  return day + " " + platform::text::fromUtf8(kMonths[d.month - 1]) + " " + std::string(listDate.substr(0, 4));
}

GenResult GenUpdateTxt(std::string_view folderText, const platform::sys::Clock& clock,
                       const std::string& privateKeyFile) {
  // Time taken is measured on the monotonic clock, which a change of the local time does not
  // disturb; the list's date comes from the local clock.
  const std::int64_t started = clock.monotonicMs();
  GenResult result;
  std::string folder(folderText);
  if (folder.empty()) {
    result.error = "no folder given";
    return result;
  }
  // The separator at the end is relied on twice: to cut the folder off each file's path, and to
  // append the output names directly.
  if (!platform::sys::isSeparator(folder.back())) folder += platform::sys::kSeparator;
  const std::string nativeFolder = platform::sys::nativePath(folder);

  std::error_code ec;
  if (!std::filesystem::is_directory(nativeFolder, ec)) {
    result.error = "no such folder: " + platform::text::toUtf8(folder);
    return result;
  }
  // A name the code page cannot hold would be listed under another name and never match.
  for (auto it = std::filesystem::recursive_directory_iterator(nativeFolder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    bool lossless = true;
    platform::sys::systemPath(it->path().filename().string(), &lossless);
    if (!lossless) {
      result.error = "a name Windows-1251 cannot hold: " + it->path().string();
      return result;
    }
  }

  std::vector<std::string> files;
  mdlFileSystem::FindFilesRecursive(files, folder);
  std::string body;
  for (const std::string& file : files) {
    const std::size_t slash = file.find_last_of("\\/");
    // The list and its signature are this function's own output and are left out at every depth;
    // otherwise a second run would list the results of the first.
    if (file.substr(slash + 1) == "update.z" || file.substr(slash + 1) == kSignatureName) continue;
    const std::string native = platform::sys::nativePath(file);
    const auto hash = GetUpdateHashForFile(native);
    const std::int64_t size = std::filesystem::file_size(native, ec);
    if (!hash || ec) {
      result.error = "cannot read " + platform::text::toUtf8(file);
      return result;
    }
    std::string path = file.substr(folder.size());
    std::replace(path.begin(), path.end(), '/', '\\');
    body += path + "|" + std::to_string(size) + "|" + *hash + "\r\n";
  }
  if (body.empty()) {
    result.error = "the folder holds no file to list: " + platform::text::toUtf8(folder);
    return result;
  }
  // Drops the last line end, which ReadUpdateList would take for an empty line.
  body.resize(body.size() - kCrLf.size());

  const platform::sys::DateTime now = clock.localNow();
  char date[32];
  std::snprintf(date, sizeof date, "%04d.%02d.%02d %02d:%02d:%02d", now.year, now.month, now.day, now.hour, now.minute,
                now.second);
  // The hash is taken after the last line end is gone, so it covers exactly the bytes that follow
  // the head.
  result.text = std::string(date) + "\r\n" + ListHash(body) + "\r\n1\r\n" + body;
  // Signed before anything is written, so that a key that cannot sign changes nothing. An unsigned
  // list takes away an older signature, which would not match it.
  std::string signature;
  if (!privateKeyFile.empty()) {
    if (std::string why = SignList(result.text, privateKeyFile, signature); !why.empty()) {
      result.error = why;
      result.text.clear();
      return result;
    }
  }
  const std::string signaturePath = nativeFolder + std::string(kSignatureName);
  // The list is replaced first, and the signature is written or deleted only once that has worked.
  std::string error = platform::sys::replaceFileAtomically(nativeFolder + "update.z", result.text);
  if (error.empty() && !signature.empty()) error = platform::sys::replaceFileAtomically(signaturePath, signature);
  // A signature that was not there to begin with counts as deleted.
  if (error.empty() && signature.empty() && ::unlink(signaturePath.c_str()) != 0 && errno != ENOENT)
    error = "cannot delete the old " + signaturePath + ": " + std::strerror(errno);
  if (!error.empty()) {
    result.error = error;
    // Cleared so that a caller does not receive a list text together with an error.
    result.text.clear();
    return result;
  }
  // Whole seconds, rounded down: 1999 ms count as 1.
  result.seconds = (clock.monotonicMs() - started) / 1000;
  return result;
}

std::string GenMessage(std::int64_t seconds) { return std::to_string(seconds) + " seconds"; }

}  // namespace updater
