/*
 * Checks CSocketMaster and the modSocketMaster layer over loopback sockets, with a local test
 * site, a hand-driven peer and a resolver of its own. Typically a test starts an operation and
 * then pumps the Qt event loop until an event or state shows up, because outcomes arrive as posted
 * events and socket notifications; a Recorder keeps the events with the state seen at each. Misuse
 * is different: it comes back at once as a thrown SocketError. The layer's counts, the resolver
 * and the message box hook are shared by the whole process, so one test must not leave its
 * settings to the next.
 */
#include "main/informers/CSocketMaster.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netdb.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "main/codecs/md5.h"
#include "main/informers/modSocketMaster.h"
#include "main/informers/socket_test_support.h"
#include "platform/sys/messagebox.h"
#include "tools/testsite/fixtures.h"
#include "tools/testsite/testsite.h"

namespace {

using namespace informers;
using namespace informers::testing;

class SocketMasterTest : public ::testing::Test {
 protected:
  // Runs once for the suite: Qt allows a single application object per process, and the event
  // pumping needs it.
  static void SetUpTestSuite() { ensureApp(); }
  void SetUp() override { useTestResolver(); }
  // An empty function takes out the resolver, including one a test installed itself, whose
  // captures die with that test.
  void TearDown() override { platform::net::HostLookups::setResolver({}); }

  // The error raised by `f`, which must raise one.
  template <typename F>
  static SocketError raised(F f) {
    try {
      f();
    } catch (const SocketError& e) {
      return e;
    }
    // A missing exception is recorded without ending the test; the number 0 and empty texts
    // returned then fail the caller's comparisons as well.
    ADD_FAILURE() << "nothing raised";
    return SocketError(0, "", "");
  }

  // GoogleTest builds the fixture anew for each test, so every test has its own Site object and a
  // fault or file is set on that one alone.
  testsite::Site site_;
};

TEST(SocketModule, ErrorTextsAndWordHelpers) {
  // The last two entries are codes without a text of their own, 0 included: they must fall back to
  // the general text, not to an empty one.
  const std::pair<int, std::string_view> texts[] = {
      {10004, "Interrupted function call."},
      {10013, "Permission denied."},
      {10014, "Bad address."},
      {10022, "Invalid argument."},
      {10024, "Too many open files."},
      {10035, "Resource temporarily unavailable."},
      {10036, "Operation now in progress."},
      {10037, "Operation already in progress."},
      {10038, "Socket operation on nonsocket."},
      {10039, "Destination address required."},
      {10040, "Message too long."},
      {10041, "Protocol wrong type for socket."},
      {10042, "Bad protocol option."},
      {10043, "Protocol not supported."},
      {10044, "Socket type not supported."},
      {10045, "Operation not supported."},
      {10046, "Protocol family not supported."},
      {10047, "Address family not supported by protocol family."},
      {10048, "Address already in use."},
      {10049, "Cannot assign requested address."},
      {10050, "Network is down."},
      {10051, "Network is unreachable."},
      {10052, "Network dropped connection on reset."},
      {10053, "Software caused connection abort."},
      {10054, "Connection reset by peer."},
      {10055, "No buffer space available."},
      {10056, "Socket is already connected."},
      {10057, "Socket is not connected."},
      {10058, "Cannot send after socket shutdown."},
      {10060, "Connection timed out."},
      {10061, "Connection refused."},
      {10065, "No route to host."},
      {10067, "Too many processes."},
      {10091, "Network subsystem is unavailable."},
      {10092, "Winsock.dll version out of range."},
      {10093, "Successful WSAStartup not yet performed."},
      {11001, "Host not found."},
      {11002, "Nonauthoritative host not found."},
      {11003, "This is a nonrecoverable error."},
      {11004, "Valid name, no data record of requested type."},
      {12345, "Unknown error."},
      {0, "Unknown error."},
  };
  for (const auto& [code, text] : texts) EXPECT_EQ(modSocketMaster::SocketErrorText(code), text) << code;

  // A port travels as a signed 16-bit value, so the upper half wraps to negative numbers: 65535 -
  // 65536 = -1 and 32768 - 65536 = -32768, while 80 stays 80.
  EXPECT_EQ(modSocketMaster::PortToShort(65535), -1);
  EXPECT_EQ(modSocketMaster::PortToShort(32768), -32768);
  EXPECT_EQ(modSocketMaster::PortToShort(80), 80);
  // Written out by hand because raised() belongs to the fixture and this is a plain TEST. The
  // first value past the range must raise number 6, not wrap to 0.
  try {
    modSocketMaster::PortToShort(65536);
    ADD_FAILURE() << "65536 fits no port";
  } catch (const SocketError& e) {
    EXPECT_EQ(e.number(), 6);
  }
  // The way back adds 65536 to a negative value: -25536 + 65536 = 40000.
  EXPECT_EQ(modSocketMaster::ShortToPort(-25536), 40000);
  EXPECT_EQ(modSocketMaster::ShortToPort(-1), 65535);
  // 0x274D is 10061 and 0x0010 is 16. The words come out unsigned, so a high word of 0xFFFF is
  // 65535 and not -1.
  EXPECT_EQ(modSocketMaster::HighWordOf(0x274D0010), 10061);
  EXPECT_EQ(modSocketMaster::LowWordOf(0x274D0010), 16);
  EXPECT_EQ(modSocketMaster::HighWordOf(0xFFFF0000u), 65535);

  // The system's codes in the program's numbering.
  EXPECT_EQ(platform::net::socketErrorCode(ECONNREFUSED), 10061);
  EXPECT_EQ(platform::net::socketErrorCode(ECONNRESET), 10054);
  // Two system codes share 10054: writing to a connection the peer has dropped reads to the owner
  // like a reset.
  EXPECT_EQ(platform::net::socketErrorCode(EPIPE), 10054);
  EXPECT_EQ(platform::net::socketErrorCode(EAGAIN), 10035);
  EXPECT_EQ(platform::net::resolverErrorCode(EAI_NONAME), 11001);
  EXPECT_EQ(platform::net::resolverErrorCode(EAI_AGAIN), 11002);
}

TEST_F(SocketMasterTest, TheLayerStartsOnceAndTheWindowLivesWithTheSockets) {
  // Both counts belong to the process, so they are taken first and later values are compared with
  // them, not with fixed numbers.
  const int starts = modSocketMaster::StartCount();
  const int users = modSocketMaster::UserCount();
  {
    auto a = std::make_unique<CSocketMaster>();
    auto b = std::make_unique<CSocketMaster>();
    auto c = std::make_unique<CSocketMaster>();
    EXPECT_TRUE(modSocketMaster::Started());
    EXPECT_EQ(modSocketMaster::UserCount(), users + 3);
    b.reset();
    a.reset();
    EXPECT_TRUE(modSocketMaster::Started());
    // c is still alive when d is made, so the user count goes 3, 1, 2, 0 and does not touch zero
    // in between; a restart here would show in StartCount below.
    auto d = std::make_unique<CSocketMaster>();
    c.reset();
    d.reset();
  }
  EXPECT_EQ(modSocketMaster::UserCount(), users);
  // One start is expected only if nobody used the layer before; with a user already present it was
  // running and the count must stay.
  EXPECT_EQ(modSocketMaster::StartCount(), starts + (users == 0 ? 1 : 0));

  CSocketMaster s;
  Recorder r;
  r.attach(s);
  // Making an object creates no window; the first Connect does, and closing the only socket takes
  // it away again.
  EXPECT_EQ(modSocketMaster::MessageWindow(), 0u);
  s.Connect("127.0.0.1", long(site_.port()));
  const auto first = modSocketMaster::MessageWindow();
  EXPECT_NE(first, 0u);
  ASSERT_TRUE(pumpUntil([&] { return s.state() == sckConnected; }));
  s.CloseSck();
  EXPECT_EQ(modSocketMaster::MessageWindow(), 0u);
  // Without arguments Connect takes the host and port left from the first call. The new window
  // must have another identifier than the old one.
  s.Connect();
  EXPECT_NE(modSocketMaster::MessageWindow(), 0u);
  EXPECT_NE(modSocketMaster::MessageWindow(), first);
  ASSERT_TRUE(pumpUntil([&] { return r.events.size() == 2; }));
  EXPECT_EQ(r.events, (std::vector<std::string>{"Connect", "Connect"}));
}

TEST_F(SocketMasterTest, ConnectingByAddressAndByName) {
  {
    CSocketMaster s;
    Recorder r;
    r.attach(s);
    s.Connect("127.0.0.1", long(site_.port()));
    // Even with a numeric address the call returns before the outcome is known; the event loop has
    // to run to deliver it.
    EXPECT_EQ(s.state(), sckConnecting);
    ASSERT_TRUE(pumpUntil([&] { return !r.events.empty(); }));
    EXPECT_EQ(r.events, std::vector<std::string>{"Connect"});
    // Recorder notes the state while the handler runs, so this proves the state changes before the
    // event is raised.
    EXPECT_EQ(r.states, std::vector<int>{sckConnected});
    EXPECT_EQ(s.RemoteHostIP(), "127.0.0.1");
  }
  {
    CSocketMaster s;
    Recorder r;
    r.attach(s);
    std::vector<int> seen;
    s.setRemoteHost(kTestHost);
    s.setRemotePort(site_.port());
    s.Connect();
    seen.push_back(s.state());
    // The look-up's answer is a posted event; the connect's outcome a socket notification after it.
    QElapsedTimer clock;
    clock.start();
    // Only posted events are delivered here, not socket notifications, which makes the short
    // sckConnecting state visible; pumping the whole loop could run straight through it. The 20
    // second limit keeps a lost answer from hanging the test.
    while (s.state() == sckResolvingHost && clock.elapsed() < 20'000) {
      QCoreApplication::sendPostedEvents();
      std::this_thread::yield();
    }
    seen.push_back(s.state());
    ASSERT_TRUE(pumpUntil([&] { return !r.events.empty(); }));
    seen.push_back(s.state());
    EXPECT_EQ(seen, (std::vector<int>{sckResolvingHost, sckConnecting, sckConnected}));
    EXPECT_EQ(r.events, std::vector<std::string>{"Connect"});
  }
  {
    CSocketMaster s;
    Recorder r;
    r.attach(s);
    // The test resolver answers 11001 for this name. Connect itself does not throw: the failure
    // comes later through onError, with the state set to sckError.
    s.Connect("nowhere.talvinsk.test", 80L);
    ASSERT_TRUE(pumpUntil([&] { return !r.errors.empty(); }));
    EXPECT_EQ(r.errors[0].number, 11001);
    EXPECT_EQ(r.errors[0].description, "Host not found.");
    EXPECT_EQ(r.errors[0].source, "CSocketMaster.ConnectToIP");
    // The flag is already true when the handler gets it, so no message box appears unless the
    // handler sets it to false.
    EXPECT_TRUE(r.errors[0].cancelDisplay);
    EXPECT_EQ(s.state(), sckError);
  }
  {
    CSocketMaster s;
    Recorder r;
    r.attach(s);
    s.Connect("127.0.0.1", long(testsite::Site::closedPort()));
    ASSERT_TRUE(pumpUntil([&] { return !r.errors.empty(); }));
    EXPECT_EQ(r.errors[0].number, 10061);
    EXPECT_EQ(r.errors[0].description, "Connection refused.");
    // A refused connection is reported by PostSocket, a failed look-up by ConnectToIP; the source
    // tells the two stages apart.
    EXPECT_EQ(r.errors[0].source, "CSocketMaster.PostSocket");
    EXPECT_EQ(s.state(), sckError);
    // CloseSck also clears a failed object: it goes from sckError back to sckClosed.
    s.CloseSck();
    EXPECT_EQ(s.state(), sckClosed);
  }
}

TEST_F(SocketMasterTest, MisuseIsRaisedToTheCaller) {
  CSocketMaster s;
  struct Case {
    std::function<void()> call;
    int number;
    std::string source, description;
  };
  const std::string range =
      "The argument passed to a function was not in the correct format or in the specified range.";
  // Ports are accepted as numbers or strings. A number out of range gives 40014 and a string that
  // is no number, such as "8o", gives 40018. Port 0 is refused by Connect, though Bind takes it to
  // mean any free port.
  const Case cases[] = {
      {[&] { s.setRemotePort(70000); }, 40014, "CSocketMaster.RemotePort", range},
      {[&] { s.setLocalPort(-1); }, 40014, "CSocketMaster.LocalPort", range},
      {[&] { s.Connect("127.0.0.1", std::int64_t{0}); }, 40014, "CSocketMaster.Connect", range},
      {[&] { s.Connect("127.0.0.1", std::string("8o")); }, 40018, "CSocketMaster.Connect", "Unsupported variant type."},
      {[&] { s.SendData("x"); }, 40006, "CSocketMaster.SendData",
       "Wrong protocol or connection state for the requested transaction or request"},
      {[&] {
         std::vector<std::uint8_t> d;
         s.GetData(d);
       },
       40006, "CSocketMaster.GetData", "Wrong protocol or connection state for the requested transaction or request"},
      {[&] { s.Bind(std::string("port"), std::string("127.0.0.1")); }, 40018, "CSocketMaster.BindInternal",
       "Unsupported variant type."},
      {[&] { s.Bind(std::int64_t{0}, std::string("not an address")); }, 40014, "CSocketMaster.BindInternal",
       "Invalid argument"},
  };
  // All cases run on the same object, so each rejected call must leave it unchanged; the sckClosed
  // check further down confirms that.
  for (const Case& c : cases) {
    const SocketError e = raised(c.call);
    EXPECT_EQ(e.number(), c.number) << c.source;
    EXPECT_EQ(e.source(), c.source);
    EXPECT_EQ(e.description(), c.description);
  }
  // Starting from -1 shows that GetBuffersLenght really writes both values, even with no socket.
  long received = -1, queued = -1;
  s.GetBuffersLenght(received, queued);
  EXPECT_EQ(received, 0);
  EXPECT_EQ(queued, 0);
  EXPECT_EQ(s.state(), sckClosed);

  Recorder r;
  r.attach(s);
  s.Connect("127.0.0.1", long(site_.port()));
  ASSERT_TRUE(pumpUntil([&] { return s.state() == sckConnected; }));
  // Once connected, changing the target or protocol, connecting again or accepting is refused with
  // 40020, because the settings would no longer match the live socket.
  for (auto call : std::vector<std::function<void()>>{[&] { s.setRemoteHost("x"); }, [&] { s.setRemotePort(1); },
                                                      [&] { s.Connect(); }, [&] { s.setProtocol(1); },
                                                      [&] { s.Accept(3); }}) {
    const SocketError e = raised(call);
    EXPECT_EQ(e.number(), 40020);
    EXPECT_EQ(e.description(), "Invalid operation at current state");
  }
}

// A peer of our own on 127.0.0.1 that accepts one connection and reads only when told.
class SlowPeer {
 public:
  SlowPeer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0 from the zeroed struct, so the system picks a free one; getsockname then
    // reads the choice back into the same struct.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_, 1);
    socklen_t l = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &l);
    port_ = ntohs(a.sin_port);
  }
  // The reader thread uses fd_, so it is joined before the descriptor is closed. Destroying a
  // thread that is still joinable would end the program. fd_ stays -1 if readAll was not called.
  ~SlowPeer() {
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) ::close(fd_);
    ::close(listen_);
  }
  long port() const { return port_; }
  // Starts reading `total` bytes on a thread; their MD5 comes with the future.
  std::future<std::string> readAll(std::size_t total) {
    // accept blocks until a client is in the queue, so the socket under test must connect first.
    fd_ = ::accept(listen_, nullptr, nullptr);
    std::promise<std::string> done;
    auto result = done.get_future();
    // The promise can only be moved, so the thread takes it over, and the lambda is mutable
    // because set_value changes it. With a total of 0 the loop is skipped: such a call serves just
    // to accept the connection and fill fd_.
    reader_ = std::thread([this, total, done = std::move(done)]() mutable {
      md5::Context context;
      std::vector<std::uint8_t> buffer(65536);
      std::size_t got = 0;
      while (got < total) {
        const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
        // 0 means the sender closed and a negative value an error. Either way the future still
        // gets a digest, of the bytes so far, so a short transfer shows as a mismatch instead of a
        // hang.
        if (n <= 0) break;
        context.update(std::span(buffer.data(), std::size_t(n)));
        got += std::size_t(n);
      }
      done.set_value(md5::toHex(context.finish(), md5::HexCase::Lower));
    });
    return result;
  }
  // Valid only after readAll has accepted the connection; before that it is -1.
  int fd() const { return fd_; }

 private:
  int listen_ = -1, fd_ = -1;
  long port_ = 0;
  std::thread reader_;
};

TEST_F(SocketMasterTest, SendingSmallAndLargeAndQueued) {
  CSocketMaster s;
  Recorder r;
  r.attach(s);
  SlowPeer peer;
  s.Connect("127.0.0.1", peer.port());
  ASSERT_TRUE(pumpUntil([&] { return s.state() == sckConnected; }));

  // A send the system takes whole reports its progress and completion inside SendData, with no
  // pumping in between.
  s.SendData(std::string(100, 'a'));
  EXPECT_EQ(r.events, (std::vector<std::string>{"Connect", "SendProgress 100 0", "SendComplete"}));

  // 16 MiB while the peer does not read yet: the system takes part, the rest waits in the queue.
  const std::string big = testsite::fixtures::scaledBytes(16 << 20);
  // Clearing the list matters: the earlier SendComplete would otherwise satisfy the wait below at
  // once.
  r.events.clear();
  s.SendData(big);
  long received = 0, queued = 0;
  s.GetBuffersLenght(received, queued);
  // The rest of the test needs a queue, so it stops here if the system took all 16 MiB.
  ASSERT_GT(queued, 0);
  ASSERT_FALSE(r.events.empty());
  EXPECT_TRUE(r.events.back().starts_with("SendProgress ")) << r.events.back();
  // The second number of SendProgress is what is left, and it must agree with the queue length.
  EXPECT_TRUE(r.events.back().ends_with(" " + std::to_string(queued)));
  s.SendData("tail");  // only appended
  s.GetBuffersLenght(received, queued);
  const std::string tailEvents = r.events.back();

  // The total is 100 + 16777216 + 4 = 16777320 bytes, so the digest covers all three sends and
  // would show a lost, repeated or reordered piece.
  auto md5 = peer.readAll(100 + big.size() + 4);
  ASSERT_TRUE(pumpUntil([&] { return r.has("SendComplete"); }));
  EXPECT_EQ(r.events.back(), "SendComplete");
  // The event just before the last must be a SendProgress with nothing left; the text from its
  // last space on is " 0".
  EXPECT_EQ(r.events[r.events.size() - 2].substr(r.events[r.events.size() - 2].rfind(' ')), " 0");
  EXPECT_EQ(md5.get(), md5::toHex(md5::digest(std::string(100, 'a') + big + "tail"), md5::HexCase::Lower));
}

TEST_F(SocketMasterTest, ReceivingInChunksAndAtTheClose) {
  CSocketMaster s;
  Recorder r;
  r.attach(s);
  // The recorder leaves the bytes in the object, so the test decides when they are taken.
  r.take = false;
  SlowPeer peer;
  s.Connect("127.0.0.1", peer.port());
  ASSERT_TRUE(pumpUntil([&] { return s.state() == sckConnected; }));
  auto ignored = peer.readAll(0);

  // The old contents show that GetData empties the vector when nothing is waiting, and does so
  // without raising.
  std::vector<std::uint8_t> data{1, 2, 3};
  s.GetData(data);
  EXPECT_TRUE(data.empty());

  const long chunk = s.receiveChunkSize();
  ASSERT_GT(chunk, 0);
  // One GetData hands out at most one chunk, so 3 * chunk + 5 bytes need four calls: three full
  // chunks and a last one of 5.
  const std::string bytes = testsite::fixtures::scaledBytes(std::size_t(3 * chunk + 5));
  ASSERT_EQ(::send(peer.fd(), bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
  ASSERT_TRUE(pumpUntil([&] { return s.BytesReceived() == long(bytes.size()); }));
  // DataArrival gives the total waiting, not the size of the latest piece, so the last event names
  // every byte.
  EXPECT_EQ(r.events.back(), "DataArrival " + std::to_string(bytes.size()));
  s.GetData(data);
  ASSERT_EQ(data.size(), std::size_t(chunk));
  EXPECT_EQ(std::string(data.begin(), data.end()), bytes.substr(0, std::size_t(chunk)));
  std::vector<std::uint8_t> peek;
  // PeekData starts at the first byte not yet taken and consumes nothing: BytesReceived is still
  // the total less the one chunk read.
  s.PeekData(peek, std::nullopt, 10L);
  EXPECT_EQ(std::string(peek.begin(), peek.end()), bytes.substr(std::size_t(chunk), 10));
  EXPECT_EQ(s.BytesReceived(), long(bytes.size()) - chunk);

  // A reply and the close in one go: every byte is offered before CloseSck.
  r.take = true;
  r.data.clear();
  // These three calls take the remaining chunk, chunk and 5 bytes, so the reply below starts on an
  // empty buffer.
  s.GetData(data);
  s.GetData(data);
  s.GetData(data);
  EXPECT_EQ(s.BytesReceived(), 0);
  r.events.clear();
  const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  ::send(peer.fd(), reply.data(), reply.size(), 0);
  ::shutdown(peer.fd(), SHUT_WR);
  ASSERT_TRUE(pumpUntil([&] { return r.has("CloseSck"); }));
  EXPECT_EQ(r.data, reply);
  EXPECT_EQ(r.events.back(), "CloseSck");
  // The peer's close leaves the object in sckClosing, not sckClosed, and GetData is refused from
  // then on; the owner has to take the bytes in DataArrival.
  EXPECT_EQ(s.state(), sckClosing);
  const SocketError e = raised([&] { s.GetData(data); });
  EXPECT_EQ(e.number(), 40006);
}

// A close notification handed in while bytes still wait in the socket: they come first.
TEST_F(SocketMasterTest, AnInjectedCloseReadsWhatTheSocketHolds) {
  CSocketMaster s;
  Recorder r;
  r.attach(s);
  SlowPeer peer;
  s.Connect("127.0.0.1", peer.port());
  ASSERT_TRUE(pumpUntil([&] { return s.state() == sckConnected; }));
  // Called only to accept the connection and make fd() usable.
  auto ignored = peer.readAll(0);
  ::send(peer.fd(), "last words", 10, 0);
  // Over loopback the bytes wait in the socket once send returns; no notification is dispatched,
  // the close message arrives first.
  int pending = 0;
  ::ioctl(s.SocketHandle(), FIONREAD, &pending);
  ASSERT_EQ(pending, 10);
  // 32 in the low word is the close event and the zero high word means no error. The call runs
  // synchronously, so all events are there when it returns.
  s.WndProc(modSocketMaster::MessageWindow(), modSocketMaster::kSocketNotification, s.SocketHandle(), 32);
  EXPECT_EQ(r.events, (std::vector<std::string>{"Connect", "DataArrival 10", "CloseSck"}));
  EXPECT_EQ(r.data, "last words");
}

TEST_F(SocketMasterTest, HostileServersEndInErrors) {
  site_.setFault("/reset", *testsite::parseFault("reset"));
  CSocketMaster s;
  Recorder r;
  r.attach(s);
  // Set after attach, which would overwrite it. It replaces the recorder's own handler, so Connect
  // is missing from the events.
  s.onConnect = [&] { s.SendData("GET /reset HTTP/1.1\r\n\r\n"); };
  s.Connect("127.0.0.1", long(site_.port()));
  ASSERT_TRUE(pumpUntil([&] { return !r.errors.empty(); }));
  EXPECT_EQ(r.errors[0].number, 10054);
  EXPECT_EQ(r.errors[0].source, "CSocketMaster.PostSocket");
  EXPECT_EQ(s.state(), sckError);

  // An owner that never takes its bytes: past 16 MiB the connection is dropped.
  site_.putFile("/big", std::string(CSocketMaster::kMaxWaiting + (1 << 20), 'z'));
  CSocketMaster hoarder;
  Recorder h;
  h.attach(hoarder);
  h.take = false;
  hoarder.onConnect = [&] { hoarder.SendData("GET /big HTTP/1.1\r\n\r\n"); };
  hoarder.Connect("127.0.0.1", long(site_.port()));
  ASSERT_TRUE(pumpUntil([&] { return !h.errors.empty(); }));
  EXPECT_EQ(h.errors[0].number, 10055);
  EXPECT_EQ(hoarder.state(), sckError);
  // The drop releases the socket and the bytes collected so far, so the object does not go on
  // holding 16 MiB after the error.
  EXPECT_EQ(hoarder.SocketHandle(), -1);
  EXPECT_EQ(hoarder.BytesReceived(), 0);
}

TEST_F(SocketMasterTest, ClosingDuringALookUpSilencesIt) {
  std::promise<void> release;
  // The resolver is kept in a copyable function, and a plain future cannot be copied; a shared one
  // can.
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> asked = false;
  platform::net::HostLookups::setResolver([released, &asked](const std::string&, std::uint32_t& address) {
    asked = true;
    // Holds the look-up on its own thread until the test has closed the object. The answer is then
    // a success, so an object that still listened would go on to connect.
    released.wait();
    address = htonl(0x7F000001);
    return 0;
  });
  auto s = std::make_unique<CSocketMaster>();
  Recorder r;
  r.attach(*s);
  s->Connect("slow.talvinsk.test", long(site_.port()));
  EXPECT_EQ(s->state(), sckResolvingHost);
  // Makes sure the close falls in the middle of the look-up and not before it has begun.
  ASSERT_TRUE(pumpUntil([&] { return asked.load(); }));
  s->CloseSck();
  EXPECT_EQ(s->state(), sckClosed);
  release.set_value();
  // First the look-up has to finish, then the loop runs a little longer so that a late answer
  // would have been delivered before the check for no events.
  pumpUntil([] { return platform::net::HostLookups::pending() == 0; });
  pumpFor(50);
  EXPECT_TRUE(r.events.empty());
  // Pumping on after the object is destroyed would expose a message still addressed to it.
  s.reset();
  pumpFor(20);
}

TEST_F(SocketMasterTest, ListeningAcceptingAndHoldingIncomingBytes) {
  CSocketMaster listener;
  Recorder r;
  r.attach(listener);
  // Port 0 asks for any free port; LocalPort must then give the real one, which getsockname
  // confirms.
  listener.Bind(std::int64_t{0}, std::string("127.0.0.1"));
  EXPECT_EQ(listener.state(), sckOpen);
  sockaddr_in a{};
  socklen_t l = sizeof a;
  ::getsockname(listener.SocketHandle(), reinterpret_cast<sockaddr*>(&a), &l);
  EXPECT_EQ(listener.LocalPort(), ntohs(a.sin_port));
  EXPECT_EQ(listener.LocalIP(), "127.0.0.1");
  listener.Listen();
  EXPECT_EQ(listener.state(), sckListening);

  std::unique_ptr<CSocketMaster> taken;
  Recorder t;
  listener.onConnectionRequest = [&](long id) {
    r.note(listener, "ConnectionRequest");
    EXPECT_EQ(listener.RemoteHostIP(), "127.0.0.1");
    taken = std::make_unique<CSocketMaster>();
    // The recorder is attached before Accept so that it sees the arrival of the bytes already
    // held.
    t.attach(*taken);
    // Let the client's bytes reach the holder before the owner takes over.
    pumpUntil([&] { return modSocketMaster::IncomingObject(int(id))->BytesReceived() == 5; }, 5000);
    // The five bytes came in before this object had the connection, so Accept has to carry them
    // over and still announce them.
    taken->Accept(id);
  };
  CSocketMaster client;
  client.onConnect = [&] { client.SendData("hello"); };
  client.Connect("127.0.0.1", listener.LocalPort());
  ASSERT_TRUE(pumpUntil([&] { return taken && !t.data.empty(); }));
  EXPECT_EQ(t.data, "hello");
  EXPECT_EQ(taken->state(), sckConnected);
  EXPECT_EQ(listener.state(), sckListening);
  // The listener knows the peer's address only during the request; it goes back to listening with
  // none.
  EXPECT_EQ(listener.RemoteHostIP(), "");
  taken->SendData("back");
  Recorder c;
  // Attaching after the send misses nothing, because the client reads only when the loop runs.
  c.attach(client);
  ASSERT_TRUE(pumpUntil([&] { return c.data == "back"; }));

  // A connection nobody accepts is closed.
  listener.onConnectionRequest = nullptr;
  CSocketMaster refused;
  Recorder f;
  f.attach(refused);
  refused.Connect("127.0.0.1", listener.LocalPort());
  ASSERT_TRUE(pumpUntil([&] { return f.has("CloseSck") || !f.errors.empty(); }));
  EXPECT_TRUE(f.has("CloseSck"));
  // The system completes the handshake for a listening socket by itself, so the client sees
  // Connect first and learns of the refusal as a close.
  EXPECT_EQ(f.events.front(), "Connect");
}

// Owners close or release their object inside its own events; an owner that asks for the message
// box gets the error text with the routine as its caption.
TEST_F(SocketMasterTest, OwnersMayEndTheObjectInItsHandlers) {
  auto s = std::make_unique<CSocketMaster>();
  // The object is destroyed while it is raising its own event, so its code must not touch a member
  // once the handler returns.
  s->onConnect = [&] { s.reset(); };
  s->Connect("127.0.0.1", long(site_.port()));
  ASSERT_TRUE(pumpUntil([&] { return !s; }));

  // Large enough to come in several pieces; just one arrival may be counted, as the first handler
  // closes and destroys the object.
  site_.putFile("/x", std::string(300000, 'x'));
  auto t = std::make_unique<CSocketMaster>();
  int arrivals = 0;
  t->onConnect = [&] { t->SendData("GET /x HTTP/1.1\r\n\r\n"); };
  t->onDataArrival = [&](long) {
    ++arrivals;
    t->CloseSck();
    t.reset();
  };
  t->Connect("127.0.0.1", long(site_.port()));
  ASSERT_TRUE(pumpUntil([&] { return !t; }));
  pumpFor(20);
  EXPECT_EQ(arrivals, 1);

  std::vector<platform::sys::MessageBoxRequest> boxes;
  // The hook stands in for the real box, which would wait for a click, and keeps each request.
  platform::sys::setMessageBoxHook([&](const platform::sys::MessageBoxRequest& r) {
    boxes.push_back(r);
    return platform::sys::MsgResult::Ok;
  });
  CSocketMaster u;
  u.onError = [](int, std::string&, long, std::string&, std::string&, long, bool& cancel) { cancel = false; };
  u.Connect("127.0.0.1", long(testsite::Site::closedPort()));
  ASSERT_TRUE(pumpUntil([&] { return u.state() == sckError; }));
  // Taken out before ASSERT_EQ can leave the test, because the hook refers to the local list.
  platform::sys::setMessageBoxHook({});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Connection refused.");
  EXPECT_EQ(boxes[0].title, "CSocketMaster.PostSocket");
}

TEST_F(SocketMasterTest, UdpSendsOneDatagram) {
  const int receiver = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(receiver, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t l = sizeof a;
  ::getsockname(receiver, reinterpret_cast<sockaddr*>(&a), &l);

  CSocketMaster s;
  // The protocol is chosen before Bind, while the object has no socket. No Connect follows: each
  // send uses the remote host and port set here.
  s.setProtocol(sckUDPProtocol);
  s.setRemoteHost("127.0.0.1");
  s.setRemotePort(ntohs(a.sin_port));
  s.Bind(std::int64_t{0}, std::string("127.0.0.1"));
  s.SendData(std::string(3000, 'u'));
  s.SendData("second");
  char buffer[8192];
  // One recv gives one datagram, so 3000 and then 6 show that each SendData went out whole,
  // neither split nor joined with the next.
  EXPECT_EQ(::recv(receiver, buffer, sizeof buffer, 0), 3000);
  EXPECT_EQ(::recv(receiver, buffer, sizeof buffer, 0), 6);
  EXPECT_EQ(std::string(buffer, 6), "second");

  s.setRemoteHost("");
  const SocketError e = raised([&] { s.SendData("x"); });
  EXPECT_EQ(e.number(), 10047);
  // The failure reaches the caller as an exception from SendData, but its source names the inner
  // routine.
  EXPECT_EQ(e.source(), "CSocketMaster.SendBufferedDataUDP");
  ::close(receiver);
}

// A notification meant for a registration that is gone, or for a handle reused since, is dropped.
TEST_F(SocketMasterTest, StaleNotificationsAreIgnored) {
  CSocketMaster first;
  first.Connect("127.0.0.1", long(site_.port()));
  // Each registration has its own serial. The system may give a new socket the number of a closed
  // one, so the handle alone cannot tell them apart.
  const auto firstSerial = modSocketMaster::SerialOf(first.SocketHandle());
  CSocketMaster second;
  Recorder r;
  r.attach(second);
  second.Connect("127.0.0.1", long(site_.port()));
  const int handle = second.SocketHandle();
  const auto serial = modSocketMaster::SerialOf(handle);
  EXPECT_NE(serial, firstSerial);
  // The error goes in the high word and the event in the low one: 10061 << 16 | 16 is 0x274D0010,
  // a failed connect. The loop is not pumped in this test, so real notifications cannot interfere.
  const std::intptr_t refused = std::intptr_t(10061) << 16 | 16;
  // The handle is right but the serial is not: no error is raised and the connect stays under way.
  modSocketMaster::Dispatch(modSocketMaster::kSocketNotification, std::uintptr_t(handle), refused, serial + 1);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(second.state(), sckConnecting);
  second.CloseSck();
  modSocketMaster::Dispatch(modSocketMaster::kSocketNotification, std::uintptr_t(handle), refused, serial);
  EXPECT_TRUE(r.errors.empty());
  second.Connect();
  // The same message with the current serial does get through, which shows that the two before
  // were dropped for their serial or registration and not for their form.
  modSocketMaster::Dispatch(modSocketMaster::kSocketNotification, std::uintptr_t(second.SocketHandle()), refused,
                            modSocketMaster::SerialOf(second.SocketHandle()));
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].number, 10061);
}

}  // namespace
