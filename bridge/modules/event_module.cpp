/*
 * Carries out the page's listen, unlisten and emit commands for the calling window. A listener is
 * recorded twice under one id: in the page's registry through a queued script, and in the host's
 * table for that page. The script is queued first and the table changed afterwards, so a failed
 * queueing leaves the table's entries as they were. Emitting reaches the host's own listeners
 * first, then one window or all of them.
 */
#include "bridge/modules/event_module.hpp"

#include "bridge/bridge_host.hpp"
#include "bridge/event_scripts.hpp"
#include "bridge/process_names.hpp"
#include "shell/window.hpp"

namespace zelvor::bridge {
namespace {

constexpr std::string_view kWindowGone = "the window is gone";

}  // namespace

Result<Json> EventModule::run(const ModuleContext& context, const EventListen& listen) {
  auto table = context.bridge->pageListeners(context.window->label());
  if (!table) return fail(std::string(kWindowGone));
  // Drawn before the script is built because the script carries it; the page gets the same id as
  // its reply and sends it back to unlisten.
  const std::uint32_t id = table->drawFreshId();
  auto queued = context.window->evaluateScript(
      listenerScript(processNames().listenerRegistry, listen.event, listen.windowLabel, id, listen.handler));
  if (!queued) return std::unexpected(queued.error());
  table->add({listen.windowLabel, listen.event}, id);
  return Json(id);
}

Result<Json> EventModule::run(const ModuleContext& context, const EventUnlisten& unlisten) {
  auto queued =
      context.window->evaluateScript(removalScript(processNames().listenerRegistry, unlisten.event, unlisten.eventId));
  if (!queued) return std::unexpected(queued.error());
  // The host forgets the id whichever name it was registered under, as the
  // page's record may already be gone with its document.
  if (auto table = context.bridge->pageListeners(context.window->label())) (void)table->remove(unlisten.eventId);
  return Json(nullptr);
}

Result<Json> EventModule::run(const ModuleContext& context, const EventEmit& emit) {
  const std::string& source = context.window->label();
  std::optional<std::string> payloadText;
  if (emit.payload) {
    // Serialised before anything is delivered, so a payload that cannot be written out reaches no
    // listener.
    auto text = compactJson(*emit.payload);
    if (!text) return std::unexpected(text.error());
    payloadText = std::move(*text);
  }
  // The host's listeners have already been triggered if the delivery to pages below then fails.
  context.bridge->triggerHost(emit.event, source, std::move(payloadText));
  // Pages receive null for an absent payload, while the host's listeners receive an empty
  // optional.
  const Json payload = emit.payload.value_or(Json(nullptr));
  auto delivered = emit.windowLabel ? context.bridge->emitToWindow(*emit.windowLabel, source, emit.event, payload)
                                    : context.bridge->emitToAll(source, emit.event, payload);
  if (!delivered) return std::unexpected(delivered.error());
  return Json(nullptr);
}

}  // namespace zelvor::bridge
