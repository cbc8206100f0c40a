// `BridgeHost`: the bridge's one object per application, created with the
// window bridge factory. It holds the application's command table, the
// page-listener table of each live window (made when the window is attached,
// dropped when it is destroyed) and the host listener table, and it is the
// updater's way to events.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "bridge/app_command_table.hpp"
#include "bridge/event_tables.hpp"
#include "bridge/host_events.hpp"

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
  // page-listener table, dropped again when the window is destroyed.
  void attachWindow(Window& window);

  // Any thread. The window's table while the window lives; null afterwards.
  std::shared_ptr<PageListenerTable> pageListeners(const std::string& windowLabel) const;

  HostListenerTable& hostListeners() { return hostListeners_; }

  void postUpdaterNotification(std::string name, std::string payloadJson) override;

 private:
  std::shared_ptr<const AppCommandTable> commands_;
  mutable std::mutex mutex_;  // guards core_ and pageListeners_
  std::weak_ptr<AppCore> core_;
  std::map<std::string, std::shared_ptr<PageListenerTable>, std::less<>> pageListeners_;
  HostListenerTable hostListeners_;
};

}  // namespace zelvor::bridge
