/*
 * Compares a folder of card text files with the card folder and deletes copies from the former,
 * either all identical ones or a single chosen one. Both deleting functions first pass the
 * same-folder check, since otherwise every card would match itself and be lost. Both work from the
 * sorted listing, and file system errors come back as false or an empty list, not as exceptions.
 * The last function is separate and only adds line breaks to a page's source.
 */
#include "main/editor/compare_carts.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "main/codecs/md5.h"
#include "main/shell/mdlFileSystem.h"
#include "platform/sys/path.h"
#include "platform/text/cp1251.h"

namespace torvel_editor {

namespace {

namespace fs = std::filesystem;

std::string u8(const char* utf8) { return platform::text::fromUtf8(utf8); }

// Joins with a backslash; isFile and removeFile pass the result through nativePath before the file
// system sees it.
std::string joined(const std::string& folder, const std::string& name) {
  return mdlFileSystem::WithTrailingBackslash(folder) + name;
}

// By the exact name: a listed name may hold "*" or "?", which the pattern helpers would expand.
bool isFile(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(platform::sys::nativePath(path), error);
}
bool removeFile(const std::string& path) {
  std::error_code error;
  // False also when the file was already gone, so RemoveIdentical reports that as a failed delete.
  return fs::remove(platform::sys::nativePath(path), error) && !error;
}

bool refused(const std::string& listFolder, const std::string& cartFolder, const CompareEnv& env) {
  if (!SameFolder(listFolder, cartFolder)) return false;
  if (env.message)
    env.message(u8("Это папка самих карточек: каждый файл в ней совпадает сам с собой. Ничего не удалено."));
  return true;
}

}  // namespace

std::vector<std::string> ListCardFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // A missing or unreadable folder sets the error at once and gives an empty list.
  for (fs::directory_iterator it(platform::sys::nativePath(folder), error), end; !error && it != end;
       it.increment(error)) {
    // A code of its own, because the loop stops on the outer one: a single entry that can't be
    // examined is skipped and the listing goes on.
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    const std::string name = platform::text::fromUtf8(it->path().filename().string());
    // The length check leaves out a file named just ".txt".
    if (name.size() > 4 && platform::text::equalsNoCase(name.substr(name.size() - 4), ".txt")) names.push_back(name);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return platform::text::compareNoCase(a, b) < 0; });
  return names;
}

bool SameFolder(const std::string& a, const std::string& b) {
  std::error_code error;
  // Compares the folders on disk, not the spelling of the paths, so a link or a trailing slash
  // makes no difference. A path that can't be resolved counts as different.
  return fs::equivalent(platform::sys::nativePath(a), platform::sys::nativePath(b), error) && !error;
}

int RemoveIdentical(const std::string& listFolder, const std::string& cartFolder, const CompareEnv& env) {
  if (refused(listFolder, cartFolder, env)) return 0;
  // The list is taken once, before any deletion, so the percentage keeps a fixed total.
  const std::vector<std::string> files = ListCardFiles(listFolder);
  int deleted = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (env.caption) env.caption(std::to_string(100 * i / files.size()) + "%");
    if (env.pendingEvents) env.pendingEvents();
    const std::string copy = joined(listFolder, files[i]);
    const std::string counterpart = joined(cartFolder, files[i]);
    if (!isFile(counterpart)) continue;
    std::string a, b;
    try {
      a = mdlFileSystem::ReadFileToString(copy);
      b = mdlFileSystem::ReadFileToString(counterpart);
    } catch (const std::exception&) {
      continue;  // gone or unreadable meanwhile: nothing to compare, nothing deleted
    }
    // Hashes the full contents, so a difference in letter case or line ends keeps the copy.
    if (mdlMD5_2010::MD5StringLower(a) != mdlMD5_2010::MD5StringLower(b)) continue;
    if (removeFile(copy))
      ++deleted;
    else if (env.message)
      env.message(u8("Не удалось удалить") + "\r\n\r\n\t" + copy);
  }
  // Clears the progress even when the list was empty and the loop never ran.
  if (env.caption) env.caption("");
  return deleted;
}

ListAfterDelete DeleteListed(const std::string& listFolder, const std::string& cartFolder,
                             const std::vector<std::string>& files, int index, const CompareEnv& env) {
  ListAfterDelete out;
  // The index is checked first, so a call with nothing selected shows no refusal. A failed delete
  // needs no message here: the file simply turns up again in the fresh list.
  if (index >= 0 && index < static_cast<int>(files.size()) && !refused(listFolder, cartFolder, env))
    removeFile(joined(listFolder, files[static_cast<std::size_t>(index)]));
  out.files = ListCardFiles(listFolder);
  if (out.files.empty()) return out;
  // The next file moves up into the deleted one's index, so the same index selects it. A negative
  // index becomes 0 while files remain.
  out.selected = std::clamp(index, 0, static_cast<int>(out.files.size()) - 1);
  return out;
}

std::string PageSourceWithBreaks(const std::string& page) {
  std::string out;
  out.reserve(page.size() + page.size() / 8);
  for (std::size_t i = 0; i < page.size();) {
    // Only the break is added here; the tag itself is then copied character by character below. As
    // the position moves past "<", the same tag can't match twice.
    if (page.compare(i, 6, "<table") == 0) out += "\r\n";
    bool closed = false;
    for (const char* tag : {"</tr>", "</td>", "</table>", "<br>"}) {
      const std::size_t n = std::char_traits<char>::length(tag);
      if (page.compare(i, n, tag) == 0) {
        out.append(tag, n);
        out += "\r\n";
        i += n;
        closed = true;
        break;
      }
    }
    if (!closed) out += page[i++];
  }
  return out;
}

}  // namespace torvel_editor
