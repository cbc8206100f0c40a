#include "platform/gtk/system_theme.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "shell/window_rules.hpp"

namespace zelvor::gtk {

Theme themeFromGtkSettings(bool preferDarkVariant, std::string_view themeName) {
  std::string name(themeName);
  std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool highContrast = name.find("highcontrast") != std::string::npos;
  // "Adwaita-dark" or "Adwaita:dark": the variant GTK and WebKit read from the name.
  const bool darkName = name.ends_with("-dark") || name.ends_with(":dark");
  return systemTheme(preferDarkVariant || darkName, highContrast);
}

}  // namespace zelvor::gtk
