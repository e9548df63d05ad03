#include "platform/com/connection.h"

#include <gtest/gtest.h>

#include "platform/com/comtest.h"

namespace {

using platform::com::ComObject;
using platform::com::ComPtr;
using platform::com::ConnectionPoint;
using platform::com::InterfaceTable;
using platform::com::Variant;
using platform::com::test::Recorder;

const IID DIID_TestEvents = platform::com::guid("5E1A0C3B-7D2F-4E8A-9B6C-1F0E2D3C4B5A");

class Source : public IConnectionPointContainer {
 public:
  using Interfaces = InterfaceTable<IConnectionPointContainer>;
  explicit Source(int* destroyed) : events(this, DIID_TestEvents), destroyed_(destroyed) {}
  ~Source() { ++*destroyed_; }

  HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** out) override {
    return platform::com::findConnectionPoint(riid, out, {&events});
  }

  ConnectionPoint events;

 private:
  int* destroyed_;
};

DWORD advise(IConnectionPointContainer* source, IUnknown* sink, HRESULT expected = S_OK) {
  ComPtr<IConnectionPoint> point;
  EXPECT_EQ(source->FindConnectionPoint(DIID_TestEvents, point.put()), S_OK);
  DWORD cookie = 0;
  EXPECT_EQ(point->Advise(sink, &cookie), expected);
  return cookie;
}

TEST(ConnectionPoint, SinkConnectedTwiceHearsEachEventTwiceInOrder) {
  int destroyed = 0;
  auto source = ComObject<Source>::create(&destroyed);
  auto sink = ComObject<Recorder>::create(DIID_TestEvents);
  EXPECT_EQ(advise(source.get(), static_cast<IDispatch*>(sink.get())), 1u);
  EXPECT_EQ(advise(source.get(), static_cast<IDispatch*>(sink.get())), 2u);

  source->events.fire(7, Variant(int32_t{1}), Variant(2.5), Variant(u"three"));
  source->events.fire(8);
  ASSERT_EQ(sink->calls.size(), 4u);
  const DISPID order[] = {7, 7, 8, 8};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(sink->calls[i].id, order[i]);
  const auto& first = sink->calls[0];
  ASSERT_EQ(first.arguments.size(), 3u);  // arrived last first, read back in declaration order
  EXPECT_EQ(first.arguments[0].lVal, 1);
  EXPECT_EQ(first.arguments[1].dblVal, 2.5);
  EXPECT_EQ(platform::com::bstrView(first.arguments[2].bstrVal), u"three");
  EXPECT_EQ(first.iid, IID_NULL);
  EXPECT_EQ(first.locale, LOCALE_USER_DEFAULT);
  EXPECT_EQ(first.flags, DISPATCH_METHOD);
  EXPECT_FALSE(first.gotResult);
  EXPECT_FALSE(first.gotException);
  EXPECT_EQ(first.namedCount, 0u);

  ComPtr<IConnectionPoint> point;
  source->FindConnectionPoint(DIID_TestEvents, point.put());
  EXPECT_EQ(point->Unadvise(1), S_OK);
  EXPECT_EQ(point->Unadvise(1), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point->Unadvise(0), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(advise(source.get(), static_cast<IDispatch*>(sink.get())), 3u);  // cookies are not reused
  IID iid{};
  point->GetConnectionInterface(&iid);
  EXPECT_EQ(iid, DIID_TestEvents);
  ComPtr<IConnectionPointContainer> container;
  point->GetConnectionPointContainer(container.put());
  EXPECT_EQ(container.get(), static_cast<IConnectionPointContainer*>(source.get()));
}

TEST(ConnectionPoint, SinkIsAskedForTheEventInterfaceOnly) {
  int destroyed = 0;
  auto source = ComObject<Source>::create(&destroyed);
  auto eventsOnly = ComObject<Recorder>::create(DIID_TestEvents, /*answerDispatch=*/false);
  auto dispatchOnly = ComObject<Recorder>::create();
  advise(source.get(), static_cast<IDispatch*>(eventsOnly.get()));
  advise(source.get(), static_cast<IDispatch*>(dispatchOnly.get()), CONNECT_E_CANNOTCONNECT);
  ComPtr<IConnectionPoint> point;
  EXPECT_EQ(source->FindConnectionPoint(IID_IDispatch, point.put()), CONNECT_E_NOCONNECTION);
  EXPECT_FALSE(point);

  source->events.fire(3, Variant(int32_t{5}));
  EXPECT_EQ(eventsOnly->calls.size(), 1u);
  EXPECT_TRUE(dispatchOnly->calls.empty());
}

TEST(ConnectionPoint, SinksMayDisconnectOrDropTheSourceWhileAnEventIsOnItsWay) {
  int destroyed = 0;
  auto a = ComObject<Recorder>::create(DIID_TestEvents);
  auto b = ComObject<Recorder>::create(DIID_TestEvents);
  auto c = ComObject<Recorder>::create(DIID_TestEvents);
  ComPtr<IConnectionPointContainer> client;
  ConnectionPoint* events = nullptr;
  {
    auto source = ComObject<Source>::create(&destroyed);
    client = static_cast<IConnectionPointContainer*>(source.get());
    events = &source->events;
  }
  const DWORD cookieA = advise(client.get(), static_cast<IDispatch*>(a.get()));
  const DWORD cookieB = advise(client.get(), static_cast<IDispatch*>(b.get()));
  advise(client.get(), static_cast<IDispatch*>(c.get()));

  // a unadvises itself and b; b, no longer connected, still hears this event; c drops the
  // client's last reference to the source.
  a->onInvoke = [&](DISPID) {
    EXPECT_EQ(events->Unadvise(cookieA), S_OK);
    EXPECT_EQ(events->Unadvise(cookieB), S_OK);
  };
  c->onInvoke = [&](DISPID) { client.reset(); };
  double proposed = 30;
  events->fire(9, Variant::byRef(&proposed));

  EXPECT_EQ(a->calls.size(), 1u);
  EXPECT_EQ(b->calls.size(), 1u);
  EXPECT_EQ(c->calls.size(), 1u);
  EXPECT_EQ(destroyed, 1);  // gone once the event was over, and its sinks with it
  EXPECT_EQ(a->refCount(), 1u);
  EXPECT_EQ(b->refCount(), 1u);
  EXPECT_EQ(c->refCount(), 1u);
}

TEST(ConnectionPoint, ByReferenceArgumentsCarryAnswersBack) {
  int destroyed = 0;
  auto source = ComObject<Source>::create(&destroyed);
  auto sink = ComObject<Recorder>::create(DIID_TestEvents);
  advise(source.get(), static_cast<IDispatch*>(sink.get()));
  sink->onInvoke = [&](DISPID) { *sink->calls.back().arguments[0].pdblVal = 45.0; };
  double scale = 30;
  source->events.fire(1, Variant::byRef(&scale));
  EXPECT_EQ(scale, 45.0);
}

}  // namespace
