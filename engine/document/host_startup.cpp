// The engine's part of a host's start and end.

#include "engine/document/application.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The process's own arguments, whoever started it (a host need not be a Qt program).
std::vector<std::string> processArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string::size_type start = 0;
  while (start < all.size()) {
    const auto end = all.find('\0', start);
    args.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

}  // namespace

extern "C" void* CombineWithVTX() { return nullptr; }

bool InitActiveX(bool /*initialize: the object system here needs no per-process start*/) {
  GetCOMApplication().SetNotifyString("Initializing...");
  return true;
}

bool Initialize() {
  CVTXApplicationCOM& app = GetCOMApplication();
  app.CheckCommandLine(processArguments());
  // The type library is compiled in; a host cannot run the object model without it.
  if (app.GetTL() == nullptr) return false;
  app.PrepareClassImages();
  return true;
}

void Terminate() {
  CVTXApplicationCOM& app = GetCOMApplication();
  app.GetAllLogs().Clear();
  app.SetInterface(nullptr);
}

bool CVTXApplication::InitInstance() { return Initialize(); }

void CVTXApplication::ExitInstance() { Terminate(); }

bool CVTXApplication::PreTranslateMessage(QObject* target, QEvent* event) {
  return GetCOMApplication().PreTranslateMessage(target, event);
}
