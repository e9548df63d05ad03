#pragma once
// What all socket objects share: the counted start-up of the socket layer, the message window that
// receives every socket notification (message 2049) and host-name look-up result (message 2048)
// and routes it to the object it belongs to, the holding of incoming connections until an owner
// accepts them, and the texts of socket error codes.
//
// The "window" is our own dispatcher: it exists exactly while at least one socket is registered.
// Notifications come from the system's socket watches (platform/net) on the user-interface thread
// and reach the object's WndProc as (window, 2049, socket handle, error << 16 | event). Every
// registration carries a serial, so a notification meant for a handle that was forgotten or
// reused since (Linux reuses descriptors at once) is dropped.

#include <cstdint>
#include <string>

#include "platform/net/sockets.h"

namespace informers {
class CSocketMaster;
}

namespace modSocketMaster {

inline constexpr std::uint32_t kLookupDone = 2048;
inline constexpr std::uint32_t kSocketNotification = 2049;

// Counted start-up and clean-up; every socket object calls them once. 0 on success.
int InitiateProcesses();
int FinalizeProcesses();

// Routes the socket's notifications to `owner`; with `notifications` the socket is watched (and
// made non-blocking). Creates the message window when none exists.
bool RegisterSocket(int handle, informers::CSocketMaster* owner, bool notifications);
void ForgetSocket(int handle);
bool SocketIsKnown(int handle);
// Routes the socket's notifications to another object.
void MoveSocketEntry(int handle, informers::CSocketMaster* owner);
// The serial of the socket's registration (0 when it is not registered).
std::uint64_t SerialOf(int handle);
// The watch of a registered socket (nullptr when it is not watched).
platform::net::SocketWatch* WatchOf(int handle);

// Starts a look-up answered by message 2048 for `owner`; the task handle, or 0.
std::uint32_t StartHostLookup(const std::string& host, informers::CSocketMaster* owner);
// Cancels a look-up: its result never reaches anyone.
void ForgetLookup(std::uint32_t task);
// The address (network byte order) a finished look-up delivered; read in the 2048 handler.
std::uint32_t LookupAddress(std::uint32_t task);

// Incoming connections accepted by a listener and not yet taken by an owner.
void KeepIncomingConnection(int handle);
bool IncomingIsPending(int handle);
informers::CSocketMaster* IncomingObject(int handle);
void ForgetIncoming(int handle);

// The dispatcher's entry, as the system's notifications and the look-ups use it: finds the
// owner of `wParam` and calls its WndProc. Messages for unknown or outdated entries are ignored.
void Dispatch(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam, std::uint64_t serial = 0);

// Text of a socket error code; "Unknown error." for codes without one.
std::string SocketErrorText(int code);

int HighWordOf(std::uint32_t value);
int LowWordOf(std::uint32_t value);
// Ports 32768..65535 become -32768..-1 and back; a port above 65535 raises 6 "Overflow".
std::int16_t PortToShort(std::int64_t port);
int ShortToPort(std::int16_t value);

// What tests look at: the objects alive, whether the layer is started, how often it was started,
// and the message window (0 when there is none; a new window gets a new number).
int UserCount();
bool Started();
int StartCount();
std::uintptr_t MessageWindow();

}  // namespace modSocketMaster
