// The system's light or dark setting for apps, and the window frame drawn to
// match (the desktop window manager's dark-mode attribute).
#pragma once

#include <windows.h>

#include "shell/app_definition.hpp"

namespace zelvor::windows {

// Dark when the user's setting for apps is dark and high contrast is off.
Theme currentSystemTheme();

// Draws the window's frame and title bar dark or light (the desktop window
// manager's dark-mode attribute, 20, or 19 on systems before Windows 10 20H1).
void applyFrameTheme(HWND window, Theme theme);

// The attribute call applyFrameTheme makes: DwmSetWindowAttribute unless a
// test puts a recorder in its place (Wine keeps no attribute to read back).
// UI thread.
using FrameAttributeSetter = HRESULT (*)(HWND window, DWORD attribute, const void* value, DWORD size);
void setFrameAttributeSetter(FrameAttributeSetter setter);

// Whether a WM_SETTINGCHANGE's lParam names the colour settings (the apps'
// light or dark setting among them).
bool isColourSettingChange(LPARAM lParam);

}  // namespace zelvor::windows
