#include "platform/windows/dpi_awareness.hpp"

#include <windows.h>

#include <mutex>

#include "platform/windows/system_function.hpp"

namespace zelvor::windows {
namespace {

// PROCESS_PER_MONITOR_DPI_AWARE from shellscalingapi.h, whose function is
// looked up by name rather than linked: Windows 7 has no shcore.
constexpr int kProcessPerMonitorDpiAware = 2;

}  // namespace

DpiAwarenessCalls systemDpiAwarenessCalls() {
  DpiAwarenessCalls calls;
  using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  if (auto setContext = systemFunction<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    calls.perMonitorV2Context = [setContext] {
      return setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) != FALSE;
    };
    calls.perMonitorV1Context = [setContext] { return setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE) != FALSE; };
  }
  using SetAwareness = HRESULT(WINAPI*)(int);
  if (auto setAwareness = systemFunction<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness"))
    calls.shcorePerMonitor = [setAwareness] { return SUCCEEDED(setAwareness(kProcessPerMonitorDpiAware)); };
  using SetAware = BOOL(WINAPI*)();
  if (auto setAware = systemFunction<SetAware>(L"user32.dll", "SetProcessDPIAware"))
    calls.systemAware = [setAware] { return setAware() != FALSE; };
  return calls;
}

DpiAwareness requestDpiAwareness(const DpiAwarenessCalls& calls) {
  if (calls.perMonitorV2Context || calls.perMonitorV1Context) {
    // A refusal of both means the awareness is fixed already (a manifest or
    // an earlier call): the older calls would be refused the same way.
    if (calls.perMonitorV2Context && (*calls.perMonitorV2Context)()) return DpiAwareness::PerMonitorV2;
    if (calls.perMonitorV1Context && (*calls.perMonitorV1Context)()) return DpiAwareness::PerMonitorV1;
    return DpiAwareness::Refused;
  }
  if (calls.shcorePerMonitor && (*calls.shcorePerMonitor)()) return DpiAwareness::ShcorePerMonitor;
  if (calls.systemAware && (*calls.systemAware)()) return DpiAwareness::SystemAware;
  return DpiAwareness::Refused;
}

DpiAwareness makeProcessDpiAware() {
  static std::once_flag once;
  static DpiAwareness granted = DpiAwareness::Refused;
  std::call_once(once, [] { granted = requestDpiAwareness(systemDpiAwarenessCalls()); });
  return granted;
}

}  // namespace zelvor::windows
