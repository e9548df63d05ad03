#pragma once
// ComPtr<T>: one counted reference to a component object.

#include <utility>

#include "platform/com/com.h"

namespace platform::com {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference to `p`.
  ComPtr(T* p) : p_(p) { addRef(); }
  ComPtr(const ComPtr& other) : p_(other.p_) { addRef(); }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <class U>
    requires std::convertible_to<U*, T*>
  ComPtr(const ComPtr<U>& other) : p_(other.get()) {
    addRef();
  }
  ~ComPtr() { release(); }

  ComPtr& operator=(const ComPtr& other) {
    ComPtr(other).swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    ComPtr(std::move(other)).swap(*this);
    return *this;
  }
  ComPtr& operator=(T* p) {
    ComPtr(p).swap(*this);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) {
    reset();
    return *this;
  }

  // Adopts a reference the caller already owns.
  static ComPtr adopt(T* p) {
    ComPtr r;
    r.p_ = p;
    return r;
  }
  void attach(T* p) {
    release();
    p_ = p;
  }
  // Gives up the reference without releasing it.
  [[nodiscard]] T* detach() { return std::exchange(p_, nullptr); }
  void reset() {
    T* old = std::exchange(p_, nullptr);
    if (old) old->Release();
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // For out parameters: releases the current reference and hands out the slot.
  T** put() {
    reset();
    return &p_;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }

  // Copies the reference into an out parameter (the caller's own reference).
  HRESULT copyTo(T** out) const {
    if (!out) return E_POINTER;
    *out = p_;
    addRef();
    return S_OK;
  }

  // QueryInterface for another interface; null when the object does not serve it.
  template <ComInterface U>
  ComPtr<U> as() const {
    ComPtr<U> r;
    if (p_) p_->QueryInterface(U::iid, r.putVoid());
    return r;
  }
  template <ComInterface U>
  HRESULT queryInterface(ComPtr<U>& out) const {
    if (!p_) return E_POINTER;
    return p_->QueryInterface(U::iid, out.putVoid());
  }

  void swap(ComPtr& other) noexcept { std::swap(p_, other.p_); }

  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }
  friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.p_ == nullptr; }

 private:
  void addRef() const {
    if (p_) p_->AddRef();
  }
  void release() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }

  T* p_ = nullptr;
};

// Identity: two pointers name one object when their IUnknown pointers are equal.
bool sameObject(IUnknown* a, IUnknown* b);

}  // namespace platform::com
