#include "shell/window.hpp"

#include "shell/joined_scripts.hpp"
#include "shell/memory_hints.hpp"

namespace zelvor {

Window::Window(std::weak_ptr<WindowOwner> owner, std::string label)
    : owner_(std::move(owner)), label_(std::move(label)) {}

std::string Window::currentUrl() const {
  std::lock_guard lock(urlMutex_);
  return currentUrl_;
}

Result<void> Window::evaluateScript(std::string script) {
  auto owner = owner_.lock();
  auto self = weak_from_this().lock();
  if (!owner || !self) return fail("the application is shutting down");
  return owner->ui().postText(self, std::move(script));
}

void Window::receiveTexts(std::vector<std::string> scripts) {
  std::size_t bytes = 0;
  for (const auto& script : scripts) bytes += script.size();
  // Up to a large text's size: beyond it a part's own parse outweighs an
  // evaluation's cost, and joining would only copy it once more.
  for (const std::string& evaluation : joinScripts(std::move(scripts), kLargeTextBytes)) {
    if (native_) native_->evaluateScript(evaluation);
  }
  countText(bytes);
}

void Window::countText(std::size_t bytes) {
  // A storm of small calls frees as much as one huge message, a reply and a
  // message at a time, and leaves the same free pages behind.
  textBytesSinceRelease_ += bytes;
  if (textBytesSinceRelease_ < kLargeTextBytes) return;
  textBytesSinceRelease_ = 0;
  releaseLargeText();
}

void Window::releaseLargeText() {
  // Deferred: the text is freed once the request or message that holds it is done.
  if (auto owner = owner_.lock()) (void)owner->ui().defer([] { returnFreedMemory(); });
}

void Window::addListener(Listener listener) { listeners_.push_back(std::move(listener)); }

void Window::setPageMessageHandler(PageMessageHandler handler) { pageMessageHandler_ = std::move(handler); }

void Window::attachNative(std::unique_ptr<NativeWindow> native) { native_ = std::move(native); }

void Window::onNavigationStarting(const std::string& url) {
  std::lock_guard lock(urlMutex_);
  currentUrl_ = url;
}

void Window::onPageMessage(const std::string& text) {
  if (pageMessageHandler_) pageMessageHandler_(*this, text);
  countText(text.size());
}

void Window::onPageLoaded() {
  if (auto owner = owner_.lock()) owner->onPageLoaded(*this);
}

void Window::onWindowEvent(WindowEvent& event) {
  // Keep this record alive while its last event is handled: destruction
  // removes it from the registry.
  auto self = shared_from_this();
  for (const auto& listener : listeners_) listener(event);
  if (auto owner = owner_.lock()) owner->onWindowEvent(*this, event);
  if (std::holds_alternative<window_event::Destroyed>(event) && native_) {
    // The backend raised this from inside its own code; release the native
    // window once that code has returned.
    auto released = std::shared_ptr<NativeWindow>(std::move(native_));
    if (auto owner = owner_.lock()) (void)owner->ui().defer([released] {});
  }
}

}  // namespace zelvor
