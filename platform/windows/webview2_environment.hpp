// One WebView2 environment per profile folder, shared by every window whose
// profile folder is the same (the engine allows one browser process group
// per user-data folder). The store is guarded by a mutex; creating and using
// an environment happen on the UI thread.
#pragma once

#include <WebView2.h>

#include <optional>
#include <string>

#include "platform/windows/creation_pump.hpp"
#include "platform/windows/webview2_com.hpp"
#include "shell/error.hpp"

namespace zelvor::windows {

// UI thread, which this puts in a single-threaded COM apartment if it is in
// none (a thread in the multi-threaded one fails). The environment for
// `profileFolder`, created through the loader on first use (its own runtime
// search, the folder as user-data folder, the user's interface language,
// `additionalBrowserArgs` or, without them, the client's fixed default) and
// awaited through `pump`. A call the loader refuses fails at once: the loader
// never calls the completion handler then. A failure is not kept, so a later
// window tries again.
Result<ComPtr<ICoreWebView2Environment>> environmentForProfile(
    CreationPump& pump, const std::string& profileFolder, const std::optional<std::string>& additionalBrowserArgs);

}  // namespace zelvor::windows
