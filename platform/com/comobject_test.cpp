/*
 * Checks ComObject through a small class with two interfaces, whose calls and destruction are
 * recorded in a Probe. The tests call methods by raw table slot, follow the reference count and
 * module lock through an object's life, make objects through the class factory, and touch an
 * object from a foreign thread. The lock count is shared by the process, so it is compared with a
 * value read earlier in the same test.
 */
#include "platform/com/comobject.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/com/connection.h"
#include "platform/com/dispatch.h"
#include "platform/com/enumvariant.h"
#include "platform/com/errorinfo.h"

namespace {

using platform::com::ComInterface;
using platform::com::ComObject;
using platform::com::ComPtr;
using platform::com::InterfaceTable;
using platform::com::ModuleLockCount;
using platform::com::Via;

struct ITestA : IDispatch {
  static constexpr IID iid = platform::com::guid("6A0B6E1C-0D36-4C35-9F0E-5C1F3E0A0001");
  virtual HRESULT Ping(int32_t* out) = 0;
};
struct ITestB : IUnknown {
  static constexpr IID iid = platform::com::guid("6A0B6E1C-0D36-4C35-9F0E-5C1F3E0A0002");
  virtual HRESULT Pong() = 0;
};

// Every interface of the layer, and the test's own, bind by slot: none may carry a virtual destructor.
static_assert(ComInterface<IUnknown> && ComInterface<IClassFactory> && ComInterface<IDispatch> &&
              ComInterface<IErrorInfo> && ComInterface<ICreateErrorInfo> && ComInterface<ISupportErrorInfo> &&
              ComInterface<IEnumVARIANT> && ComInterface<IConnectionPoint> &&
              ComInterface<IConnectionPointContainer> && ComInterface<ITestA> && ComInterface<ITestB>);
static_assert(!std::has_virtual_destructor_v<IUnknown> && !std::has_virtual_destructor_v<IDispatch>);

// Lives in the test, not in the object, so it can still be read after the object has deleted
// itself. It must outlive the object, whose destructor writes to it.
struct Probe {
  int destroyed = 0;
  DISPID lastInvoke = 0;
};

// IUnknown is a base twice here, once through each interface, so a direct cast to it would be
// ambiguous. The table settles this by answering IUnknown through its first entry, ITestA.
class Testee : public ITestA, public ITestB {
 public:
  using Interfaces = InterfaceTable<ITestA, Via<IDispatch, ITestA>, ITestB>;
  explicit Testee(Probe* probe) : probe_(probe) {}
  // ComObject has set the count back to 1 before calling this, so the pair below moves it 1, 2, 1
  // and never reaches zero. From 0, the Release would start the destruction again.
  void finalRelease() {
    // Passing itself around while going away must not free it a second time.
    static_cast<ITestA*>(this)->AddRef();
    static_cast<ITestA*>(this)->Release();
  }
  ~Testee() { ++probe_->destroyed; }

  // The answers 7, 42 and 99 differ from one another, so a call landing in the wrong slot shows in
  // the result.
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 7;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) override {
    *ids = 42;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    probe_->lastInvoke = id;
    return S_OK;
  }
  HRESULT Ping(int32_t* out) override {
    *out = 99;
    return S_OK;
  }
  HRESULT Pong() override { return S_FALSE; }

 private:
  Probe* probe_;
};

// Follows the object's first word to its function table and takes entry n. The object pointer is
// then passed explicitly as the first argument, where the ABI expects this; Fn must match the real
// signature, as nothing checks the cast.
template <class Fn>
Fn slot(void* p, int n) {
  return reinterpret_cast<Fn>((*static_cast<void***>(p))[n]);
}

TEST(ComObject, FunctionTableHasUnknownThenDispatchSlots) {
  Probe probe;
  {
    // The temporary from create() keeps the object alive until a has taken its own reference, then
    // drops its own, leaving the count at 1.
    ComPtr<ITestA> a = ComObject<Testee>::create(&probe).get();
    void* raw = a.get();
    void* unknown = nullptr;
    EXPECT_EQ(slot<HRESULT (*)(void*, REFIID, void**)>(raw, 0)(raw, IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(slot<ULONG (*)(void*)>(raw, 1)(raw), 3u);  // ours, the QI's, this AddRef
    EXPECT_EQ(slot<ULONG (*)(void*)>(raw, 2)(raw), 2u);
    // Gives back the reference taken through slot 0, so that the end of the block is the last
    // Release.
    static_cast<IUnknown*>(unknown)->Release();
    UINT count = 0;
    // Slots 0 to 2 belong to IUnknown, 3 to 6 to IDispatch, and 7 is Ping, the first method ITestA
    // adds.
    EXPECT_EQ(slot<HRESULT (*)(void*, UINT*)>(raw, 3)(raw, &count), S_OK);
    EXPECT_EQ(count, 7u);
    EXPECT_EQ((slot<HRESULT (*)(void*, UINT, LCID, ITypeInfo**)>(raw, 4)(raw, 0, 0, nullptr)), E_NOTIMPL);
    DISPID id = 0;
    slot<HRESULT (*)(void*, REFIID, LPOLESTR*, UINT, LCID, DISPID*)>(raw, 5)(raw, IID_NULL, nullptr, 0, 0, &id);
    EXPECT_EQ(id, 42);
    slot<HRESULT (*)(void*, DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)>(raw, 6)(
        raw, 17, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(probe.lastInvoke, 17);
    int32_t pinged = 0;
    EXPECT_EQ(slot<HRESULT (*)(void*, int32_t*)>(raw, 7)(raw, &pinged), S_OK);
    EXPECT_EQ(pinged, 99);
  }
  EXPECT_EQ(probe.destroyed, 1);
}

TEST(ComObject, EveryInterfaceGivesOneIdentityAndCountsReturnToZero) {
  Probe probe;
  const ULONG locksBefore = ModuleLockCount();
  // Nothing owns the object yet: its count is 0 until the QueryInterface below takes the first
  // reference.
  ComObject<Testee>* object = ComObject<Testee>::createInstance(&probe);
  EXPECT_EQ(object->refCount(), 0u);
  EXPECT_EQ(ModuleLockCount(), locksBefore + 1);
  {
    ComPtr<ITestA> a;
    ASSERT_EQ(object->QueryInterface(ITestA::iid, a.putVoid()), S_OK);
    auto b = a.as<ITestB>();
    auto d = b.as<IDispatch>();
    ASSERT_TRUE(b && d);
    EXPECT_EQ(b->Pong(), S_FALSE);
    const auto ua = a.as<IUnknown>();
    EXPECT_EQ(ua.get(), b.as<IUnknown>().get());
    EXPECT_EQ(ua.get(), d.as<IUnknown>().get());
    EXPECT_EQ(ua.get(), object->identity());
    // These are a, b, d and ua; the temporaries from the identity comparisons have already
    // released theirs.
    EXPECT_EQ(object->refCount(), 4u);

    // Starts as a non-null value so that the check below proves a failed query clears it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(a->QueryInterface(IID_IEnumVARIANT, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(a->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(probe.destroyed, 0);
  }
  // The object deleted itself when the block's pointers went, so from here only the probe may be
  // read.
  EXPECT_EQ(probe.destroyed, 1);
  EXPECT_EQ(ModuleLockCount(), locksBefore);
}

// Needs a default constructor, since the factory creates its objects without arguments.
class Plain : public ITestB {
 public:
  using Interfaces = InterfaceTable<ITestB>;
  HRESULT Pong() override { return S_OK; }
};

TEST(ComObject, ClassFactoryMakesObjectsAndRefusesAggregation) {
  auto factory = platform::com::ClassFactory<Plain>::create();
  ComPtr<ITestB> made;
  EXPECT_EQ(factory->CreateInstance(nullptr, ITestB::iid, made.putVoid()), S_OK);
  ASSERT_TRUE(made);
  ComPtr<ITestB> aggregated;
  EXPECT_EQ(factory->CreateInstance(made.get(), ITestB::iid, aggregated.putVoid()), CLASS_E_NOAGGREGATION);
  EXPECT_FALSE(aggregated);
  ComPtr<IDispatch> wrong;
  // The object is created before the query fails; the factory's own temporary reference then frees
  // it.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, wrong.putVoid()), E_NOINTERFACE);

  // The factory and the object in made already hold counts, so only the difference is checked.
  const ULONG locks = ModuleLockCount();
  factory->LockServer(TRUE);
  EXPECT_EQ(ModuleLockCount(), locks + 1);
  factory->LockServer(FALSE);
  EXPECT_EQ(ModuleLockCount(), locks);
}

TEST(ComObjectDeathTest, AddRefFromAnotherThreadAborts) {
#ifdef NDEBUG
  GTEST_SKIP() << "the apartment check is compiled into debug builds only";
#else
  // This style runs the death test in a freshly started process, which suits code that uses
  // threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Probe probe;
  auto object = ComObject<Testee>::create(&probe);
  // The object took its owner tag on the creating thread, so AddRef on the new thread finds a
  // different tag and aborts. Only the child process dies.
  EXPECT_DEATH(std::thread([&] { object->AddRef(); }).join(), "thread other than its own: AddRef");
#endif
}

}  // namespace
