// Small COM tools for the WebView2 glue, as mingw has no WRL: an owning
// interface pointer, completion and event handlers made from lambdas, and the
// engine's task-memory strings. UI thread only, like the engine's objects.
#pragma once

#include <WebView2.h>
#include <objbase.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/windows/utf16.hpp"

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
// The WebView2 handler interfaces all have one Invoke with two arguments;
// this gives any of them a std::function body.
template <typename Interface, typename A, typename B>
class Handler final : public Interface {
 public:
  using Body = std::function<HRESULT(A, B)>;

  static ComPtr<Interface> make(REFIID iid, Body body) {
    return ComPtr<Interface>::adopt(new Handler(iid, std::move(body)));
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      AddRef();
      *out = static_cast<Interface*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(A a, B b) override { return body_ ? body_(a, b) : S_OK; }

 private:
  Handler(REFIID iid, Body body) : iid_(iid), body_(std::move(body)) {}
  virtual ~Handler() = default;

  IID iid_;
  Body body_;
  std::atomic<ULONG> references_{1};
};

#pragma GCC diagnostic pop

// Frees an engine string (CoTaskMem) and converts it to UTF-8; nothing when
// the engine gave none or it is not valid UTF-16.
inline std::optional<std::string> takeEngineString(LPWSTR text) {
  if (text == nullptr) return std::nullopt;
  std::optional<std::string> out = utf8FromWide(text);
  CoTaskMemFree(text);
  return out;
}

// "0x80070002" and the system's text for a failed engine call.
std::string describeHresult(HRESULT hr);

}  // namespace zelvor::windows
