#include "platform/com/connection.h"

#include <algorithm>

namespace platform::com {

ConnectionPoint::ConnectionPoint(IConnectionPointContainer* container, REFIID diid)
    : container_(container), diid_(diid), list_(new ConnectionList) {}

ConnectionPoint::~ConnectionPoint() { release(list_); }

void ConnectionPoint::destroy(ConnectionList* list) { delete list; }

ConnectionPoint::ConnectionList* ConnectionPoint::writableList() {
  if (list_->holders == 1) return list_;
  auto* own = new ConnectionList{1, list_->connections};  // each sink counted once more
  release(list_);  // the events on their way keep it
  list_ = own;
  return list_;
}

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
  writableList()->connections.push_back({nextCookie_, std::move(events)});
  *cookie = nextCookie_++;
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
  const auto& current = list_->connections;
  const auto known =
      std::find_if(current.begin(), current.end(), [cookie](const Connection& c) { return c.cookie == cookie; });
  if (known == current.end()) return CONNECT_E_NOCONNECTION;
  const auto index = known - current.begin();
  std::vector<Connection>& connections = writableList()->connections;  // a copy while an event holds the list
  const auto it = connections.begin() + index;
  // Released after the list is consistent again: the sink's Release may call back into us. An event
  // on its way still holds its own count of the sink, in the list it holds.
  ComPtr<IDispatch> sink = std::move(it->sink);
  connections.erase(it);
  return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (connections) *connections = nullptr;
  return E_NOTIMPL;
}

void ConnectionPoint::disconnectAll() {
  if (list_->holders > 1) {
    ConnectionList* held = list_;
    list_ = new ConnectionList;
    release(held);
    return;
  }
  std::vector<Connection> dropped;
  dropped.swap(list_->connections);
}

namespace {

// Most events have a handful of arguments: fire(span) keeps their lists on the stack up to this
// length, and only longer ones go to the heap.
constexpr size_t kInlineArguments = 8;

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
  if (list_->connections.empty()) return;
  const size_t count = arguments.size();
  const auto copyList = [count](VARIANT* to, const VARIANT* from) { copyArguments(to, from, count); };
  if (count > kInlineArguments) {
    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend()), copy(count);
    invokeEach(id, reversed.data(), count, copy.data(), copyList);
    return;
  }
  VARIANT reversed[kInlineArguments], copy[kInlineArguments];
  std::reverse_copy(arguments.begin(), arguments.end(), reversed);
  invokeEach(id, reversed, count, copy, copyList);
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
