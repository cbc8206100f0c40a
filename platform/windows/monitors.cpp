/*
 * Describes monitors in physical pixels and sizes window frames for a given DPI. The newer
 * per-monitor and per-window functions are looked up by name at run time, each once and kept in a
 * static, and older calls take over where they are absent or fail. The single-monitor and
 * all-monitor queries both go through monitorInfo, so they yield the same fields.
 */
#include "platform/windows/monitors.hpp"

#include <shellscalingapi.h>

#include "platform/windows/system_function.hpp"
#include "platform/windows/utf16.hpp"

namespace zelvor::windows {
namespace {

UINT systemDpi() {
  HDC screen = GetDC(nullptr);
  // Falls back to the default of 96 when there is no screen device context or it reports nothing
  // usable.
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : USER_DEFAULT_SCREEN_DPI;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

UINT dpiOfMonitor(HMONITOR monitor) {
  using GetForMonitor = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
  static const auto getForMonitor = systemFunction<GetForMonitor>(L"shcore.dll", "GetDpiForMonitor");
  UINT x = 0, y = 0;
  // Only the horizontal value is used; effective DPI is the same on both axes.
  if (getForMonitor != nullptr && SUCCEEDED(getForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) && x > 0) return x;
  return systemDpi();
}

BOOL CALLBACK collectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM out) {
  if (auto info = monitorInfo(monitor)) reinterpret_cast<std::vector<MonitorInfo>*>(out)->push_back(*info);
  // TRUE keeps the enumeration going, so a monitor that cannot be read is left out without ending
  // the list.
  return TRUE;
}

}  // namespace

UINT dpiOfWindow(HWND window) {
  using GetForWindow = UINT(WINAPI*)(HWND);
  static const auto getForWindow = systemFunction<GetForWindow>(L"user32.dll", "GetDpiForWindow");
  if (getForWindow != nullptr) {
    if (const UINT dpi = getForWindow(window); dpi > 0) return dpi;
  }
  return systemDpi();
}

std::optional<MonitorInfo> monitorInfo(HMONITOR monitor) {
  if (monitor == nullptr) return std::nullopt;
  MONITORINFOEXW record{};
  // The size tells the system this is the extended record, the one with the device name.
  record.cbSize = sizeof(record);
  if (GetMonitorInfoW(monitor, &record) == FALSE) return std::nullopt;
  MonitorInfo info;
  if (auto name = utf8FromWide(record.szDevice); name && !name->empty()) info.name = *name;
  const RECT& area = record.rcMonitor;
  // Right and bottom are exclusive, and monitors left of or above the primary have negative
  // coordinates: left -1920 and right 0 give a width of 1920.
  info.size = PhysicalSize{static_cast<std::uint32_t>(area.right - area.left),
                           static_cast<std::uint32_t>(area.bottom - area.top)};
  info.position = PhysicalPosition{area.left, area.top};
  info.scaleFactor = scaleOfDpi(dpiOfMonitor(monitor));
  return info;
}

std::optional<MonitorInfo> primaryMonitorInfo() {
  // The primary monitor is the one holding the origin of the virtual screen.
  return monitorInfo(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

std::vector<MonitorInfo> allMonitorInfos() {
  std::vector<MonitorInfo> monitors;
  // The enumeration finishes before the call returns, so passing the address of a local vector is
  // sound.
  EnumDisplayMonitors(nullptr, nullptr, &collectMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

RECT outerRectForClient(RECT client, DWORD style, DWORD exStyle, UINT dpi) {
  using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = systemFunction<AdjustForDpi>(L"user32.dll", "AdjustWindowRectExForDpi");
  RECT outer = client;
  if (adjustForDpi == nullptr || adjustForDpi(&outer, style, FALSE, exStyle, dpi) == FALSE) {
    // Starts again from the client rectangle in case the failed call changed it. The older
    // function takes no DPI, so the dpi argument has no effect on this path.
    outer = client;
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  }
  return outer;
}

}  // namespace zelvor::windows
