#include "engine_objects.hpp"

#include <deque>

#include "engine_window_class.hpp"

namespace zelvor::engine {

std::string utf8(const wchar_t* text) {
  if (text == nullptr) return "(null)";
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? static_cast<std::size_t>(size - 1) : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::string utf8(const std::wstring& text) { return utf8(text.c_str()); }

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

LPWSTR coTaskString(const std::wstring& text) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (out != nullptr) std::copy(text.c_str(), text.c_str() + text.size() + 1, out);
  return out;
}

HRESULT giveString(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = coTaskString(text);
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

std::string readStream(IStream* stream) {
  std::string out;
  if (stream == nullptr) return out;
  char buffer[4096];
  ULONG got = 0;
  while (SUCCEEDED(stream->lpVtbl->Read(stream, buffer, sizeof buffer, &got)) && got > 0) out.append(buffer, got);
  return out;
}

namespace {

std::deque<std::function<void()>> gCompletions;
HWND gCompletionWindow = nullptr;
constexpr UINT kCompleteMessage = WM_APP + 7;
int gLiveObjects = 0;

LRESULT CALLBACK completionProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kCompleteMessage && !gCompletions.empty()) {
    auto completion = std::move(gCompletions.front());
    gCompletions.pop_front();
    completion();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// One stub per slot number, so the note says which slot was called.
template <std::size_t Slot>
HRESULT STDMETHODCALLTYPE unexpectedCall(void* self) {
  note(std::string("unexpected call: slot ") + std::to_string(Slot) + " of " + baseOf(self).name);
  return E_NOTIMPL;
}

template <std::size_t... Slots>
constexpr std::array<Stub, sizeof...(Slots)> makeStubs(std::index_sequence<Slots...>) {
  return {&unexpectedCall<Slots>...};
}
constexpr auto kStubs = makeStubs(std::make_index_sequence<kMaxSlots>{});

}  // namespace

void completeLater(std::function<void()> completion) {
  if (gCompletionWindow == nullptr) {
    registerWindowClass(L"ZelvorEngineCompletions", completionProc);
    gCompletionWindow =
        CreateWindowExW(0, L"ZelvorEngineCompletions", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }
  gCompletions.push_back(std::move(completion));
  PostMessageW(gCompletionWindow, kCompleteMessage, 0, 0);
}

HRESULT STDMETHODCALLTYPE queryInterface(void* self, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  ObjectBase& base = baseOf(self);
  bool known = IsEqualIID(iid, IID_IUnknown);
  for (const IID* candidate : *base.interfaces) known = known || IsEqualIID(iid, *candidate);
  if (!known) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ++base.references;
  *out = self;
  return S_OK;
}

ULONG STDMETHODCALLTYPE addRef(void* self) { return static_cast<ULONG>(++baseOf(self).references); }

ULONG STDMETHODCALLTYPE release(void* self) {
  ObjectBase& base = baseOf(self);
  const LONG left = --base.references;
  if (left == 0) {
    countObject(-1);
    base.destroy(self);
  }
  return static_cast<ULONG>(left);
}

int liveObjects() { return gLiveObjects; }
void countObject(int change) { gLiveObjects += change; }

Stub unexpectedCallStub(std::size_t slot) { return kStubs[slot]; }

}  // namespace zelvor::engine
