#include "platform/gtk/glib_loop.hpp"

#include <glib.h>

#include <utility>

namespace zelvor::gtk {

// What a wake-up needs after it was posted from another thread: the UI queue
// and whether the loop still exists. Shared so a late wake-up finds it gone.
struct GlibLoop::Shared {
  std::mutex mutex;
  UiThread* ui = nullptr;
  GlibLoop* loop = nullptr;
  GMainContext* context = nullptr;
};

GlibLoop::GlibLoop(UiThread& ui) : ui_(ui), shared_(std::make_shared<Shared>()) {
  shared_->ui = &ui;
  shared_->loop = this;
  shared_->context = g_main_context_ref(g_main_context_default());
  loop_ = g_main_loop_new(shared_->context, FALSE);
  ui_.attach(*this);
}

GlibLoop::~GlibLoop() {
  ui_.detach();
  {
    std::lock_guard lock(shared_->mutex);
    shared_->ui = nullptr;
    shared_->loop = nullptr;
  }
  if (idleSource_ != 0) g_source_remove(idleSource_);
  g_main_loop_unref(loop_);
  g_main_context_unref(shared_->context);
}

bool GlibLoop::wake() {
  std::lock_guard lock(shared_->mutex);
  if (shared_->loop == nullptr) return false;
  // The wake-up is an idle source at default priority on the UI context:
  // GLib's cross-thread equivalent of a posted window message.
  auto* holder = new std::shared_ptr<Shared>(shared_);
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto& shared = *static_cast<std::shared_ptr<Shared>*>(data);
        UiThread* ui = nullptr;
        GlibLoop* loop = nullptr;
        {
          std::lock_guard inner(shared->mutex);
          ui = shared->ui;
          loop = shared->loop;
        }
        if (ui != nullptr) ui->drain();
        if (loop != nullptr) loop->scheduleIdle();
        return G_SOURCE_REMOVE;
      },
      holder, [](gpointer data) { delete static_cast<std::shared_ptr<Shared>*>(data); });
  const guint id = g_source_attach(source, shared_->context);
  g_source_unref(source);
  return id != 0;
}

int GlibLoop::run(Driver& driver) {
  driver_ = &driver;
  // Ready on the loop's first pass.
  readySource_ = g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer self) -> gboolean {
        auto* loop = static_cast<GlibLoop*>(self);
        loop->readySource_ = 0;
        loop->driver_->onReady();
        loop->scheduleIdle();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  if (!exiting_) g_main_loop_run(loop_);
  // Sources must not outlive the run that armed them: the context is shared.
  if (readySource_ != 0) g_source_remove(std::exchange(readySource_, 0));
  if (idleSource_ != 0) g_source_remove(std::exchange(idleSource_, 0));
  driver_ = nullptr;
  return exitCode_;
}

void GlibLoop::exit(int code) {
  exitCode_ = code;
  exiting_ = true;
  g_main_loop_quit(loop_);
}

// Idle: one low-priority pass after the pending work is done, re-armed by the
// next activity — never a busy poll.
void GlibLoop::scheduleIdle() {
  if (idleSource_ != 0 || exiting_) return;
  idleSource_ = g_idle_add_full(G_PRIORITY_LOW, &GlibLoop::onIdle, this, nullptr);
}

int GlibLoop::onIdle(void* self) {
  auto* loop = static_cast<GlibLoop*>(self);
  loop->idleSource_ = 0;
  if (loop->driver_ != nullptr) loop->driver_->onIdle();
  return G_SOURCE_REMOVE;
}

}  // namespace zelvor::gtk
