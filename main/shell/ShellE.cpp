/*
 * Both public calls hand their platform function to throughGate, so they share one log line, one
 * kiosk check and one operation check before a request is built. The log sink and kiosk flag sit
 * in one process-wide state filled by the two setters; until these run, nothing is logged and
 * kiosk mode counts as off.
 */
#include "main/shell/ShellE.h"

#include "platform/sys/shell.h"
#include "platform/text/cp1251.h"

#include <vector>

namespace torvel_main {
namespace {

struct Gate {
  ShellLogSink log;
  bool kiosk = false;
};

Gate& gate() {
  static Gate g;
  return g;
}

constexpr std::string_view kSep = "    ";

void log(const std::string& line) {
  if (gate().log) gate().log(line);
}

// Blanks separate arguments; double quotes group blanks into one and are dropped. Nothing else
// is interpreted: there is no shell.
std::vector<std::string> splitArguments(std::string_view parameters) {
  std::vector<std::string> args;
  std::string current;
  // `any` tells an empty argument from none: a "" b gives three arguments, the middle one empty,
  // while repeated blanks add nothing. A quote left open takes the rest of the text, blanks
  // included, into the last argument.
  bool quoted = false, any = false;
  for (char c : parameters) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) args.push_back(current);
  return args;
}

}  // namespace

void SetShellLogSink(ShellLogSink sink) { gate().log = std::move(sink); }
void SetShellKioskMode(bool on) { gate().kiosk = on; }

namespace {

bool throughGate(std::string_view operation, std::string_view file, std::string_view parameters, std::string_view folder,
          int showCommand, platform::sys::ShellResult (*run)(const platform::sys::ShellRequest&)) {
  std::string line = "ShellE";
  // An empty part still adds its separator, so the fields keep their order in the line.
  for (std::string_view part : {operation, file, parameters, folder}) (line += kSep) += part;
  (line += kSep) += std::to_string(showCommand);
  // Logged before the checks, so a request stopped by kiosk mode leaves this line, with no
  // "Refused" line after it.
  log(line);
  if (gate().kiosk) return false;  // a kiosk never opens documents, web addresses or programs

  // Case does not matter here, and an empty operation passes as "open".
  if (!operation.empty() && !platform::text::equalsNoCase(operation, "open")) {
    log("ShellE" + std::string(kSep) + "Refused" + std::string(kSep) + std::string(operation));
    return false;
  }
  platform::sys::ShellRequest request;
  request.target = std::string(file);
  request.arguments = splitArguments(parameters);
  if (folder != "0") request.folder = std::string(folder);
  const auto result = run(request);
  if (result == platform::sys::ShellResult::Refused)
    log("ShellE" + std::string(kSep) + "Refused" + std::string(kSep) + std::string(file));
  else if (result == platform::sys::ShellResult::Failed)
    log("ShellE" + std::string(kSep) + "Failed" + std::string(kSep) + std::string(file));
  // Refused and Failed both return false; only the log tells them apart.
  return result == platform::sys::ShellResult::Started;
}

}  // namespace

bool ShellE(std::intptr_t /*window*/, std::string_view operation, std::string_view file, std::string_view parameters,
            std::string_view folder, int showCommand) {
  return throughGate(operation, file, parameters, folder, showCommand, platform::sys::shellOpen);
}

bool StartProgram(std::intptr_t /*window*/, std::string_view file, std::string_view parameters,
                  std::string_view folder, int showCommand) {
  // The fixed "Open" passes the operation check.
  return throughGate("Open", file, parameters, folder, showCommand, platform::sys::startProgram);
}

}  // namespace torvel_main
