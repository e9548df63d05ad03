#pragma once
// Connection points: how an object calls the event sinks of its clients.
//
// A source object serves IConnectionPointContainer and holds one ConnectionPoint per outgoing
// dispatch interface (DIID). A client connects a sink with Advise; the point asks the sink for the
// DIID only (a sink need not answer IDispatch) and keeps that pointer, counted, under a cookie.
// Cookies start at 1 and are never reused; one sink may be connected more than once.
//
// Firing calls every sink connected when the firing began, in connection order, with the source
// kept alive for the whole call: a sink may unadvise itself or others, or drop the client's last
// reference to the source, while an event is on its way.

#include <initializer_list>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"

struct IConnectionPointContainer;
struct IEnumConnections;
struct IEnumConnectionPoints;

struct IConnectionPoint : IUnknown {
  static constexpr IID iid = platform::com::guid("B196B286-BAB4-101A-B69C-00AA00341D07");
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
  virtual HRESULT EnumConnections(IEnumConnections** connections) = 0;  // not served: E_NOTIMPL
};

struct IConnectionPointContainer : IUnknown {
  static constexpr IID iid = platform::com::guid("B196B284-BAB4-101A-B69C-00AA00341D07");
  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) = 0;  // not served: E_NOTIMPL
  virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) = 0;
};

static_assert(platform::com::ComInterface<IConnectionPoint>);
static_assert(platform::com::ComInterface<IConnectionPointContainer>);

inline constexpr const IID& IID_IConnectionPoint = IConnectionPoint::iid;
inline constexpr const IID& IID_IConnectionPointContainer = IConnectionPointContainer::iid;

namespace platform::com {

// One outgoing interface of a source object; a member of that object. Its reference count is the
// source's: AddRef and Release go to the container.
class ConnectionPoint final : public IConnectionPoint {
 public:
  ConnectionPoint(IConnectionPointContainer* container, REFIID diid);
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;
  ~ConnectionPoint();

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override { return container_->AddRef(); }
  ULONG Release() override { return container_->Release(); }

  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;
  HRESULT EnumConnections(IEnumConnections** connections) override;

  // Calls Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, arguments last first, no
  // result, no exception information) on each sink; what the sinks return is ignored. `arguments`
  // are in declaration order and stay the caller's. Each sink gets a list of its own: one that
  // writes into its list does not change what the next one gets.
  void fire(DISPID id, std::span<const VARIANT> arguments);
  template <class... Args>
  void fire(DISPID id, const Args&... arguments) {
    if (list_->connections.empty()) return;  // nobody listens: not even the list is laid out
    if constexpr (sizeof...(Args) == 0) {
      invokeEach(id, nullptr, 0, nullptr, [](VARIANT*, const VARIANT*) {});
    } else {
      fireInReverse(id, std::index_sequence_for<Args...>(), arguments...);
    }
  }

  // Connections made and not yet broken.
  size_t connectionCount() const { return list_->connections.size(); }
  REFIID diid() const { return diid_; }
  // Drops every connection (a source that is going away).
  void disconnectAll();

 private:
  struct Connection {
    DWORD cookie;
    ComPtr<IDispatch> sink;  // the sink's DIID pointer, called as IDispatch
  };
  // The connections, shared: an event on its way holds the list it began with. Advise and
  // Unadvise change the list in place only while no event holds it, and otherwise give the point a
  // changed copy. So an event calls exactly the sinks connected when it began, each kept counted by
  // the list it holds, whatever the sinks connect, disconnect or release meanwhile.
  struct ConnectionList {
    unsigned holders = 1;  // the point, plus each event on its way with this list
    std::vector<Connection> connections;
  };
  static void release(ConnectionList* list) {
    if (--list->holders == 0) destroy(list);
  }
  // Deleting a list releases its sinks, whose Release may call back into the point: by then the list
  // is no longer the point's.
  [[gnu::noinline]] static void destroy(ConnectionList* list);
  // The point's list, made its own first if an event holds it.
  ConnectionList* writableList();

  // Lays the arguments out last first, as Invoke takes them, straight from the caller's variants,
  // and calls the sinks right here: the count is known, so each copy of the list is a few moves.
  template <size_t... I, class... Args>
  void fireInReverse(DISPID id, std::index_sequence<I...>, const Args&... arguments) {
    constexpr size_t count = sizeof...(Args);
    const std::tuple<const Args&...> list(arguments...);
    VARIANT reversed[count] = {static_cast<const VARIANT&>(std::get<count - 1 - I>(list))...};
    VARIANT copy[count];
    invokeEach(id, reversed, count, copy, [](VARIANT* to, const VARIANT* from) {
      for (size_t i = 0; i < count; ++i) to[i] = from[i];
    });
  }

  // The event's parameters, field by field. Sinks read the two counts back as one 8-byte word;
  // written as a brace list the compiler clears 16 bytes and then stores the count alone, and a
  // load spanning two stores cannot be forwarded from them: that stall was a third of each Invoke.
  // Written one by one, the two counts go out as one word.
  static DISPPARAMS eventParams(VARIANT* arguments, UINT count) {
    DISPPARAMS params;
    params.rgvarg = arguments;
    params.rgdispidNamedArgs = nullptr;
    params.cArgs = count;
    params.cNamedArgs = 0;
    return params;
  }

  // Calls each sink of the point's list. `reversed` is the event's own shallow copy of the
  // arguments, last first: the last sink is given it as it is (nobody reads it afterwards), every
  // other sink a fresh copy, made in `copy` (room for `count`) by copyList(copy, reversed).
  template <class CopyList>
  void invokeEach(DISPID id, VARIANT* reversed, size_t count, VARIANT* copy, CopyList copyList) {
    // Declared first, released last: the source (and this point inside it) outlives the event even
    // when a sink drops the client's last reference.
    const SourceHold source(container_);
    // The list as it is now; nobody changes it while this event holds it.
    const ListHold hold(list_);
    const Connection* const connections = hold.list->connections.data();
    const size_t sinkCount = hold.list->connections.size();
    if (sinkCount == 0) return;

    const UINT argumentCount = static_cast<UINT>(count);
    for (size_t s = 0; s + 1 < sinkCount; ++s) {
      copyList(copy, reversed);
      const DISPPARAMS params = eventParams(count > 0 ? copy : nullptr, argumentCount);
      connections[s].sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                  const_cast<DISPPARAMS*>(&params), nullptr, nullptr, nullptr);
    }
    DISPPARAMS params = eventParams(count > 0 ? reversed : nullptr, argumentCount);
    connections[sinkCount - 1].sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                                            nullptr, nullptr);
  }

  // The source counted for the whole event. Never null: it owns the point.
  class SourceHold {
   public:
    explicit SourceHold(IConnectionPointContainer* source) : source_(source) { source_->AddRef(); }
    ~SourceHold() { source_->Release(); }
    SourceHold(const SourceHold&) = delete;
    SourceHold& operator=(const SourceHold&) = delete;

   private:
    IConnectionPointContainer* source_;
  };
  struct ListHold {
    explicit ListHold(ConnectionList* held) : list(held) { ++list->holders; }
    ~ListHold() { release(list); }
    ListHold(const ListHold&) = delete;
    ListHold& operator=(const ListHold&) = delete;
    ConnectionList* const list;
  };

  IConnectionPointContainer* container_;  // not counted: it owns this point
  IID diid_;
  DWORD nextCookie_ = 1;
  ConnectionList* list_;  // never null
};

// FindConnectionPoint of a container holding `points`.
HRESULT findConnectionPoint(REFIID riid, IConnectionPoint** out, std::initializer_list<ConnectionPoint*> points);

}  // namespace platform::com
