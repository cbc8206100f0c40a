// What a module's runner gets besides its command: the application, the
// bridge host that owns the event tables, and the window whose page called.
#pragma once

#include <memory>

namespace zelvor {
class AppCore;
class Window;
}  // namespace zelvor

namespace zelvor::bridge {

class BridgeHost;

struct ModuleContext {
  std::shared_ptr<AppCore> core;
  std::shared_ptr<BridgeHost> bridge;
  std::shared_ptr<Window> window;  // the window whose page made the call
};

}  // namespace zelvor::bridge
