// The UI loop on GLib's main context (what GTK runs on). Usable without a
// display, so the core's tests run it headless.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "shell/platform.hpp"

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace zelvor::gtk {

class GlibLoop final : public UiLoop {
 public:
  // UI thread: attaches `ui` to this loop on the calling thread's default context.
  explicit GlibLoop(UiThread& ui);
  ~GlibLoop() override;

  bool wake() override;  // any thread
  int run(Driver& driver) override;
  void exit(int code) override;

 private:
  struct Shared;  // outlives the loop while wake-ups are in flight
  void scheduleIdle();
  static int onIdle(void* self);

  UiThread& ui_;
  std::shared_ptr<Shared> shared_;
  GMainLoop* loop_ = nullptr;
  Driver* driver_ = nullptr;
  unsigned idleSource_ = 0;
  unsigned readySource_ = 0;
  int exitCode_ = 0;
  bool exiting_ = false;
};

}  // namespace zelvor::gtk
