/*
 * Works out the theme from the registry and the accessibility settings, and passes it to the
 * window frame through a replaceable function pointer. Nothing is cached, so after a colour
 * setting change the caller must ask for the theme again.
 */
#include "platform/windows/windows_theme.hpp"

#include <dwmapi.h>

#include <string_view>

#include "shell/window_rules.hpp"

namespace zelvor::windows {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE: 20 since Windows 10 20H1, 19 before it;
// mingw's dwmapi.h names neither.
constexpr DWORD kDarkModeAttribute = 20;
constexpr DWORD kDarkModeAttributeBefore20H1 = 19;

bool appsPreferDark() {
  DWORD lightTheme = 1;
  DWORD size = sizeof(lightTheme);
  // Absent (older systems, Wine): light, as those systems have no dark setting.
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &lightTheme, &size);
  // A value of another type fails the RRF_RT_REG_DWORD filter, so it too counts as light.
  return status == ERROR_SUCCESS && lightTheme == 0;
}

bool highContrastOn() {
  HIGHCONTRASTW contrast{};
  // The call fails without the size, and high contrast would then read as off.
  contrast.cbSize = sizeof(contrast);
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) != FALSE &&
         (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

HRESULT dwmSetAttribute(HWND window, DWORD attribute, const void* value, DWORD size) {
  return DwmSetWindowAttribute(window, attribute, value, size);
}

FrameAttributeSetter gSetFrameAttribute = &dwmSetAttribute;

}  // namespace

void setFrameAttributeSetter(FrameAttributeSetter setter) {
  // Null restores the real call, so applyFrameTheme can use the pointer unchecked.
  gSetFrameAttribute = setter != nullptr ? setter : &dwmSetAttribute;
}

Theme currentSystemTheme() { return systemTheme(appsPreferDark(), highContrastOn()); }

void applyFrameTheme(HWND window, Theme theme) {
  // The attribute takes a four-byte BOOL, not a one-byte bool.
  const BOOL dark = theme == Theme::Dark ? TRUE : FALSE;
  // A system without the attribute keeps its one frame colour.
  if (FAILED(gSetFrameAttribute(window, kDarkModeAttribute, &dark, sizeof(dark))))
    (void)gSetFrameAttribute(window, kDarkModeAttributeBefore20H1, &dark, sizeof(dark));
}

bool isColourSettingChange(LPARAM lParam) {
  // The message may carry no text, and a string view must not be built from null.
  if (lParam == 0) return false;
  return std::wstring_view(reinterpret_cast<const wchar_t*>(lParam)) == L"ImmersiveColorSet";
}

}  // namespace zelvor::windows
