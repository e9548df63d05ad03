#include "platform/com/connection.h"

#include <algorithm>

namespace platform::com {

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (riid != IID_IUnknown && riid != IID_IConnectionPoint) return E_NOINTERFACE;
  *object = static_cast<IConnectionPoint*>(this);
  AddRef();
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = diid_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  *container = container_;
  container_->AddRef();
  return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!sink) return E_POINTER;
  ComPtr<IDispatch> events;
  if (FAILED(sink->QueryInterface(diid_, events.putVoid())) || !events) return CONNECT_E_CANNOTCONNECT;
  connections_.push_back({nextCookie_, std::move(events)});
  *cookie = nextCookie_++;
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
  const auto it = std::find_if(connections_.begin(), connections_.end(),
                               [cookie](const Connection& c) { return c.cookie == cookie; });
  if (it == connections_.end()) return CONNECT_E_NOCONNECTION;
  // An event on its way may still call this sink from its snapshot: kept until the event is over.
  if (firing_ > 0) {
    retired_.push_back(std::move(it->sink));
    connections_.erase(it);
    return S_OK;
  }
  // Released after the list is consistent again: the sink's Release may call back into us.
  ComPtr<IDispatch> sink = std::move(it->sink);
  connections_.erase(it);
  return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (connections) *connections = nullptr;
  return E_NOTIMPL;
}

void ConnectionPoint::disconnectAll() {
  std::vector<Connection> dropped;
  dropped.swap(connections_);
  if (firing_ > 0) {
    for (Connection& c : dropped) retired_.push_back(std::move(c.sink));
  }
}

void ConnectionPoint::releaseRetired() {
  // Swapped out first: a sink's Release may advise, unadvise or fire again.
  std::vector<ComPtr<IDispatch>> released;
  released.swap(retired_);
}

namespace {

// Most events go to one or two sinks with a handful of arguments: the snapshot and the argument
// lists stay on the stack up to these sizes, and only larger ones go to the heap.
constexpr size_t kInlineSinks = 8;
constexpr size_t kInlineArguments = 8;

// The source counted for the whole event. Never null: it owns the point.
class SourceHold {
 public:
  explicit SourceHold(IUnknown* source) : source_(source) { source_->AddRef(); }
  ~SourceHold() { source_->Release(); }
  SourceHold(const SourceHold&) = delete;
  SourceHold& operator=(const SourceHold&) = delete;

 private:
  IUnknown* source_;
};

// Copies an argument list. Short lists are written out one variant at a time: as a loop, the
// compiler turns the copy into a string-move instruction, whose start-up costs more than the whole
// list.
void copyArguments(VARIANT* to, const VARIANT* from, size_t count) {
  static_assert(kInlineArguments == 8, "one case per list length");
  switch (count) {
    case 8: to[7] = from[7]; [[fallthrough]];
    case 7: to[6] = from[6]; [[fallthrough]];
    case 6: to[5] = from[5]; [[fallthrough]];
    case 5: to[4] = from[4]; [[fallthrough]];
    case 4: to[3] = from[3]; [[fallthrough]];
    case 3: to[2] = from[2]; [[fallthrough]];
    case 2: to[1] = from[1]; [[fallthrough]];
    case 1: to[0] = from[0]; [[fallthrough]];
    case 0: return;
    default: std::copy_n(from, count, to);
  }
}

}  // namespace

void ConnectionPoint::fire(DISPID id, std::span<const VARIANT> arguments) {
  if (connections_.empty()) return;
  const size_t count = arguments.size();
  if (count > kInlineArguments) {
    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
    fireReversed(id, reversed.data(), count);
    return;
  }
  VARIANT reversed[kInlineArguments];
  std::reverse_copy(arguments.begin(), arguments.end(), reversed);
  fireReversed(id, reversed, count);
}

void ConnectionPoint::fireReversed(DISPID id, VARIANT* reversed, size_t count) {
  const size_t sinkCount = connections_.size();
  if (sinkCount == 0) return;
  if (sinkCount > kInlineSinks || count > kInlineArguments) {
    fireToMany(id, reversed, count);
    return;
  }
  IDispatch* sinks[kInlineSinks];
  VARIANT copy[kInlineArguments];
  invokeEach(id, reversed, count, sinks, copy);
}

void ConnectionPoint::fireToMany(DISPID id, VARIANT* reversed, size_t count) {
  std::vector<IDispatch*> sinks(connections_.size());
  std::vector<VARIANT> copy(count);
  invokeEach(id, reversed, count, sinks.data(), copy.data());
}

inline void ConnectionPoint::invokeEach(DISPID id, VARIANT* reversed, size_t count, IDispatch** sinks, VARIANT* copy) {
  // Declared first, released last: the source (and this point inside it) outlives the event even
  // when a sink drops the client's last reference.
  const SourceHold source(container_);
  // While it lives, no sink of the snapshot is released: one disconnected meanwhile is retired.
  const FiringScope firing(*this);

  const size_t sinkCount = connections_.size();
  for (size_t i = 0; i < sinkCount; ++i) sinks[i] = connections_[i].sink.get();

  VARIANT* const list = count > 0 ? reversed : nullptr;
  const UINT argumentCount = static_cast<UINT>(count);
  for (size_t s = 0; s < sinkCount; ++s) {
    DISPPARAMS params{list, nullptr, argumentCount, 0};
    if (s + 1 < sinkCount && count > 0) {
      copyArguments(copy, reversed, count);
      params.rgvarg = copy;
    }
    sinks[s]->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  }
}

HRESULT findConnectionPoint(REFIID riid, IConnectionPoint** out, std::initializer_list<ConnectionPoint*> points) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (ConnectionPoint* point : points) {
    if (point->diid() == riid) {
      *out = point;
      point->AddRef();
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

}  // namespace platform::com
