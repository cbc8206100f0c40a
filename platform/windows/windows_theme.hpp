// The system's light or dark setting for apps, and the window frame drawn to
// match (the desktop window manager's dark-mode attribute).
#pragma once

#include <windows.h>

#include "shell/app_definition.hpp"

namespace zelvor::windows {

// Dark when the user's setting for apps is dark and high contrast is off.
Theme currentSystemTheme();

// Draws the window's frame and title bar dark or light.
void applyFrameTheme(HWND window, Theme theme);

// Whether a WM_SETTINGCHANGE's lParam names the colour settings (the apps'
// light or dark setting among them).
bool isColourSettingChange(LPARAM lParam);

}  // namespace zelvor::windows
