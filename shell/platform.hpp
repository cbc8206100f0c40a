// The platform seam: what the portable core needs from a backend (loop,
// window and web view, question box, system folders), and the contract every
// backend keeps. Backends live beside the portable code, each in a folder of
// its own under platform/ (platform/gtk: GTK 3 + WebKitGTK); the build links
// exactly one, chosen by ZELVOR_BACKEND. This header includes no platform
// header, and no portable file includes a backend's.
//
// The backend contract
//
// Page channel (shell/page_channel.hpp holds the portable part):
// - The web-view layer script (`webviewLayerScript`) runs first in every new
//   top-level document, before the bridge's scripts and the page's own. The
//   backend supplies only the expression giving the engine's post function.
// - Top frame only: a sub-frame gets no working channel. Where the engine
//   runs document scripts in sub-frames too, the script's own guard returns
//   there; the secret covers the rest.
// - Strings only: `window.ipc.postMessage` is frozen and posts strings alone;
//   the backend reads the engine's value as a string and drops any other.
// - The backend hands every string to `takePageText` (shell/page_intake.hpp),
//   which holds the rest: every text travels as secret + kind + text, and
//   whatever does not carry this process's secret is dropped silently (a
//   sub-frame's post, page code calling the engine's channel itself, or
//   another origin's frame). A posted close ("c") destroys the window at
//   once (no close request, no veto). The two mouse texts are the window's
//   own: they drive the edge-resize of a frameless window and never reach
//   `WindowSink`. Every other text goes to `WindowSink::onPageMessage` on
//   the UI thread; the bridge judges the sender by the window's current
//   address, the one last given to `WindowSink::onNavigationStarting`.
// - The sender, per backend. That address changes when a navigation starts,
//   and the document being replaced can post until the new one commits.
//   Windows (WebView2): every text comes with its sender's address, and the
//   engine glue drops a text whose sender has not the scheme, host and port
//   of the current address, so a text the bridge takes as local has a local
//   sender. GTK (WebKitGTK): the engine gives no sender with a script
//   message; the top-frame guard and the secret are all this backend checks,
//   so until the new document commits its address also covers the texts of
//   the one being replaced.
//
// Window (shell/window_rules.hpp holds the portable rules): the icon is
// checked with `checkIcon` before anything native exists, the client area is
// centred with `centredClientOrigin` on the full monitor rectangle, a
// frameless window resizes by `resizeEdgeAt`, and a window without a theme of
// its own follows `systemTheme`. Labels were checked with `isValidLabel` by
// the core before the backend is asked.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/app_definition.hpp"
#include "shell/error.hpp"
#include "shell/os_error.hpp"
#include "shell/ui_thread.hpp"
#include "shell/window_events.hpp"

namespace zelvor {

// The window's native handle as an opaque value (HWND on Windows, GtkWindow* on GTK).
using NativeHandle = void*;

struct MonitorInfo {
  std::optional<std::string> name;
  PhysicalSize size;
  PhysicalPosition position;
  double scaleFactor = 1.0;
};

// A request to the host's own scheme and its answer.
struct SchemeRequest {
  std::string url;  // in the scheme's own form ("host://localhost/...")
};
struct SchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};
// Returns the answer, or an error: the request then gets no answer from the host.
using SchemeHandler = std::function<Result<SchemeResponse>(const SchemeRequest&)>;

// The web view's part of a completed window.
struct WebViewSpec {
  std::string url;  // resolved address, loaded as is
  std::optional<std::string> userAgent;
  // WebView2 browser arguments, passed on by the Windows backend, which has
  // its own default when the definition gives none. Other engines ignore them.
  std::optional<std::string> additionalBrowserArgs;
  bool fileDropEnabled = true;
  std::vector<std::string> initScripts;  // the bridge's scripts, in order, after the web-view layer script
  std::string windowOrigin;
  std::map<std::string, SchemeHandler> schemes;  // by scheme name
  std::string profileFolder;                     // created before the window
  std::string extraCaFile;                       // test and demo builds only
};

// A window with every setting completed, ready for the backend.
struct WindowSpec {
  std::string label;
  WindowDefinition definition;  // size, flags and theme as defined
  RgbaImage icon;
  WebViewSpec webView;
};

// The backend's window and web view. Every member runs on the UI thread.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;

  // Runs `script` in the current top-level document; the result is discarded.
  virtual void evaluateScript(const std::string& script) = 0;
  // Destroys the window at once (no close request); raises Destroyed.
  virtual void destroy() = 0;
  [[nodiscard]] virtual NativeHandle nativeHandle() const = 0;

  [[nodiscard]] virtual double scaleFactor() const = 0;
  [[nodiscard]] virtual PhysicalPosition innerPosition() const = 0;
  [[nodiscard]] virtual PhysicalPosition outerPosition() const = 0;
  [[nodiscard]] virtual PhysicalSize innerSize() const = 0;
  [[nodiscard]] virtual PhysicalSize outerSize() const = 0;
  [[nodiscard]] virtual bool isFullscreen() const = 0;
  [[nodiscard]] virtual bool isMinimized() const = 0;
  [[nodiscard]] virtual bool isMaximized() const = 0;
  [[nodiscard]] virtual bool isDecorated() const = 0;
  [[nodiscard]] virtual bool isResizable() const = 0;
  [[nodiscard]] virtual bool isVisible() const = 0;
  [[nodiscard]] virtual std::string title() const = 0;
  [[nodiscard]] virtual Theme theme() const = 0;
  [[nodiscard]] virtual std::optional<MonitorInfo> currentMonitor() const = 0;
  [[nodiscard]] virtual std::optional<MonitorInfo> primaryMonitor() const = 0;
  [[nodiscard]] virtual std::vector<MonitorInfo> availableMonitors() const = 0;
};

// What a backend window reports to the core. Called on the UI thread.
class WindowSink {
 public:
  virtual ~WindowSink() = default;
  // Every top-level navigation, before the new document's scripts run.
  virtual void onNavigationStarting(const std::string& url) = 0;
  // Every text the page posts, except the web-view layer's own texts.
  virtual void onPageMessage(const std::string& text) = 0;
  virtual void onWindowEvent(WindowEvent& event) = 0;
  // The top-level document finished loading without a failure (after its
  // load event). A backend that cannot tell never calls it.
  virtual void onPageLoaded() {}
};

// The backend's message loop. Runs on the UI thread except `wake`.
class UiLoop : public UiWaker {
 public:
  // Called by the loop on the UI thread.
  class Driver {
   public:
    virtual ~Driver() = default;
    virtual void onReady() = 0;
    virtual void onIdle() = 0;
  };

  // Runs until `exit` is called; returns the decided exit code.
  virtual int run(Driver& driver) = 0;
  // Decides the exit; `run` returns once the current event has been handled.
  virtual void exit(int code) = 0;
};

struct QuestionBoxRequest {
  enum class Icon { Info, Warning, Error };
  std::string title;
  std::string message;
  Icon icon = Icon::Info;
  // Two custom buttons (accept, reject); the system's Yes and No when absent.
  std::optional<std::pair<std::string, std::string>> buttonLabels;
  NativeHandle owner = nullptr;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Main thread, once, before createLoop. Names the program after the
  // application's identifier, which its desktop entry and icons carry, so
  // the desktop can match the running window to its entry. A backend whose
  // desktop needs no such name does nothing.
  virtual void nameApplication(const std::string& identifier) { (void)identifier; }

  // Creates the message loop on the calling thread, which becomes the UI thread.
  virtual Result<std::unique_ptr<UiLoop>> createLoop(UiThread& ui) = 0;

  // UI thread. Creates the native window and its web view and starts the
  // first navigation. `sink` outlives the window.
  virtual Result<std::unique_ptr<NativeWindow>> createWindow(const WindowSpec& windowSpec, WindowSink& sink) = 0;

  // The current user's local application-data folder (the profile's parent).
  virtual Result<std::string> localDataFolder() = 0;

  // UI thread, before the window that uses it. Creates the web profile folder
  // `folder` when missing (its parent exists). A backend whose engine keeps
  // the portal's session in files with the user's ordinary modes keeps the
  // folder to this user (private_access.hpp), an existing one included;
  // this default leaves access to the system. Error text: the system's.
  virtual Result<void> createProfileFolder(const std::string& folder);

  // UI thread. Shows a yes/no box owned by `request.owner` and returns at
  // once; `answer` is called exactly once on the UI thread: true for the
  // accepting button, false for every other way the box goes (the owner's
  // destruction included). Several boxes may be open at once.
  virtual void showQuestionBox(const QuestionBoxRequest& request, std::move_only_function<void(bool)> answer) = 0;

  // Any thread. Hands `uri` to the desktop's default handler for its scheme
  // and returns once the launch is accepted; never waits for the program.
  virtual std::expected<void, OsError> openWithDefaultHandler(const std::string& uri) = 0;
};

// The backend this build links (ZELVOR_BACKEND).
std::unique_ptr<Platform> makePlatform();

// True on the thread that started the process.
bool isProcessMainThread();

}  // namespace zelvor
