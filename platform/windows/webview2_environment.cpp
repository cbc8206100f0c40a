#include "platform/windows/webview2_environment.hpp"

#include <map>
#include <memory>
#include <mutex>

#include "platform/windows/webview2_options.hpp"

namespace zelvor::windows {
namespace {

// The engine's arguments when the window's definition names none.
constexpr char kDefaultBrowserArgs[] = "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";

struct Creation {
  bool done = false;
  HRESULT result = E_PENDING;
  ComPtr<ICoreWebView2Environment> environment;
};

struct Store {
  std::mutex mutex;
  // A folder's entry is in place from the first request on, so a second
  // window asking while the first waits shares the same creation.
  std::map<std::string, std::shared_ptr<Creation>> byFolder;
};

Store& store() {
  static Store* s = new Store;  // never destroyed: environments live as long as the process
  return *s;
}

void forget(const std::string& folder, const std::shared_ptr<Creation>& creation) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  if (auto found = s.byFolder.find(folder); found != s.byFolder.end() && found->second == creation)
    s.byFolder.erase(found);
}

Result<void> enterSingleThreadedApartment() {
  // The engine's objects live in the UI thread's single-threaded apartment.
  // Entered once per thread and never left: the UI thread keeps it for the
  // process's life (a window backend that entered it already gets S_FALSE).
  static thread_local bool entered = false;
  if (entered) return {};
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(hr)) return fail("the UI thread cannot host the web engine's objects: " + describeHresult(hr));
  entered = true;
  return {};
}

}  // namespace

Result<ComPtr<ICoreWebView2Environment>> environmentForProfile(
    CreationPump& pump, const std::string& profileFolder, const std::optional<std::string>& additionalBrowserArgs) {
  if (auto apartment = enterSingleThreadedApartment(); !apartment) return std::unexpected(apartment.error());
  Store& s = store();
  std::shared_ptr<Creation> creation;
  bool first = false;
  {
    std::lock_guard lock(s.mutex);
    auto& slot = s.byFolder[profileFolder];
    if (!slot) {
      slot = std::make_shared<Creation>();
      first = true;
    }
    creation = slot;
  }

  if (first) {
    auto handler =
        Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>::make(
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            [creation](HRESULT result, ICoreWebView2Environment* env) {
              creation->result = result;
              creation->environment = ComPtr<ICoreWebView2Environment>::borrow(env);
              creation->done = true;
              return S_OK;
            });
    auto options = EnvironmentOptions::make(userInterfaceLanguage(),
                                            wideFromUtf8(additionalBrowserArgs.value_or(kDefaultBrowserArgs)));
    const std::wstring folder = wideFromUtf8(profileFolder);
    // No browser folder of our own: the loader's search applies, with its
    // documented environment variables and policies.
    const HRESULT started =
        CreateCoreWebView2EnvironmentWithOptions(nullptr, folder.c_str(), options.get(), handler.get());
    if (FAILED(started)) {
      // The loader has refused without calling the handler, and never will.
      creation->result = started;
      creation->done = true;
    }
  }

  auto waited = pump.until([&] { return creation->done; }, "the web engine was starting");
  if (!waited) {
    if (first) forget(profileFolder, creation);
    return std::unexpected(waited.error());
  }
  if (FAILED(creation->result) || !creation->environment) {
    forget(profileFolder, creation);
    const HRESULT hr = FAILED(creation->result) ? creation->result : E_POINTER;
    return fail("failed to create the web engine's environment: " + describeHresult(hr));
  }
  return creation->environment;
}

}  // namespace zelvor::windows
