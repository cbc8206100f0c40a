/*
 * Passes window, page and loop events to the registered listeners and ends the loop once no window
 * is left. A window event goes to the loop listeners first, and only then does its default action
 * run. A destroyed window leaves the registry, and an empty registry leads to an exit request.
 */
#include "shell/app_core.hpp"

#include "shell/window.hpp"

namespace zelvor {

AppCore::AppCore(std::shared_ptr<const AppDefinition> definition, Platform& platform)
    : definition_(std::move(definition)), platform_(platform) {}

// Must run before state(), which dereferences the pointer set here.
void AppCore::buildSharedState() { state_ = std::make_unique<SharedState>(*definition_); }

void AppCore::addLoopEventListener(std::function<void(const LoopEvent&)> listener) {
  loopListeners_.push_back(std::move(listener));
}

void AppCore::deliverLoopEvent(const LoopEvent& event) {
  for (const auto& listener : loopListeners_) listener(event);
}

void AppCore::addPageLoadListener(std::function<void()> listener) { pageLoadListeners_.push_back(std::move(listener)); }

void AppCore::onPageLoaded(Window& /*window*/) {
  for (const auto& listener : pageLoadListeners_) listener();
}

void AppCore::onWindowEvent(Window& window, WindowEvent& event) {
  // Delivered before the veto is read below, so a listener can still keep the window open.
  deliverLoopEvent(loop_event::Window{window.label(), &event});
  if (auto* close = std::get_if<window_event::CloseRequested>(&event)) {
    // Without a veto the window goes at once: web view and native window are
    // released, which raises Destroyed.
    if (!close->veto->vetoed() && window.native() != nullptr) window.native()->destroy();
  } else if (std::holds_alternative<window_event::Destroyed>(event)) {
    onWindowDestroyed(window);
  }
}

void AppCore::onWindowDestroyed(Window& window) {
  windows_.remove(window.label());
  if (windows_.size() > 0 || loop_ == nullptr) return;
  // Shared with the listeners through the event; unless one vetoes, the loop ends with code 0.
  auto cancel = std::make_shared<Veto>();
  deliverLoopEvent(loop_event::ExitRequested{cancel});
  if (!cancel->vetoed()) loop_->exit(0);
}

}  // namespace zelvor
