#include "platform/com/connection.h"

#include <algorithm>
#include <memory>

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

template <class T, size_t N>
class Scratch {
 public:
  explicit Scratch(size_t size) {
    if (size > N) {
      heap_ = std::make_unique_for_overwrite<T[]>(size);
      data_ = heap_.get();
    }
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  T* data() { return data_; }
  T& operator[](size_t i) { return data_[i]; }

 private:
  T inline_[N];
  std::unique_ptr<T[]> heap_;
  T* data_ = inline_;
};

}  // namespace

void ConnectionPoint::fire(DISPID id, std::span<const VARIANT> arguments) {
  if (connections_.empty()) return;
  const size_t count = arguments.size();
  Scratch<VARIANT, kInlineArguments> reversed(count);
  for (size_t i = 0; i < count; ++i) reversed[i] = arguments[count - 1 - i];
  fireReversed(id, reversed.data(), count);
}

void ConnectionPoint::fireReversed(DISPID id, VARIANT* reversed, size_t count) {
  if (connections_.empty()) return;
  // Declared first, released last: the source (and this point inside it) outlives the event even
  // when a sink drops the client's last reference.
  const ComPtr<IConnectionPointContainer> source(container_);
  // While it lives, no sink of the snapshot is released: one disconnected meanwhile is retired.
  const FiringScope firing(*this);

  const size_t sinkCount = connections_.size();
  Scratch<IDispatch*, kInlineSinks> sinks(sinkCount);
  for (size_t i = 0; i < sinkCount; ++i) sinks[i] = connections_[i].sink.get();

  Scratch<VARIANT, kInlineArguments> copy(sinkCount > 1 ? count : 0);
  const UINT argumentCount = static_cast<UINT>(count);
  for (size_t s = 0; s < sinkCount; ++s) {
    VARIANT* list = count > 0 ? reversed : nullptr;
    if (s + 1 < sinkCount && count > 0) {
      std::copy_n(reversed, count, copy.data());
      list = copy.data();
    }
    DISPPARAMS params{list, nullptr, argumentCount, 0};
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
