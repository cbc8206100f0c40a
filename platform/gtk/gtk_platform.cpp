#include "platform/gtk/gtk_platform.hpp"

#include <gtk/gtk.h>

#include <filesystem>
#include <system_error>

#include "platform/gtk/glib_loop.hpp"
#include "platform/gtk/gtk_native_window.hpp"
#include "platform/gtk/question_box.hpp"
#include "shell/private_access.hpp"
#include "shell/utf8_path.hpp"

namespace zelvor::gtk {

void GtkPlatform::nameApplication(const std::string& identifier) {
  // GTK names the window after the program: X11's WM_CLASS instance and,
  // under Wayland, the xdg-toplevel app id. Set before GTK starts.
  identifier_ = identifier;
  g_set_prgname(identifier.c_str());
}

Result<std::unique_ptr<UiLoop>> GtkPlatform::createLoop(UiThread& ui) {
  if (!gtk_init_check(nullptr, nullptr)) return fail("failed to initialise GTK: cannot open the display");
  // WM_CLASS's class part would otherwise be the program name with a capital
  // first letter; the desktop entry's StartupWMClass names the identifier.
  if (!identifier_.empty()) gdk_set_program_class(identifier_.c_str());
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

Result<void> GtkPlatform::createProfileFolder(const std::string& folder) {
  // A profile the user moved elsewhere and linked to is kept private where
  // it lies; the access seam itself never follows a link.
  std::error_code ec;
  if (std::filesystem::is_symlink(pathFromUtf8(folder), ec)) {
    const auto target = std::filesystem::canonical(pathFromUtf8(folder), ec);
    if (ec) return fail(ec.message());
    return keepFolderPrivate(utf8FromPath(target));
  }
  return keepFolderPrivate(folder);
}

void GtkPlatform::showQuestionBox(const QuestionBoxRequest& request, std::move_only_function<void(bool)> answer) {
  gtk::showQuestionBox(request, std::move(answer));
}

std::expected<void, OsError> GtkPlatform::openWithDefaultHandler(const std::string& uri) {
  // The desktop's own way to open an address: the handler registered for its
  // scheme (x-scheme-handler/https, mailto, tel), started with the address as
  // one argument. GIO's lookup and launch may run on any thread.
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
  OsError failure{error != nullptr ? error->message : "no handler could be started",
                  error != nullptr ? error->code : 0};
  if (error != nullptr) g_error_free(error);
  return std::unexpected(std::move(failure));
}

}  // namespace zelvor::gtk

namespace zelvor {

std::unique_ptr<Platform> makePlatform() { return std::make_unique<gtk::GtkPlatform>(); }

}  // namespace zelvor
