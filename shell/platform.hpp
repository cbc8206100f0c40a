// The platform seam: what the portable core needs from a backend (loop,
// window and web view, question box, system folders). Backends live in
// shell/gtk/ (GTK 3 + WebKitGTK) and, later, a Win32 + WebView2 one. This
// header includes no platform header.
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
  // WebView2 browser arguments; kept for the Windows backend, which passes
  // them to the engine. Other engines ignore them.
  std::string additionalBrowserArgs;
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

  // Creates the message loop on the calling thread, which becomes the UI thread.
  virtual Result<std::unique_ptr<UiLoop>> createLoop(UiThread& ui) = 0;

  // UI thread. Creates the native window and its web view and starts the
  // first navigation. `sink` outlives the window.
  virtual Result<std::unique_ptr<NativeWindow>> createWindow(const WindowSpec& windowSpec, WindowSink& sink) = 0;

  // The current user's local application-data folder (the profile's parent).
  virtual Result<std::string> localDataFolder() = 0;

  // UI thread. Shows a yes/no box owned by `request.owner` and returns at
  // once; `answer` is called exactly once on the UI thread: true for the
  // accepting button, false for every other way the box goes (the owner's
  // destruction included). Several boxes may be open at once.
  virtual void showQuestionBox(const QuestionBoxRequest& request, std::move_only_function<void(bool)> answer) = 0;

  // Any thread. Hands `uri` to the desktop's default handler for its scheme
  // and returns once the launch is accepted; never waits for the program.
  virtual std::expected<void, OsError> openWithDefaultHandler(const std::string& uri) = 0;
};

// True on the thread that started the process.
bool isProcessMainThread();

}  // namespace zelvor
