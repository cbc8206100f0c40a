// Small COM tools, as mingw has no WRL: an owning interface pointer, and the
// IUnknown part of an object of our own. Header only.
#pragma once

#include <objbase.h>
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <utility>

namespace zelvor::windows {

// Owns one reference to a COM object.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(const ComPtr& other) : p_(other.p_) {
    if (p_ != nullptr) p_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes a reference the caller already holds (an out-parameter's).
  static ComPtr adopt(T* raw) {
    ComPtr out;
    out.p_ = raw;
    return out;
  }
  // Adds a reference of its own (an argument the engine lends).
  static ComPtr borrow(T* raw) {
    if (raw != nullptr) raw->AddRef();
    return adopt(raw);
  }

  void reset() {
    if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
  }
  // For out-parameters: releases what it held first.
  T** put() {
    reset();
    return &p_;
  }
  [[nodiscard]] T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // Another interface of the same object, or null when it has none (an
  // older runtime, for the numbered interfaces).
  template <typename U>
  [[nodiscard]] ComPtr<U> as(REFIID iid) const {
    ComPtr<U> out;
    if (p_ != nullptr) p_->QueryInterface(iid, reinterpret_cast<void**>(out.put()));
    return out;
  }

 private:
  T* p_ = nullptr;
};

// COM objects delete themselves in Release, never through an interface
// pointer, so the interfaces' missing virtual destructors do not matter.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// IUnknown for an object of ours that implements `Interface` (one interface,
// named by `iid`, besides IUnknown). The reference count starts at one,
// owned by whoever made the object; the last Release deletes it.
template <typename Interface>
class ComObject : public Interface {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) final {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      AddRef();
      *out = static_cast<Interface*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() final { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() final {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  explicit ComObject(REFIID iid) : iid_(iid) {}
  virtual ~ComObject() = default;

 private:
  IID iid_;
  std::atomic<ULONG> references_{1};
};
#pragma GCC diagnostic pop

}  // namespace zelvor::windows
