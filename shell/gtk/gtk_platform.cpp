/*
 * Implements the platform interface on GTK, from starting the toolkit to creating windows and
 * finding the data folder. createLoop is the step that initialises GTK, so it has to succeed
 * before createWindow is called. Failures come back as error values with a display text.
 */
#include "shell/gtk/gtk_platform.hpp"

#include <gtk/gtk.h>

#include "shell/gtk/glib_loop.hpp"
#include "shell/gtk/gtk_native_window.hpp"

namespace zelvor::gtk {

Result<std::unique_ptr<UiLoop>> GtkPlatform::createLoop(UiThread& ui) {
  // gtk_init would end the process when no display opens; the check variant returns false, which
  // becomes an ordinary error.
  if (!gtk_init_check(nullptr, nullptr)) return fail("failed to initialise GTK: cannot open the display");
  return std::make_unique<GlibLoop>(ui);
}

Result<std::unique_ptr<NativeWindow>> GtkPlatform::createWindow(const WindowSpec& windowSpec, WindowSink& sink) {
  auto window = GtkNativeWindow::create(windowSpec, sink);
  if (!window) return std::unexpected(window.error());
  return std::unique_ptr<NativeWindow>(std::move(*window));
}

Result<std::string> GtkPlatform::localDataFolder() {
  // $XDG_DATA_HOME, by default ~/.local/share: the local application-data
  // folder's counterpart on this platform.
  const gchar* folder = g_get_user_data_dir();
  if (folder == nullptr || *folder == '\0') return fail("cannot determine the local data folder");
  return std::string(folder);
}

bool GtkPlatform::askQuestion(UiThread& ui, const QuestionBoxRequest& request) {
  (void)ui;
  (void)request;
  return false;
}

}  // namespace zelvor::gtk
