// `BridgeDispatcher`: every text a page posts (except the web-view layer's
// own mouse texts) arrives here on the UI thread. It reads the message,
// decides the page's standing, routes the call and makes sure every outcome
// reaches the page as a script.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace zelvor {
class AppCore;
class Window;
}  // namespace zelvor

namespace zelvor::bridge {

class BridgeHost;

class BridgeDispatcher {
 public:
  using PageLoadHook = std::function<void(Window& window, const std::string& url)>;

  BridgeDispatcher(std::weak_ptr<AppCore> core, std::shared_ptr<BridgeHost> host)
      : core_(std::move(core)), host_(std::move(host)) {}

  // UI thread. Module calls leave as tasks; everything else answers before
  // this returns.
  void onPageMessage(Window& window, const std::string& text);

  // UI thread, before the first message. This application registers none.
  void setPageLoadHook(PageLoadHook hook) { pageLoad_ = std::move(hook); }

 private:
  std::weak_ptr<AppCore> core_;
  std::shared_ptr<BridgeHost> host_;
  PageLoadHook pageLoad_;
};

// The plugin name of a "plugin:" command: every "plugin:" removed, then the
// text before the first "|".
std::string pluginName(const std::string& cmd);

}  // namespace zelvor::bridge
