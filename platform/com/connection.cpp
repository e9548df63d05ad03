#include "platform/com/connection.h"

#include <algorithm>
#include <array>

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
}

void ConnectionPoint::fire(DISPID id, std::span<const VARIANT> arguments) {
  if (connections_.empty()) return;
  // Declared first, released last: the source (and this point inside it) outlives the loop even
  // when a sink drops the last client reference.
  const ComPtr<IConnectionPointContainer> source(container_);

  // Most events go to one or two sinks with a handful of arguments: keep those off the heap.
  constexpr size_t kInline = 8;
  const size_t sinkCount = connections_.size();
  std::array<IDispatch*, kInline> inlineSinks;
  std::vector<IDispatch*> heapSinks;
  IDispatch** sinks = inlineSinks.data();
  if (sinkCount > kInline) {
    heapSinks.resize(sinkCount);
    sinks = heapSinks.data();
  }
  // Each sink of the snapshot is held until the event is over, connected or not by then.
  for (size_t i = 0; i < sinkCount; ++i) {
    sinks[i] = connections_[i].sink.get();
    sinks[i]->AddRef();
  }

  const size_t argumentCount = arguments.size();
  std::array<VARIANT, kInline> inlineArguments;
  std::vector<VARIANT> heapArguments;
  VARIANT* reversed = inlineArguments.data();
  if (argumentCount > kInline) {
    heapArguments.resize(argumentCount);
    reversed = heapArguments.data();
  }

  for (size_t s = 0; s < sinkCount; ++s) {
    // Laid out afresh for each sink, so that one sink scribbling on its list does not reach the next.
    for (size_t i = 0; i < argumentCount; ++i) reversed[i] = arguments[argumentCount - 1 - i];
    DISPPARAMS params{argumentCount ? reversed : nullptr, nullptr, static_cast<UINT>(argumentCount), 0};
    sinks[s]->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  }
  for (size_t s = 0; s < sinkCount; ++s) sinks[s]->Release();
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
