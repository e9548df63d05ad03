/*
 * Keeps the module lock count, tags threads, compares object identity and wraps malloc and free.
 */
#include "platform/com/com.h"

#include <cstdio>
#include <cstdlib>

#include "platform/com/comptr.h"

namespace platform::com {

namespace {
ULONG moduleLocks = 0;
// Each thread has its own copy, so the address serves as the tag and the value is not read.
thread_local char threadTag;
}  // namespace

void ModuleLock() { ++moduleLocks; }

void ModuleUnlock() {
  // An unmatched unlock stays at 0 instead of wrapping around.
  if (moduleLocks > 0) --moduleLocks;
}

ULONG ModuleLockCount() { return moduleLocks; }

const void* currentThreadTag() { return &threadTag; }

void checkApartment(const void* owner, const char* call) {
  if (owner == currentThreadTag()) return;
  std::fprintf(stderr, "component object called from a thread other than its own: %s\n", call);
  std::abort();
}

bool sameObject(IUnknown* a, IUnknown* b) {
  if (!a || !b) return a == b;
  ComPtr<IUnknown> ia;
  ComPtr<IUnknown> ib;
  a->QueryInterface(IID_IUnknown, ia.putVoid());
  b->QueryInterface(IID_IUnknown, ib.putVoid());
  // Two failed queries would compare equal as nulls, hence the test of ia.
  return ia && ia == ib;
}

}  // namespace platform::com

void* CoTaskMemAlloc(size_t bytes) { return std::malloc(bytes ? bytes : 1); }

void CoTaskMemFree(void* memory) { std::free(memory); }
