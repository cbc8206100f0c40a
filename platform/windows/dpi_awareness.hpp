// Per-monitor DPI awareness, asked for once per process before the first
// window, in a fixed order of preference. The system calls sit behind a seam
// (each one absent where the system lacks the function) so the order can be
// tested where the system refuses every call (Wine is per-monitor aware
// already and refuses them all).
#pragma once

#include <functional>
#include <optional>

namespace zelvor::windows {

// One way of asking; true when the system granted it.
using DpiAwarenessCall = std::function<bool()>;

struct DpiAwarenessCalls {
  // SetProcessDpiAwarenessContext with the per-monitor v2 and v1 contexts
  // (user32, Windows 10 1703 and later); both absent without that function.
  std::optional<DpiAwarenessCall> perMonitorV2Context;
  std::optional<DpiAwarenessCall> perMonitorV1Context;
  // SetProcessDpiAwareness(PROCESS_PER_MONITOR_DPI_AWARE) (shcore, Windows 8.1 and later).
  std::optional<DpiAwarenessCall> shcorePerMonitor;
  // SetProcessDPIAware (Vista and later): system awareness, the last resort.
  std::optional<DpiAwarenessCall> systemAware;
};

enum class DpiAwareness { PerMonitorV2, PerMonitorV1, ShcorePerMonitor, SystemAware, Refused };

// The calls this system offers, looked up by name in user32 and shcore.
DpiAwarenessCalls systemDpiAwarenessCalls();

// Asks in order: the v2 context, then the v1 context; only on a system
// without the context function, the shcore call, and failing that the
// system-aware call. Returns what was granted.
DpiAwareness requestDpiAwareness(const DpiAwarenessCalls& calls);

// UI thread, while the loop is created: requestDpiAwareness with the
// system's calls, the first time only; later calls return the first answer.
DpiAwareness makeProcessDpiAware();

}  // namespace zelvor::windows
