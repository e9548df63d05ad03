// Reading 32 MiB over HTTP from our test site on 127.0.0.1. The anchor "recv" connects, sends the
// request and reads the answer with a blocking recv loop. "ours" reads the same bytes through the
// socket object (DataArrival and GetData on the event loop; should stay within 2 times the
// anchor) and through the URL reader (within 3 times).

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "main/informers/CSocketMaster.h"
#include "platform/net/url_reader.h"
#include "tools/testsite/fixtures.h"
#include "tools/testsite/testsite.h"

namespace {

// 32 << 20 is 33,554,432 bytes and 1 << 20 is 1,048,576. The site stores its file once, so the
// environment variable must not change during a run, or the size checks would expect another
// length.
std::size_t payloadSize() { return std::getenv("QELVAR_BENCH_TINY") ? (1u << 20) : (32u << 20); }

testsite::Site& site() {
  // Built on the first call and never deleted, so no destructor runs at exit. Each benchmark calls
  // site() before its timing loop, which keeps making the payload out of the measured time.
  static testsite::Site* s = [] {
    auto* site = new testsite::Site();
    site->putFile("/big", testsite::fixtures::scaledBytes(payloadSize()));
    return site;
  }();
  return *s;
}

const std::string& request() {
  // Connection: close makes the server end the connection after the answer. The recv loop and the
  // socket object both take that close as the end of the data, since neither looks at a length
  // header.
  static const std::string r = "GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  return r;
}

void BM_Recv(benchmark::State& state) {
  const std::uint16_t port = site().port();
  std::vector<char> buffer(1 << 17);
  for (auto _ : state) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) state.SkipWithError("connect");
    ::send(fd, request().data(), request().size(), 0);
    std::size_t total = 0;
    for (;;) {
      const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      total += std::size_t(n);
    }
    ::close(fd);
    // total includes the response headers, so a complete answer is larger than payloadSize() and
    // only a smaller count shows a broken one. BM_UrlReader compares the delivered bytes for
    // equality instead.
    if (total < payloadSize()) state.SkipWithError("short read");
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * payloadSize()));
}

void BM_SocketObject(benchmark::State& state) {
  const std::uint16_t port = site().port();
  for (auto _ : state) {
    informers::CSocketMaster s;
    std::size_t total = 0;
    bool closed = false;
    std::vector<std::uint8_t> data;
    s.onConnect = [&] { s.SendData(request()); };
    s.onDataArrival = [&](long) {
      while (s.BytesReceived() > 0) {
        s.GetData(data);
        total += data.size();
      }
    };
    s.onCloseSck = [&] { closed = true; };
    // An error has to end the wait too, or the event loop below would spin on without a close; a
    // total cut short is then reported.
    s.onError = [&](int, std::string&, long, std::string&, std::string&, long, bool&) { closed = true; };
    s.Connect("127.0.0.1", long(port));
    while (!closed) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (total < payloadSize()) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * payloadSize()));
}

void BM_UrlReader(benchmark::State& state) {
  platform::net::UrlReader reader;
  const std::string url = site().url("/big");
  for (auto _ : state) {
    bool done = false;
    std::size_t size = 0;
    // done and size are new in each round and captured by reference, so both handlers are set
    // again before start(). After a failure size is still 0, which the check below catches.
    reader.onComplete = [&](const std::string&, std::string bytes) {
      size = bytes.size();
      done = true;
    };
    reader.onFailure = [&](const std::string&, const std::string&) { done = true; };
    reader.start("big", url, 64 << 20);
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (size != payloadSize()) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * payloadSize()));
}

// The anchor is registered twice so that each reader has its own recv run beside it. Real time is
// measured because waiting on a socket uses almost no CPU time.
BENCHMARK(BM_Recv)->Name("recv/socket_object")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SocketObject)->Name("ours/socket_object")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Recv)->Name("recv/url_reader")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UrlReader)->Name("ours/url_reader")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return bench::run(argc, argv,
                    {bench::runs("ours/socket_object", "recv/socket_object", 2.0),
                     bench::runs("ours/url_reader", "recv/url_reader", 3.0)});
}
