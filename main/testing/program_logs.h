#pragma once
// Tests that start the real program read what it logged: every "log <date time>.txt" of its log
// folder, joined.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qelvar_testing {

inline std::string readProgramLogs(const std::filesystem::path& folder) {
  std::string all;
  if (!std::filesystem::is_directory(folder)) return all;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.path().filename().string().rfind("log ", 0) != 0) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    all += ss.str();
  }
  return all;
}

}  // namespace qelvar_testing
