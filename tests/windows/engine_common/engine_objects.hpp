// The COM machinery both test engines (the recording stand-in and the
// forwarding engine) build their WebView2 objects from: objects written
// against the SDK's C view of the interfaces (CINTERFACE), where each vtable
// is a struct of named slots. An engine fills the slots it implements; every
// other slot gets a stub that notes its slot number and answers E_NOTIMPL, so
// a call the engine does not expect shows up instead of crashing.
//
// Everything here runs on the UI thread that made the engine's objects.
#pragma once

#define CINTERFACE
#define COBJMACROS
#include <WebView2.h>
#include <objbase.h>
#include <windows.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine_strings.hpp"

namespace zelvor::engine {

// Defined by each engine: where a call it does not expect, and every event
// registration, is reported (the stand-in records it for its tests).
void note(std::string call);

// --- strings -------------------------------------------------------------------

// A copy the caller frees with CoTaskMemFree, as the engine's getters give.
LPWSTR coTaskString(const std::wstring& text);
// Such a copy through an out-parameter, as a getter answers.
HRESULT giveString(const std::wstring& text, LPWSTR* out);
// Everything a stream holds from its current position on.
std::string readStream(IStream* stream);

// --- completions, delivered later through the UI thread's message queue ---------

// Like a real engine, a completion handler is called back later, from the
// message loop of the thread that made the call, never inside the call itself.
void completeLater(std::function<void()> completion);

// --- objects -------------------------------------------------------------------

// Every engine object starts with its vtable pointer, then this.
struct ObjectBase {
  const char* name;
  const std::vector<const IID*>* interfaces;
  LONG references;
  void (*destroy)(void* self);
};

template <typename Vtbl>
struct Object {
  Vtbl* lpVtbl;
  ObjectBase base;
};

inline ObjectBase& baseOf(void* self) { return static_cast<Object<void>*>(self)->base; }

HRESULT STDMETHODCALLTYPE queryInterface(void* self, REFIID iid, void** out);
ULONG STDMETHODCALLTYPE addRef(void* self);
ULONG STDMETHODCALLTYPE release(void* self);

// Engine objects alive now (every reference released brings it back).
int liveObjects();
void countObject(int change);

using Stub = HRESULT(STDMETHODCALLTYPE*)(void*);
constexpr std::size_t kMaxSlots = 256;
Stub unexpectedCallStub(std::size_t slot);

// The slots are all function pointers; unfilled ones get the numbered stub.
// Calling a stub through another function type is fine in the x64 calling
// convention, where the caller cleans up and the stub reads only `self`.
template <typename Vtbl>
Vtbl* finishVtable(Vtbl& vtbl) {
  static_assert(sizeof(Vtbl) % sizeof(void*) == 0 && sizeof(Vtbl) / sizeof(void*) <= kMaxSlots);
  auto* slots = reinterpret_cast<void**>(&vtbl);
  for (std::size_t i = 0; i < sizeof(Vtbl) / sizeof(void*); ++i)
    if (slots[i] == nullptr) slots[i] = reinterpret_cast<void*>(unexpectedCallStub(i));
  slots[0] = reinterpret_cast<void*>(&queryInterface);
  slots[1] = reinterpret_cast<void*>(&addRef);
  slots[2] = reinterpret_cast<void*>(&release);
  return &vtbl;
}

// An object of type T (an Object<Vtbl> with `using VtblType = Vtbl` and
// fields of its own), with one reference; deleted with its last release
// unless the caller sets another `base.destroy`.
template <typename T>
T* makeObject(const char* name, const std::vector<const IID*>* interfaces, typename T::VtblType* vtbl) {
  T* object = new T{};
  object->lpVtbl = vtbl;
  object->base = ObjectBase{name, interfaces, 1, [](void* self) { delete static_cast<T*>(self); }};
  countObject(+1);
  return object;
}

// The COM pointer of an engine object, as the interface the caller names.
template <typename Interface, typename T>
Interface* as(T* object) {
  return reinterpret_cast<Interface*>(object);
}

// Hands out a reference of `object` through an out-parameter.
template <typename Interface, typename T>
HRESULT giveOut(T* object, Interface** out) {
  if (out == nullptr) return E_POINTER;
  if (object != nullptr) addRef(object);
  *out = reinterpret_cast<Interface*>(object);
  return S_OK;
}

template <typename Handler, typename... Args>
void invoke(Handler* handler, Args... args) {
  handler->lpVtbl->Invoke(handler, args...);
}

// A completion handler the engine holds until it has called it.
template <typename Handler>
struct HeldHandler {
  Handler* handler = nullptr;
  explicit HeldHandler(Handler* h) : handler(h) {
    if (handler != nullptr) handler->lpVtbl->AddRef(handler);
  }
  HeldHandler(const HeldHandler& other) : HeldHandler(other.handler) {}
  HeldHandler& operator=(const HeldHandler&) = delete;
  ~HeldHandler() {
    if (handler != nullptr) handler->lpVtbl->Release(handler);
  }
  template <typename... Args>
  void operator()(Args... args) const {
    if (handler != nullptr) invoke(handler, args...);
  }
};

// --- event registrations -------------------------------------------------------

template <typename Handler>
struct EventList {
  std::map<INT64, Handler*> handlers;
  INT64 next = 1;

  HRESULT add(const char* what, Handler* handler, EventRegistrationToken* token) {
    note(what);
    if (handler == nullptr || token == nullptr) return E_POINTER;
    handler->lpVtbl->AddRef(handler);
    token->value = next;
    handlers.emplace(next++, handler);
    return S_OK;
  }
  HRESULT remove(const char* what, EventRegistrationToken token) {
    note(what);
    if (auto found = handlers.find(token.value); found != handlers.end()) {
      found->second->lpVtbl->Release(found->second);
      handlers.erase(found);
    }
    return S_OK;
  }
  // Each handler is held while it runs: it may remove itself.
  template <typename... Args>
  int raise(Args... args) {
    std::vector<Handler*> now;
    for (auto& [token, handler] : handlers) {
      handler->lpVtbl->AddRef(handler);
      now.push_back(handler);
    }
    for (Handler* handler : now) {
      invoke(handler, args...);
      handler->lpVtbl->Release(handler);
    }
    return static_cast<int>(now.size());
  }
  void clear() {
    for (auto& [token, handler] : handlers) handler->lpVtbl->Release(handler);
    handlers.clear();
  }
};

}  // namespace zelvor::engine
