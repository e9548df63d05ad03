// The testsite program as a real process: --configure writes the host settings, the printed
// address answers, --hostile applies, and SIGTERM ends it cleanly.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "main/shell/web_services.h"
#include "platform/settings/store.h"

namespace {

// Returns the whole answer, head included, or "" when the connection fails. The request asks for a
// close, which is what ends the receive loop: recv gives 0 once the server has closed.
std::string get(std::uint16_t port, const std::string& target) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const std::string request = "GET " + target + " HTTP/1.1\r\nConnection: close\r\n\r\n";
    ::send(fd, request.data(), request.size(), 0);
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, std::size_t(n));
  }
  ::close(fd);
  return answer;
}

TEST(TestSiteProgram, ConfiguresServesAndStops) {
  // The process id in the name keeps test runs at the same time out of each other's settings.
  const auto dir = std::filesystem::temp_directory_path() / ("testsite_program_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto settings = dir / "settings.ini";
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  // The child's standard output becomes the pipe. If exec fails, _exit(127) keeps the child from
  // running on as a second copy of the test process.
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::setenv("QELVAR_SETTINGS_FILE", settings.c_str(), 1);
    ::execl(TESTSITE_PROGRAM, "testsite", "--configure", "--hostile", "/broken=status:503", nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  // With the parent's own write end closed, fgets meets the end of the stream when the child dies
  // instead of blocking.
  FILE* lines = ::fdopen(out[0], "r");
  char line[512] = {};
  std::string url;
  while (std::fgets(line, sizeof line, lines)) {
    url = line;
    if (url.starts_with("http://")) break;
  }
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
  const auto port = std::uint16_t(std::stoi(url.substr(17)));

  const auto services = web_services::readWebServices(platform::settings::Store(settings));
  EXPECT_EQ(services.siteHost, "127.0.0.1");
  EXPECT_EQ(services.sitePort, port);
  EXPECT_EQ(services.weatherUrl, "http://127.0.0.1:" + std::to_string(port));
  EXPECT_NE(get(port, services.metarUrl("XTAL").substr(services.weatherUrl.size())).find("XTAL 071100Z"),
            std::string::npos);
  EXPECT_TRUE(get(port, "/broken").starts_with("HTTP/1.1 503 "));

  // A zero exit code shows that the program ended by itself; death by the signal would make
  // WIFEXITED false.
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::fclose(lines);
  std::filesystem::remove_all(dir);
}

}  // namespace
