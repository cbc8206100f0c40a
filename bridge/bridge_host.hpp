// `BridgeHost`: the bridge's one object per application, created with the
// window bridge factory. It holds the application's command table, the
// page-listener table of each live window (made when the window is attached,
// dropped when it is destroyed) and the host listener table, delivers events
// to windows, and is the updater's way to events.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/app_command_table.hpp"
#include "bridge/event_tables.hpp"
#include "bridge/host_events.hpp"
#include "shell/window_events.hpp"

namespace zelvor {
class AppCore;
class Window;
}  // namespace zelvor

namespace zelvor::bridge {

class BridgeHost final : public HostEvents, public std::enable_shared_from_this<BridgeHost> {
 public:
  explicit BridgeHost(std::shared_ptr<const AppCommandTable> commands) : commands_(std::move(commands)) {}

  // Called once, when start-up has built the core; any thread afterwards.
  void bindCore(std::weak_ptr<AppCore> core);

  [[nodiscard]] const AppCommandTable* commands() const { return commands_.get(); }

  // UI thread, from the window bridge's attach hook: gives the window its
  // page-listener table and relays its window events to the pages.
  void attachWindow(Window& window);

  // Any thread. The window's table while the window lives; null afterwards.
  std::shared_ptr<PageListenerTable> pageListeners(const std::string& windowLabel) const;

  // Any thread: whether the window's pages registered a listener (that the
  // host has not seen removed) under this label and name.
  [[nodiscard]] bool hasPageListener(const Window& window, const std::optional<std::string>& windowLabel,
                                     const std::string& name) const;

  HostListenerTable& hostListeners() { return hostListeners_; }

  // Any thread. Every window whose pages listen for `name`, for every window
  // or for the source's label, gets the envelope with the source's label.
  Result<void> emitFromWindow(const Window& source, const std::string& name, const Json& payload);

  void postUpdaterNotification(std::string name, std::string payloadJson) override;
  std::uint32_t listenHost(std::string name, std::optional<std::string> windowLabel, HostHandler handler) override;
  std::uint32_t onceHost(std::string name, std::optional<std::string> windowLabel, HostHandler handler) override;
  void unlistenHost(std::uint32_t id) override;
  void triggerHost(std::string name, std::optional<std::string> sourceLabel,
                   std::optional<std::string> payloadText) override;
  Result<void> emitToAll(std::optional<std::string> sourceLabel, const std::string& name, const Json& payload) override;
  Result<void> emitToWindow(const std::string& targetLabel, std::optional<std::string> sourceLabel,
                            const std::string& name, const Json& payload) override;

 private:
  std::shared_ptr<AppCore> core() const;
  // Queues the envelope in each registry window `wanted` picks, in registry
  // order, under the registry's lock; stops at the first failure. The
  // `immediate` window (UI thread only) gets it handed to its web view now.
  Result<void> deliver(const std::string& name, const std::optional<std::string>& sourceLabel, const Json& payload,
                       const std::function<bool(const Window&)>& wanted, const Window* immediate = nullptr);
  Result<void> emitFrom(const Window& source, const std::string& name, const Json& payload, const Window* immediate);
  void onWindowEvent(Window& window, WindowEvent& event);

  std::shared_ptr<const AppCommandTable> commands_;
  mutable std::mutex mutex_;  // guards core_ and pageListeners_
  std::weak_ptr<AppCore> core_;
  std::map<std::string, std::shared_ptr<PageListenerTable>, std::less<>> pageListeners_;
  HostListenerTable hostListeners_;
};

}  // namespace zelvor::bridge
