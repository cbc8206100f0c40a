#include "bridge/bridge_host.hpp"

#include "shell/app_core.hpp"
#include "shell/window.hpp"

namespace zelvor::bridge {

void BridgeHost::bindCore(std::weak_ptr<AppCore> core) {
  std::lock_guard lock(mutex_);
  core_ = std::move(core);
}

void BridgeHost::attachWindow(Window& window) {
  {
    std::lock_guard lock(mutex_);
    pageListeners_.insert_or_assign(window.label(), std::make_shared<PageListenerTable>());
  }
  window.addListener([weak = weak_from_this(), label = window.label()](WindowEvent& event) {
    if (!std::holds_alternative<window_event::Destroyed>(event)) return;
    auto self = weak.lock();
    if (!self) return;
    std::lock_guard lock(self->mutex_);
    self->pageListeners_.erase(label);
  });
}

std::shared_ptr<PageListenerTable> BridgeHost::pageListeners(const std::string& windowLabel) const {
  std::lock_guard lock(mutex_);
  auto found = pageListeners_.find(windowLabel);
  return found == pageListeners_.end() ? nullptr : found->second;
}

void BridgeHost::postUpdaterNotification(std::string name, std::string payloadJson) {
  std::shared_ptr<AppCore> core;
  {
    std::lock_guard lock(mutex_);
    core = core_.lock();
  }
  if (!core) return;
  (void)core->postToUiThread([weak = core->weak_from_this(), name = std::move(name), payload = std::move(payloadJson)] {
    if (auto self = weak.lock()) self->deliverLoopEvent(loop_event::UpdaterNotification{name, payload});
  });
}

}  // namespace zelvor::bridge
