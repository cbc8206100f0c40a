/*
 * Carries events between the host and its pages. Emits to pages all go through `deliver`, which
 * builds one script and runs it in each window that the caller's predicate accepts; emits from a
 * window ask the page listener tables, the others go by label or to every window. Host listeners
 * form a separate path that `deliver` does not touch. The mutex guards the core pointer and the
 * map of tables, and is released before either result is used.
 */
#include "bridge/bridge_host.hpp"

#include "bridge/call_resolver.hpp"
#include "bridge/event_scripts.hpp"
#include "bridge/process_names.hpp"
#include "shell/app_core.hpp"
#include "shell/window.hpp"
#include "shell/window_host.hpp"

namespace zelvor::bridge {

void BridgeHost::bindCore(std::weak_ptr<AppCore> core) {
  std::lock_guard lock(mutex_);
  core_ = std::move(core);
}

// Hands out a strong reference, so the core cannot go away while the caller works with it. The
// result is null before `bindCore` and once the core is gone.
std::shared_ptr<AppCore> BridgeHost::core() const {
  std::lock_guard lock(mutex_);
  return core_.lock();
}

void BridgeHost::attachWindow(Window& window) {
  {
    std::lock_guard lock(mutex_);
    // A label used before gets an empty table, so a new window does not inherit the listeners of
    // an earlier one.
    pageListeners_.insert_or_assign(window.label(), std::make_shared<PageListenerTable>());
  }
  // Weak pointers keep this callback from prolonging the life of the host or the window; an event
  // arriving after either is gone is ignored.
  window.addListener([weak = weak_from_this(), window = window.weak_from_this()](WindowEvent& event) {
    auto self = weak.lock();
    auto source = window.lock();
    if (self && source) self->onWindowEvent(*source, event);
  });
}

std::shared_ptr<PageListenerTable> BridgeHost::pageListeners(const std::string& windowLabel) const {
  std::lock_guard lock(mutex_);
  auto found = pageListeners_.find(windowLabel);
  // Returning the shared pointer keeps the table alive for the caller even if `attachWindow`
  // replaces it meanwhile.
  return found == pageListeners_.end() ? nullptr : found->second;
}

bool BridgeHost::hasPageListener(const Window& window, const std::optional<std::string>& windowLabel,
                                 const std::string& name) const {
  auto table = pageListeners(window.label());
  return table && table->has({windowLabel, name});
}

Result<void> BridgeHost::deliver(const std::string& name, const std::optional<std::string>& sourceLabel,
                                 const Json& payload, const std::function<bool(const Window&)>& wanted,
                                 const Window* immediate) {
  // Host names are fixed in code; one breaking the rule is our own fault and
  // must not reach a page, where it could leave its quotes.
  if (!isValidLabel(name)) return fail(labelRuleText("Event name"));
  // The payload is serialized once, before the walk over the windows, so a payload that fails here
  // reaches no page at all.
  auto json = compactJson(payload);
  if (!json) return fail(json.error().text);
  auto app = core();
  if (!app) return fail("the application is shutting down");
  const std::string script = deliveryScript(processNames().deliveryFunction, name, sourceLabel, replyArgument(*json));
  // Stays a success when no window is wanted: an emit without receivers is not an error.
  Result<void> outcome;
  app->windows().forEach([&](Window& window) {
    if (!wanted(window)) return true;
    // The immediate window gets the script straight through its native view. Having no native
    // view, or a failure there, does not change the outcome or stop the walk.
    if (&window == immediate) {
      if (NativeWindow* native = window.native()) native->evaluateScript(script);
      return true;
    }
    outcome = window.evaluateScript(script);
    // The first failure ends the walk and becomes the result; windows visited earlier have already
    // been given the script.
    return outcome.has_value();
  });
  return outcome;
}

Result<void> BridgeHost::emitFromWindow(const Window& source, const std::string& name, const Json& payload) {
  return emitFrom(source, name, payload, nullptr);
}

Result<void> BridgeHost::emitFrom(const Window& source, const std::string& name, const Json& payload,
                                  const Window* immediate) {
  const std::string& label = source.label();
  return deliver(
      name, label, payload,
      [&](const Window& window) {
        // Listening without a label or with the source's label is enough. For an emit from "main",
        // a page listening only for "other" is passed over.
        return hasPageListener(window, std::nullopt, name) || hasPageListener(window, label, name);
      },
      immediate);
}

// The source label only goes into the script here; it does not narrow the windows, and page
// listeners are not consulted.
Result<void> BridgeHost::emitToAll(std::optional<std::string> sourceLabel, const std::string& name,
                                   const Json& payload) {
  return deliver(name, sourceLabel, payload, [](const Window&) { return true; });
}

Result<void> BridgeHost::emitToWindow(const std::string& targetLabel, std::optional<std::string> sourceLabel,
                                      const std::string& name, const Json& payload) {
  return deliver(name, sourceLabel, payload, [&](const Window& window) { return window.label() == targetLabel; });
}

std::uint32_t BridgeHost::listenHost(std::string name, std::optional<std::string> windowLabel, HostHandler handler) {
  return hostListeners_.listen(std::move(name), std::move(windowLabel), std::move(handler));
}

std::uint32_t BridgeHost::onceHost(std::string name, std::optional<std::string> windowLabel, HostHandler handler) {
  return hostListeners_.once(std::move(name), std::move(windowLabel), std::move(handler));
}

void BridgeHost::unlistenHost(std::uint32_t id) { hostListeners_.unlisten(id); }

void BridgeHost::triggerHost(std::string name, std::optional<std::string> sourceLabel,
                             std::optional<std::string> payloadText) {
  hostListeners_.trigger(std::move(name), std::move(sourceLabel), std::move(payloadText));
}

// Moves the notification to the UI thread. The queued task holds the core weakly, so it does not
// delay shutdown, and the notification is dropped if the core is gone by then.
void BridgeHost::postUpdaterNotification(std::string name, std::string payloadJson) {
  auto app = core();
  if (!app) return;
  (void)app->postToUiThread([weak = app->weak_from_this(), name = std::move(name), payload = std::move(payloadJson)] {
    if (auto self = weak.lock()) self->deliverLoopEvent(loop_event::UpdaterNotification{name, payload});
  });
}

}  // namespace zelvor::bridge
