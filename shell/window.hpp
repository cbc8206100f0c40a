// The core's record of one live window: its label, the address it shows, its
// listeners and the backend's native window. Shared by pointer between the
// registry (any thread, under its mutex) and the UI thread's callbacks.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/error.hpp"
#include "shell/platform.hpp"

namespace zelvor {

class Window;

// What a window reaches of the application it belongs to: the UI thread's
// queue, and the handling of its events after its own listeners. The
// application core is the owner; a window holds it weakly, so a window that
// outlives the core finds it gone.
class WindowOwner {
 public:
  virtual ~WindowOwner() = default;
  virtual UiThread& ui() = 0;
  // UI thread.
  virtual void onWindowEvent(Window& window, WindowEvent& event) = 0;
  // UI thread: the window's top-level document finished loading without a failure.
  virtual void onPageLoaded(Window& /*window*/) {}
};

class Window : public WindowSink, public UiTextReceiver, public std::enable_shared_from_this<Window> {
 public:
  using Listener = std::function<void(WindowEvent&)>;
  using PageMessageHandler = std::function<void(Window&, const std::string& text)>;

  Window(std::weak_ptr<WindowOwner> owner, std::string label);

  [[nodiscard]] const std::string& label() const { return label_; }

  // Any thread. The address of the top-level document shown or being loaded.
  [[nodiscard]] std::string currentUrl() const;

  // Any thread. Queues `script` for the UI thread, where it runs in the
  // top-level document of that moment. Dropped silently when the window is
  // gone by then; the only error is failing to queue it. Scripts queued back
  // to back for this window run in one evaluation (see joinScripts, whose
  // rule every script given here keeps), in their order.
  Result<void> evaluateScript(std::string script);

  // UI thread only. Null once the window is destroyed.
  [[nodiscard]] NativeWindow* native() const { return native_.get(); }

  // UI thread, before the native window exists.
  void addListener(Listener listener);
  void setPageMessageHandler(PageMessageHandler handler);
  void attachNative(std::unique_ptr<NativeWindow> native);

  // WindowSink: called by the backend on the UI thread.
  void onNavigationStarting(const std::string& url) override;
  void onPageMessage(const std::string& text) override;
  void onWindowEvent(WindowEvent& event) override;
  void onPageLoaded() override;

  // UiTextReceiver: the scripts queued back to back, on the UI thread.
  void receiveTexts(std::vector<std::string> scripts) override;

 private:
  // UI thread: after a text of a MiB or more, or once a MiB of smaller
  // texts has passed since the last time, the freed memory goes back to the
  // system once the text is gone.
  void countText(std::size_t bytes);
  void releaseLargeText();

  std::weak_ptr<WindowOwner> owner_;
  const std::string label_;
  mutable std::mutex urlMutex_;
  std::string currentUrl_;
  std::unique_ptr<NativeWindow> native_;
  std::vector<Listener> listeners_;
  PageMessageHandler pageMessageHandler_;
  std::size_t textBytesSinceRelease_ = 0;  // UI thread
};

}  // namespace zelvor
