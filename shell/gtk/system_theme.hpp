// The system's light/dark choice as GTK publishes it (XSETTINGS theme name and
// the dark-variant preference). Pure, so it is testable without a display.
#pragma once

#include <string_view>

#include "shell/app_definition.hpp"

namespace zelvor::gtk {

// Dark when the settings ask for a dark variant and the theme is not a high
// contrast one; light otherwise (the rule the Windows backend applies).
[[nodiscard]] Theme themeFromGtkSettings(bool preferDarkVariant, std::string_view themeName);

}  // namespace zelvor::gtk
