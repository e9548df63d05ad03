/*
 * Turns one fault in a card into one of two outcomes. Outside editor mode, or when the card could
 * not be read at all, the fault goes to the log and the optional bad list, and the caller carries
 * on. Otherwise the message, the opening of the card file and the exit follow in that order, so
 * the author sees both before the program ends.
 */
#include "main/cards/fatal_card_data.h"

#include <filesystem>

#include "main/shell/ShellE.h"
#include "platform/sys/exit.h"
#include "platform/sys/path.h"
#include "platform/text/cp1251.h"

namespace {

constexpr int kShowNormal = 1;

void logBad(const std::string& path, const CardFault& fault, const FatalCardDataEnv& env, std::vector<BadCard>* bad) {
  if (env.log) env.log(std::string("Carts") + kLogSep + "Bad" + kLogSep + path + kLogSep + fault.reason);
  if (bad) bad->push_back({path, fault.reason});
}

// "." and ".." resolved, and no trailing separator, so that the parts compare one by one.
std::filesystem::path normalised(const std::string& systemPath) {
  std::filesystem::path p = std::filesystem::path(platform::sys::nativePath(systemPath)).lexically_normal();
  // A path such as "a/b/" ends in an empty part that would match nothing in the file's path; a
  // bare root has no relative part and stays.
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

}  // namespace

bool IsCardTextUnder(const std::string& path, const std::string& folder) {
  if (path.size() < 4 || !platform::text::equalsNoCase(path.substr(path.size() - 4), ".txt")) return false;
  if (folder.empty()) return false;
  const std::filesystem::path file = normalised(path), root = normalised(folder);
  auto f = file.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++f) {
    if (f == file.end() || !platform::text::equalsNoCase(f->string(), r->string())) return false;
  }
  // Parts match whole, so "data2/1.txt" is not under "data"; the folder itself leaves no part over
  // and does not count as inside.
  return f != file.end();
}

FaultOutcome HandleFatalCardData(const CardFault& fault, const std::string& filePath, const FatalCardDataEnv& env,
                                 std::vector<BadCard>* bad) {
  if (!env.editorMode || fault.kind == CardFault::Kind::Unreadable) {
    logBad(filePath, fault, env, bad);
    return FaultOutcome::CardSkipped;
  }
  if (env.showMessage && !fault.message.empty()) env.showMessage(fault.message);
  if (IsCardTextUnder(filePath, env.dataFolder)) {
    if (env.openFile)
      env.openFile(filePath);
    else
      torvel_main::ShellE(0, "Open", filePath, "0", "0", kShowNormal);
  }
  if (env.exit)
    env.exit->endNow(kBrokenCardExitCode);
  else
    platform::sys::SystemExit().endNow(kBrokenCardExitCode);
  return FaultOutcome::ProgramEnding;
}
