/*
 * Holds one table each for registered sockets, host look-ups and connections waiting for an owner,
 * and delivers events by searching these tables when an event arrives. A socket watch or look-up
 * answer calls Dispatch, which finds the entry and calls its owner's WndProc; once an entry is
 * erased, later events for it go nowhere. Owners are plain pointers, so an object must forget or
 * move its entries before it ends. The start-up count is separate and leaves the socket table
 * alone.
 */
#include "main/informers/modSocketMaster.h"

#include <map>
#include <memory>

#include "main/informers/CSocketMaster.h"
#include "main/informers/socket_error.h"

namespace modSocketMaster {
namespace {

struct SocketEntry {
  informers::CSocketMaster* owner = nullptr;
  std::uint64_t serial = 0;
  std::unique_ptr<platform::net::SocketWatch> watch;
};

struct LookupEntry {
  informers::CSocketMaster* owner = nullptr;
  std::uint32_t address = 0;
};

// Everything here is touched on the user-interface thread only.
struct ModuleState {
  int users = 0;
  bool started = false;
  int startCount = 0;
  // 0 means no window. The two counters below only rise, so a window number or serial is not given
  // out twice.
  std::uintptr_t window = 0;
  std::uintptr_t nextWindow = 0;
  std::uint64_t nextSerial = 0;
  std::map<int, SocketEntry> sockets;
  std::map<std::uint32_t, LookupEntry> lookups;
  std::map<int, std::unique_ptr<informers::CSocketMaster>> incoming;
};

ModuleState& module() {
  static ModuleState* state = new ModuleState();  // objects may end during static destruction
  return *state;
}

}  // namespace

int InitiateProcesses() {
  ModuleState& m = module();
  ++m.users;
  if (m.started) return 0;
  // There is no library to start on this system; the flag and count keep the layer's life visible.
  m.started = true;
  ++m.startCount;
  return 0;
}

// Surplus calls stop at zero. When the last user leaves, the look-up entries go without being
// cancelled; an answer still under way finds no entry and is ignored. Sockets and waiting
// connections stay.
int FinalizeProcesses() {
  ModuleState& m = module();
  if (m.users > 0) --m.users;
  if (m.started && m.users == 0) {
    m.started = false;
    m.lookups.clear();
  }
  return 0;
}

bool RegisterSocket(int handle, informers::CSocketMaster* owner, bool notifications) {
  ModuleState& m = module();
  // Must precede the insertion below, which makes the table non-empty.
  if (m.sockets.empty()) m.window = ++m.nextWindow;
  SocketEntry& entry = m.sockets[handle];
  entry.owner = owner;
  // A new entry starts with serial 0. Registering a known handle again changes the owner but keeps
  // serial and watch, so its notifications stay valid.
  if (entry.serial == 0) entry.serial = ++m.nextSerial;
  if (notifications && !entry.watch) {
    const std::uint64_t serial = entry.serial;
    entry.watch = std::make_unique<platform::net::SocketWatch>(handle, [handle, serial](int event, int error) {
      // The callback holds numbers instead of the entry, which may be gone by then. Error 10061
      // with event 2 travels as 10061 * 65536 + 2 = 659357698.
      Dispatch(kSocketNotification, std::uintptr_t(handle), std::intptr_t(error) << 16 | event, serial);
    });
  }
  return true;
}

void ForgetSocket(int handle) {
  ModuleState& m = module();
  const auto it = m.sockets.find(handle);
  if (it == m.sockets.end()) return;
  // The watch may be the caller further up the stack; it is told to stop and deleted with the entry.
  m.sockets.erase(it);
  if (m.sockets.empty()) m.window = 0;
}

bool SocketIsKnown(int handle) { return module().sockets.count(handle) != 0; }

// Serial and watch are kept, so a notification already under way reaches the new owner.
void MoveSocketEntry(int handle, informers::CSocketMaster* owner) {
  ModuleState& m = module();
  const auto it = m.sockets.find(handle);
  if (it != m.sockets.end()) it->second.owner = owner;
}

std::uint64_t SerialOf(int handle) {
  ModuleState& m = module();
  const auto it = m.sockets.find(handle);
  return it == m.sockets.end() ? 0 : it->second.serial;
}

platform::net::SocketWatch* WatchOf(int handle) {
  ModuleState& m = module();
  const auto it = m.sockets.find(handle);
  return it == m.sockets.end() ? nullptr : it->second.watch.get();
}

// Counts on the answer arriving after start has returned, since the entry is stored only then. A
// finished look-up keeps its entry until ForgetLookup or the last FinalizeProcesses.
std::uint32_t StartHostLookup(const std::string& host, informers::CSocketMaster* owner) {
  const std::uint32_t task =
      platform::net::HostLookups::start(host, [](std::uint32_t task, int error, std::uint32_t address) {
        ModuleState& m = module();
        const auto it = m.lookups.find(task);
        if (it == m.lookups.end()) return;
        // Stored before the message goes out, because the owner reads it with LookupAddress while
        // handling that message.
        it->second.address = address;
        Dispatch(kLookupDone, task, std::intptr_t(error) << 16);
      });
  if (task != 0) module().lookups[task] = LookupEntry{owner, 0};
  return task;
}

void ForgetLookup(std::uint32_t task) {
  platform::net::HostLookups::cancel(task);
  module().lookups.erase(task);
}

std::uint32_t LookupAddress(std::uint32_t task) {
  ModuleState& m = module();
  const auto it = m.lookups.find(task);
  return it == m.lookups.end() ? 0 : it->second.address;
}

// The table owns the holder until ForgetIncoming; keeping the same handle again destroys the
// earlier holder.
void KeepIncomingConnection(int handle) {
  auto holder = std::make_unique<informers::CSocketMaster>();
  holder->Accept(handle);
  module().incoming[handle] = std::move(holder);
}

bool IncomingIsPending(int handle) { return module().incoming.count(handle) != 0; }

informers::CSocketMaster* IncomingObject(int handle) {
  ModuleState& m = module();
  const auto it = m.incoming.find(handle);
  return it == m.incoming.end() ? nullptr : it->second.get();
}

void ForgetIncoming(int handle) {
  ModuleState& m = module();
  const auto it = m.incoming.find(handle);
  if (it == m.incoming.end()) return;
  // Moved out before the erase, so the object's destructor runs at the end of the function, when
  // IncomingIsPending already answers no.
  std::unique_ptr<informers::CSocketMaster> holder = std::move(it->second);
  m.incoming.erase(it);
}

void Dispatch(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam, std::uint64_t serial) {
  ModuleState& m = module();
  informers::CSocketMaster* owner = nullptr;
  if (message == kSocketNotification) {
    const auto it = m.sockets.find(int(wParam));
    // If handle 7 is forgotten under serial 3 and registered again under 4, a late event carrying
    // 3 stops here. Serial 0 skips the comparison.
    if (it == m.sockets.end() || (serial != 0 && it->second.serial != serial)) return;
    owner = it->second.owner;
  } else if (message == kLookupDone) {
    const auto it = m.lookups.find(std::uint32_t(wParam));
    if (it == m.lookups.end()) return;
    owner = it->second.owner;
  }
  // Comes last because the handler may erase or add entries; nothing found above is used
  // afterwards. A message of another kind has no owner and ends here.
  if (owner) owner->WndProc(m.window, message, wParam, lParam);
}

std::string SocketErrorText(int code) {
  // The cases are Winsock numbers on every platform; a Linux errno such as 111 falls to the
  // default text.
  switch (code) {
    case 10004: return "Interrupted function call.";
    case 10013: return "Permission denied.";
    case 10014: return "Bad address.";
    case 10022: return "Invalid argument.";
    case 10024: return "Too many open files.";
    case 10035: return "Resource temporarily unavailable.";
    case 10036: return "Operation now in progress.";
    case 10037: return "Operation already in progress.";
    case 10038: return "Socket operation on nonsocket.";
    case 10039: return "Destination address required.";
    case 10040: return "Message too long.";
    case 10041: return "Protocol wrong type for socket.";
    case 10042: return "Bad protocol option.";
    case 10043: return "Protocol not supported.";
    case 10044: return "Socket type not supported.";
    case 10045: return "Operation not supported.";
    case 10046: return "Protocol family not supported.";
    case 10047: return "Address family not supported by protocol family.";
    case 10048: return "Address already in use.";
    case 10049: return "Cannot assign requested address.";
    case 10050: return "Network is down.";
    case 10051: return "Network is unreachable.";
    case 10052: return "Network dropped connection on reset.";
    case 10053: return "Software caused connection abort.";
    case 10054: return "Connection reset by peer.";
    case 10055: return "No buffer space available.";
    case 10056: return "Socket is already connected.";
    case 10057: return "Socket is not connected.";
    case 10058: return "Cannot send after socket shutdown.";
    case 10060: return "Connection timed out.";
    case 10061: return "Connection refused.";
    case 10065: return "No route to host.";
    case 10067: return "Too many processes.";
    case 10091: return "Network subsystem is unavailable.";
    case 10092: return "Winsock.dll version out of range.";
    case 10093: return "Successful WSAStartup not yet performed.";
    case 11001: return "Host not found.";
    case 11002: return "Nonauthoritative host not found.";
    case 11003: return "This is a nonrecoverable error.";
    case 11004: return "Valid name, no data record of requested type.";
    default: return "Unknown error.";
  }
}

int HighWordOf(std::uint32_t value) { return int(value >> 16); }
int LowWordOf(std::uint32_t value) { return int(value & 0xFFFF); }

std::int16_t PortToShort(std::int64_t port) {
  // Values from -32768 to -1 pass through unchanged, and anything lower overflows too. Port 40000
  // becomes 40000 - 65536 = -25536.
  if (port > 65535 || port < -32768) throw informers::SocketError(6, "modSocketMaster.PortToShort", "Overflow");
  return std::int16_t(std::uint16_t(port & 0xFFFF));
}

// The unsigned step stops sign extension: -25536 comes back as 40000.
int ShortToPort(std::int16_t value) { return int(std::uint16_t(value)); }

int UserCount() { return module().users; }
bool Started() { return module().started; }
int StartCount() { return module().startCount; }
std::uintptr_t MessageWindow() { return module().window; }

}  // namespace modSocketMaster
