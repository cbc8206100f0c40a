// The system's light/dark choice as GTK publishes it (XSETTINGS theme name and
// the dark-variant preference), read into the portable theme rule. Pure, so
// it is testable without a display.
#pragma once

#include <string_view>

#include "shell/app_definition.hpp"

namespace zelvor::gtk {

// A high-contrast theme name counts as high contrast; the dark-variant
// preference or a dark theme name counts as the apps' dark setting.
[[nodiscard]] Theme themeFromGtkSettings(bool preferDarkVariant, std::string_view themeName);

}  // namespace zelvor::gtk
