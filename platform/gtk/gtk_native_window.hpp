// The main window on GTK 3: a top-level GtkWindow whose whole client area is
// one WebKitWebView. Created, used and destroyed on the UI thread only.
#pragma once

#include <cstddef>
#include <memory>

#include "shell/platform.hpp"

namespace zelvor::gtk {

class GtkNativeWindow final : public NativeWindow {
 public:
  // Builds the native window and its web view, shows and centres the window
  // and starts the first navigation. `sink` outlives the window.
  static Result<std::unique_ptr<GtkNativeWindow>> create(const WindowSpec& windowSpec, WindowSink& sink);

  // Destroys the window if it is still there, without raising any event.
  ~GtkNativeWindow() override;

  void evaluateScript(const std::string& script) override;
  void destroy() override;
  [[nodiscard]] NativeHandle nativeHandle() const override;

  [[nodiscard]] double scaleFactor() const override;
  [[nodiscard]] PhysicalPosition innerPosition() const override;
  [[nodiscard]] PhysicalPosition outerPosition() const override;
  [[nodiscard]] PhysicalSize innerSize() const override;
  [[nodiscard]] PhysicalSize outerSize() const override;
  [[nodiscard]] bool isFullscreen() const override;
  [[nodiscard]] bool isMinimized() const override;
  [[nodiscard]] bool isMaximized() const override;
  [[nodiscard]] bool isDecorated() const override;
  [[nodiscard]] bool isResizable() const override;
  [[nodiscard]] bool isVisible() const override;
  [[nodiscard]] std::string title() const override;
  [[nodiscard]] Theme theme() const override;
  [[nodiscard]] std::optional<MonitorInfo> currentMonitor() const override;
  [[nodiscard]] std::optional<MonitorInfo> primaryMonitor() const override;
  [[nodiscard]] std::vector<MonitorInfo> availableMonitors() const override;

  // Script evaluations started by any window and not yet finished by the
  // engine. Every evaluation is finished, so this returns to zero.
  static std::size_t pendingEvaluations();

  struct Native;  // GTK and WebKit objects and signal plumbing (in the .cpp)

 private:
  GtkNativeWindow(const WindowSpec& windowSpec, WindowSink& sink);
  std::unique_ptr<Native> n_;
};

}  // namespace zelvor::gtk
