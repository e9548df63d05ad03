#pragma once
// What the socket tests share: an event loop, a resolver that knows the test host, and a recorder
// of a socket object's events.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "main/informers/CSocketMaster.h"
#include "main/informers/event_loop_for_tests.h"
#include "platform/net/sockets.h"

namespace informers::testing {

inline void ensureApp() {
  static int argc = 1;
  static char name[] = "socket_test";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}


inline constexpr const char* kTestHost = "site.talvinsk.test";

// "site.talvinsk.test" is 127.0.0.1; every other name is unknown.
inline void useTestResolver() {
  platform::net::HostLookups::setResolver([](const std::string& host, std::uint32_t& address) {
    if (host != kTestHost) return 11001;
    address = htonl(0x7F000001);
    return 0;
  });
}

struct Recorder {
  struct Error {
    int number;
    std::string description, source;
    bool cancelDisplay;
  };
  std::vector<std::string> events;  // "Connect", "DataArrival 5", "CloseSck", …
  std::vector<int> states;          // the state at each event
  std::vector<Error> errors;
  std::string data;                 // taken in DataArrival when `take` is set
  bool take = true;

  void attach(CSocketMaster& s) {
    s.onConnect = [this, &s] { note(s, "Connect"); };
    s.onCloseSck = [this, &s] { note(s, "CloseSck"); };
    s.onSendComplete = [this, &s] { note(s, "SendComplete"); };
    s.onSendProgress = [this, &s](long sent, long left) {
      note(s, "SendProgress " + std::to_string(sent) + " " + std::to_string(left));
    };
    s.onConnectionRequest = [this, &s](long id) { note(s, "ConnectionRequest " + std::to_string(id)); };
    s.onDataArrival = [this, &s](long total) {
      note(s, "DataArrival " + std::to_string(total));
      if (!take) return;
      std::vector<std::uint8_t> bytes;
      s.GetData(bytes);
      data.append(bytes.begin(), bytes.end());
    };
    s.onError = [this, &s](int number, std::string& description, long, std::string& source, std::string&, long,
                           bool& cancel) {
      note(s, "Error " + std::to_string(number));
      errors.push_back({number, description, source, cancel});
    };
  }

  void note(const CSocketMaster& s, std::string event) {
    events.push_back(std::move(event));
    states.push_back(s.state());
  }

  bool has(std::string_view event) const {
    for (const auto& e : events)
      if (e == event) return true;
    return false;
  }
};

}  // namespace informers::testing
