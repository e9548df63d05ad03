/*
 * Runs a ConnectionPoint inside a small source object and compares what its recording sinks logged
 * with what was fired. Sinks are attached through the advise helper, which takes a client's route
 * (FindConnectionPoint, then Advise), while events are fired straight on the source's public
 * point. Callbacks set in onInvoke change the connections in the middle of an event, and
 * destruction counters and reference counts show how long sinks and source live. The counters are
 * plain ints of the test body, declared before the objects that increment them so that they
 * outlive those objects.
 */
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
  // The point's constructor only stores this pointer and calls nothing on the source, which is
  // still under construction here.
  explicit Source(int* destroyed) : events(this, DIID_TestEvents), destroyed_(destroyed) {}
  ~Source() { ++*destroyed_; }

  HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** out) override {
    return platform::com::findConnectionPoint(riid, out, {&events});
  }

  ConnectionPoint events;

 private:
  // Not owned; it has to outlive the source, whose destructor writes through it.
  int* destroyed_;
};

// A recording sink that counts its destruction.
class MortalRecorder : public Recorder {
 public:
  explicit MortalRecorder(int* destroyed) : Recorder(DIID_TestEvents), destroyed_(destroyed) {}
  ~MortalRecorder() { ++*destroyed_; }

 private:
  int* destroyed_;
};

// The ids a sink heard, in order of arrival, so a whole event history can be compared in one line.
std::vector<DISPID> ids(const Recorder& sink) {
  std::vector<DISPID> out;
  for (const auto& call : sink.calls) out.push_back(call.id);
  return out;
}

// Returns the new cookie, or 0 when the sink is refused, because Advise zeroes the cookie before
// it can fail. The point counts on its source, so the local pointer gives its reference back on
// return and leaves the source's count as it was.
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
  // One event goes through both connections before the next begins, hence 7, 7, 8, 8 and not 7, 8,
  // 7, 8.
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
  // Only the first of the sink's two connections goes; the one under cookie 2 stays. A cookie
  // already given back is refused like one never issued.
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

// A sink is judged by the DIID alone: one that denies IDispatch is accepted, and one that answers
// only IDispatch is turned away.
TEST(ConnectionPoint, SinkIsAskedForTheEventInterfaceOnly) {
  int destroyed = 0;
  auto source = ComObject<Source>::create(&destroyed);
  auto eventsOnly = ComObject<Recorder>::create(DIID_TestEvents, /*answerDispatch=*/false);
  auto dispatchOnly = ComObject<Recorder>::create();
  advise(source.get(), static_cast<IDispatch*>(eventsOnly.get()));
  advise(source.get(), static_cast<IDispatch*>(dispatchOnly.get()), CONNECT_E_CANNOTCONNECT);
  ComPtr<IConnectionPoint> point;
  // The point is found by its own DIID, not by the IDispatch its sinks are called through; the
  // failed search leaves the pointer null.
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
    // The client takes its reference before the block ends, so from then on it is the only one
    // that keeps the source alive.
    client = static_cast<IConnectionPointContainer*>(source.get());
    // A plain pointer into the source, valid only while the source lives; it dangles once the
    // event below is over.
    events = &source->events;
  }
  const DWORD cookieA = advise(client.get(), static_cast<IDispatch*>(a.get()));
  const DWORD cookieB = advise(client.get(), static_cast<IDispatch*>(b.get()));
  advise(client.get(), static_cast<IDispatch*>(c.get()));

  // a unadvises itself and b; b, no longer connected, still hears this event; c drops the
  // client's last reference to the source.
  a->onInvoke = [&](DISPID) {
    // The running event holds the list, so this first Unadvise gives the point a changed copy. The
    // second finds that copy unshared and changes it in place; neither touches the list being
    // walked.
    EXPECT_EQ(events->Unadvise(cookieA), S_OK);
    EXPECT_EQ(events->Unadvise(cookieB), S_OK);
  };
  // The event holds a reference of its own to the source, so this reset does not destroy the point
  // whose fire is still running.
  c->onInvoke = [&](DISPID) { client.reset(); };
  double proposed = 30;
  events->fire(9, Variant::byRef(&proposed));

  EXPECT_EQ(a->calls.size(), 1u);
  EXPECT_EQ(b->calls.size(), 1u);
  EXPECT_EQ(c->calls.size(), 1u);
  EXPECT_EQ(destroyed, 1);  // gone once the event was over, and its sinks with it
  // Each sink is back to the test's own reference: the event's list and the point's list have both
  // let go.
  EXPECT_EQ(a->refCount(), 1u);
  EXPECT_EQ(b->refCount(), 1u);
  EXPECT_EQ(c->refCount(), 1u);
}

TEST(ConnectionPoint, ByReferenceArgumentsCarryAnswersBack) {
  int destroyed = 0;
  auto source = ComObject<Source>::create(&destroyed);
  auto sink = ComObject<Recorder>::create(DIID_TestEvents);
  advise(source.get(), static_cast<IDispatch*>(sink.get()));
  // The call is recorded before onInvoke runs, so calls.back() is the current one. Its copied
  // argument still points at scale, which is how the answer gets back to the firing code.
  sink->onInvoke = [&](DISPID) { *sink->calls.back().arguments[0].pdblVal = 45.0; };
  double scale = 30;
  source->events.fire(1, Variant::byRef(&scale));
  EXPECT_EQ(scale, 45.0);
}

// b is held by its connection alone. During event 9, a unadvises b, connects d and fires event 10:
// the inner event, begun after b left and d came, passes b by and reaches d; the outer one still
// reaches b, which lives until the outer event is over, and not d.
TEST(ConnectionPoint, ASinkDisconnectedDuringAnEventLivesUntilTheOutermostEventIsOver) {
  int sourceDestroyed = 0, bDestroyed = 0;
  auto source = ComObject<Source>::create(&sourceDestroyed);
  auto a = ComObject<Recorder>::create(DIID_TestEvents);
  auto c = ComObject<Recorder>::create(DIID_TestEvents);
  advise(source.get(), static_cast<IDispatch*>(a.get()));
  std::vector<DISPID> bHeard;
  DWORD cookieB = 0;
  {
    auto b = ComObject<MortalRecorder>::create(&bDestroyed);
    b->onInvoke = [&](DISPID id) { bHeard.push_back(id); };
    // After this block the connection holds the last reference to b, so bDestroyed tells when the
    // lists let go of it.
    cookieB = advise(source.get(), static_cast<IDispatch*>(b.get()));
  }
  advise(source.get(), static_cast<IDispatch*>(c.get()));
  auto d = ComObject<Recorder>::create(DIID_TestEvents);

  a->onInvoke = [&](DISPID id) {
    // The inner event reaches a as well; without this check a would fire event 10 again from
    // within itself, without end.
    if (id != 9) return;
    EXPECT_EQ(source->events.Unadvise(cookieB), S_OK);
    advise(source.get(), static_cast<IDispatch*>(d.get()));
    // a, c and the new d; b has left the point's list although the outer event has yet to call it.
    EXPECT_EQ(source->events.connectionCount(), 3u);
    source->events.fire(10);
    // The inner event is over, but the outer one still holds the list with b in it.
    EXPECT_EQ(bDestroyed, 0);
  };
  source->events.fire(9, Variant(int32_t{4}));

  EXPECT_EQ(bHeard, std::vector<DISPID>{9});
  EXPECT_EQ(bDestroyed, 1);
  EXPECT_EQ(ids(*a), (std::vector<DISPID>{9, 10}));
  // The inner event runs to its end inside a's callback, so c hears 10 before the outer event gets
  // to it with 9.
  EXPECT_EQ(ids(*c), (std::vector<DISPID>{10, 9}));
  EXPECT_EQ(ids(*d), std::vector<DISPID>{10});
  EXPECT_EQ(a->refCount(), 2u);  // the client's and its connection's
  EXPECT_EQ(c->refCount(), 2u);
}

// A source going away drops all its connections, here during an event: the sinks of the event's
// snapshot are still called, and released once it is over.
TEST(ConnectionPoint, DisconnectingAllDuringAnEventKeepsTheSnapshotsSinks) {
  int sourceDestroyed = 0, lastDestroyed = 0;
  auto source = ComObject<Source>::create(&sourceDestroyed);
  auto first = ComObject<Recorder>::create(DIID_TestEvents);
  advise(source.get(), static_cast<IDispatch*>(first.get()));
  int lastHeard = 0;
  {
    auto last = ComObject<MortalRecorder>::create(&lastDestroyed);
    last->onInvoke = [&](DISPID) { ++lastHeard; };
    advise(source.get(), static_cast<IDispatch*>(last.get()));
  }
  // With an event on its way, disconnectAll gives the point a new empty list and leaves the old
  // one to the event, which goes on to the second sink.
  first->onInvoke = [&](DISPID) { source->events.disconnectAll(); };
  source->events.fire(5);
  EXPECT_EQ(lastHeard, 1);
  EXPECT_EQ(lastDestroyed, 1);
  EXPECT_EQ(source->events.connectionCount(), 0u);
  // Only the test's own reference is left.
  EXPECT_EQ(first->refCount(), 1u);
}

// More sinks and arguments than an event usually has; every sink empties the list it was given, yet
// each one receives the whole list, from either form of fire.
TEST(ConnectionPoint, EverySinkGetsTheWholeListWhateverTheOthersDidToTheirs) {
  int destroyed = 0;
  auto source = ComObject<Source>::create(&destroyed);
  constexpr int kSinks = 11;
  // Ten arguments exceed the eight that fire(span) keeps on the stack, so event 1 takes the heap
  // path; event 2 passes the same ten through the template.
  constexpr int32_t kArguments = 10;
  std::vector<ComPtr<ComObject<Recorder>>> sinks;
  for (int i = 0; i < kSinks; ++i) {
    sinks.push_back(ComObject<Recorder>::create(DIID_TestEvents));
    // The last sink gets the event's own list and the others a copy refilled before each call.
    // Were it not refilled, the second sink would see only the empty entries left by the first.
    sinks.back()->scribble = true;
    advise(source.get(), static_cast<IDispatch*>(sinks.back().get()));
  }
  VARIANT list[kArguments];
  for (int32_t i = 0; i < kArguments; ++i) list[i] = Variant(i * 10);  // plain numbers: nothing to free
  source->events.fire(1, std::span<const VARIANT>(list));
  source->events.fire(2, list[0], list[1], list[2], list[3], list[4], list[5], list[6], list[7], list[8], list[9]);
  source->events.fire(3, list[0], list[1]);

  for (const auto& sink : sinks) {
    ASSERT_EQ(ids(*sink), (std::vector<DISPID>{1, 2, 3}));
    for (const auto& call : sink->calls) {
      const size_t expected = call.id == 3 ? 2 : kArguments;
      ASSERT_EQ(call.arguments.size(), expected);
      for (size_t i = 0; i < expected; ++i) {
        EXPECT_EQ(call.arguments[i].vt, VT_I4);
        // Both type and value are checked: a scribbled entry would show up as VT_EMPTY.
        EXPECT_EQ(call.arguments[i].lVal, static_cast<int32_t>(i * 10));
      }
    }
  }
  EXPECT_EQ(list[9].lVal, 90);  // the caller's own list is untouched
}

}  // namespace
