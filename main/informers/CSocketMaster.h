#pragma once
// The program's event-driven socket object: one TCP (or UDP) socket that never blocks waiting for
// the network and tells its owner what happened through events. Owners set the remote host and
// port, call Connect, send their request in onConnect and collect the reply in onDataArrival.
//
// States: 0 closed, 1 open (UDP bound), 2 listening, 4 resolving the host, 5 host resolved,
// 6 connecting, 7 connected, 8 closing, 9 error. Misuse raises informers::SocketError;
// failures met while a notification is handled arrive as onError. An owner may call any member,
// CloseSck included, from inside a handler, and may destroy the object there.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "main/informers/socket_error.h"

namespace platform::net {
class SocketWatch;
}

namespace informers {

enum SocketState {
  sckClosed = 0,
  sckOpen = 1,
  sckListening = 2,
  sckConnectionPending = 3,
  sckResolvingHost = 4,
  sckHostResolved = 5,
  sckConnecting = 6,
  sckConnected = 7,
  sckClosing = 8,
  sckError = 9,
};

enum SocketProtocol { sckTCPProtocol = 0, sckUDPProtocol = 1 };

// A port given as a number or as numeric text.
using PortValue = std::variant<std::int64_t, std::string>;

class CSocketMaster {
 public:
  // The most bytes kept waiting for the owner; beyond it the connection is dropped (10055).
  static constexpr std::size_t kMaxWaiting = 16 * 1024 * 1024;

  CSocketMaster();
  ~CSocketMaster();
  CSocketMaster(const CSocketMaster&) = delete;
  CSocketMaster& operator=(const CSocketMaster&) = delete;

  // Properties.
  long RemotePort() const { return remotePort_; }
  void setRemotePort(long port);
  const std::string& RemoteHost() const { return remoteHost_; }
  void setRemoteHost(const std::string& host);
  const std::string& RemoteHostIP() const { return remoteHostIP_; }
  long LocalPort() const { return boundPort_ != 0 ? boundPort_ : localPort_; }
  void setLocalPort(long port);
  int state() const { return state_; }
  std::string LocalHostName() const;
  std::string LocalIP() const;
  long BytesReceived() const;
  int SocketHandle() const { return handle_; }
  std::string Tag;
  int Protocol() const { return protocol_; }
  void setProtocol(int protocol);

  // Methods.
  std::intptr_t WndProc(std::uintptr_t hwnd, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
  void CloseSck();
  void Connect(std::optional<std::string> remoteHost = std::nullopt, std::optional<PortValue> remotePort = std::nullopt);
  void Bind(std::optional<PortValue> localPort = std::nullopt, std::optional<std::string> localIP = std::nullopt);
  void SendData(const std::vector<std::uint8_t>& data);
  void SendData(std::string_view data);
  void GetBuffersLenght(long& received, long& queued) const;
  // Hands out at most the receive chunk size (and at most maxLen when given).
  void GetData(std::vector<std::uint8_t>& data, std::optional<int> varType = std::nullopt,
               std::optional<long> maxLen = std::nullopt);
  // As GetData, but the bytes stay in the receive buffer.
  void PeekData(std::vector<std::uint8_t>& data, std::optional<int> varType = std::nullopt,
                std::optional<long> maxLen = std::nullopt);
  void Listen();
  void Accept(long requestID);

  // Events, raised synchronously.
  std::function<void()> onCloseSck;
  std::function<void()> onConnect;
  std::function<void(long requestID)> onConnectionRequest;
  std::function<void(long bytesTotal)> onDataArrival;
  std::function<void(int number, std::string& description, long sCode, std::string& source,
                     std::string& helpFile, long helpContext, bool& cancelDisplay)>
      onError;
  std::function<void()> onSendComplete;
  std::function<void(long bytesSent, long bytesRemaining)> onSendProgress;

  // The chunk sizes read from the socket (0 without one).
  long receiveChunkSize() const { return recvChunk_; }
  long sendChunkSize() const { return sendChunk_; }
  bool isIncomingHolder() const { return incomingHolder_; }

 private:

  bool SocketExists();
  void ProcessOptions();
  void ResolveIfHostname();
  void OnLookupDone(std::uint32_t task, int errorCode);
  void ConnectToIP(std::uint32_t address, int errorCode);
  void BindInternal(std::optional<PortValue> port, std::optional<std::string> address);
  void PostSocket(int event, int errorCode);
  void FlushSendQueue();
  void SendBufferedData();
  void SendBufferedDataUDP();
  long RecvDataToBuffer();
  void TakeReceived(std::vector<std::uint8_t>& data, std::optional<long> maxLen, bool leaveInPlace);
  void DestroySocket();
  void CancelLookups();
  void ReadPeerInfo(int handle);
  void DrainOnClose();
  void DropOversizedReceive();

  // Raises onError after setting state 9; false when the handler destroyed the object.
  bool RaiseError(int number, const std::string& source, bool cancelDisplay = true);
  [[noreturn]] void Throw(int number, const std::string& source, const std::string& description = {});
  [[noreturn]] void ThrowSocketError(int code, const std::string& source);

  int handle_ = -1;
  int state_ = sckClosed;
  int protocol_ = sckTCPProtocol;
  std::string remoteHost_;
  long remotePort_ = 0;
  std::string remoteHostIP_;
  long localPort_ = 0;
  long boundPort_ = 0;
  std::string localIP_;
  long sendChunk_ = 0;
  long recvChunk_ = 0;
  std::string sendQueue_;
  std::size_t sendOffset_ = 0;  // bytes at the front of sendQueue_ already taken by the system
  long sentThisRun_ = 0;
  std::string received_;
  std::size_t receivedOffset_ = 0;  // bytes at the front of received_ already taken by the owner
  bool incomingHolder_ = false;
  std::vector<std::uint32_t> lookups_;
  std::unique_ptr<char[]> lookupBuffer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace informers
