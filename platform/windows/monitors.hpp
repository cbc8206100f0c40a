// Monitors and scale factors as Win32 reports them: device names from
// MONITORINFOEXW, the full monitor rectangle (not the work area), and the
// effective DPI over 96.
#pragma once

#include <windows.h>

#include <optional>
#include <vector>

#include "shell/platform.hpp"

namespace zelvor::windows {

// DPI of the window's monitor as the window sees it (96 before per-monitor
// awareness), from GetDpiForWindow where the system has it.
UINT dpiOfWindow(HWND window);

inline double scaleOfDpi(UINT dpi) { return static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI; }

std::optional<MonitorInfo> monitorInfo(HMONITOR monitor);
std::optional<MonitorInfo> primaryMonitorInfo();
std::vector<MonitorInfo> allMonitorInfos();  // in the system's enumeration order

// The outer rectangle whose client area is `client` for these styles at `dpi`.
RECT outerRectForClient(RECT client, DWORD style, DWORD exStyle, UINT dpi);

}  // namespace zelvor::windows
