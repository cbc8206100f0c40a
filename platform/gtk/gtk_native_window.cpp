#include "platform/gtk/gtk_native_window.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>

#include "platform/gtk/engine_channel.hpp"
#include "platform/gtk/file_drop.hpp"
#include "platform/gtk/popup_window.hpp"
#include "platform/gtk/system_theme.hpp"
#include "platform/gtk/web_profile.hpp"
#include "shell/diagnostics.hpp"
#include "shell/page_intake.hpp"
#include "shell/url.hpp"
#include "shell/window_rules.hpp"

namespace zelvor::gtk {
namespace {

std::atomic<std::size_t> gPendingEvaluations{0};

// Resize zones of a frameless window, in logical pixels.
constexpr int kResizeBorder = 5;

MonitorInfo monitorInfo(GdkMonitor* monitor) {
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);  // logical units
  const int scale = gdk_monitor_get_scale_factor(monitor);
  MonitorInfo info;
  if (const char* model = gdk_monitor_get_model(monitor)) info.name = model;
  info.size = PhysicalSize{static_cast<std::uint32_t>(geometry.width * scale),
                           static_cast<std::uint32_t>(geometry.height * scale)};
  info.position = PhysicalPosition{geometry.x * scale, geometry.y * scale};
  info.scaleFactor = scale;
  return info;
}

GdkWindowEdge gdkEdge(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::NorthWest: return GDK_WINDOW_EDGE_NORTH_WEST;
    case ResizeEdge::North: return GDK_WINDOW_EDGE_NORTH;
    case ResizeEdge::NorthEast: return GDK_WINDOW_EDGE_NORTH_EAST;
    case ResizeEdge::West: return GDK_WINDOW_EDGE_WEST;
    case ResizeEdge::East: return GDK_WINDOW_EDGE_EAST;
    case ResizeEdge::SouthWest: return GDK_WINDOW_EDGE_SOUTH_WEST;
    case ResizeEdge::South: return GDK_WINDOW_EDGE_SOUTH;
    case ResizeEdge::SouthEast: return GDK_WINDOW_EDGE_SOUTH_EAST;
  }
  return GDK_WINDOW_EDGE_SOUTH_EAST;
}

const char* cursorName(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::NorthWest: return "nw-resize";
    case ResizeEdge::North: return "n-resize";
    case ResizeEdge::NorthEast: return "ne-resize";
    case ResizeEdge::West: return "w-resize";
    case ResizeEdge::East: return "e-resize";
    case ResizeEdge::SouthWest: return "sw-resize";
    case ResizeEdge::South: return "s-resize";
    case ResizeEdge::SouthEast: return "se-resize";
  }
  return "default";
}

Theme systemTheme() {
  gboolean preferDark = FALSE;
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &name,
               nullptr);
  const Theme theme = themeFromGtkSettings(preferDark != FALSE, name != nullptr ? name : "");
  g_free(name);
  return theme;
}

GdkPixbuf* pixbufFromRgba(const RgbaImage& icon) {
  auto* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace

struct GtkNativeWindow::Native final : PageChannelWindow {
  Native(GtkNativeWindow& window_, const WindowSpec& windowSpec, WindowSink& sink_)
      : owner(window_), sink(sink_), definition(windowSpec.definition), schemes(windowSpec.webView.schemes) {}

  GtkNativeWindow& owner;
  WindowSink& sink;
  const WindowDefinition definition;
  const std::map<std::string, SchemeHandler> schemes;  // the view's scheme requests read these
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;  // our reference
  WebProfile* profile = nullptr;
  std::unique_ptr<FileDropTarget> drop;
  gulong themeHandlers[2] = {0, 0};
  PhysicalPosition lastPosition;
  PhysicalSize lastSize;
  Theme lastTheme = Theme::Light;
  bool tornDown = false;
  bool loadFailed = false;     // the current top-level load failed
  bool engineMayDraw = false;  // see onViewDraw
  guint drawDeadline = 0;      // the source that lets the engine draw at the latest

  void raise(WindowEvent event) { sink.onWindowEvent(event); }
  [[nodiscard]] int scale() const { return window != nullptr ? gtk_widget_get_scale_factor(window) : 1; }
  [[nodiscard]] Theme theme() const { return definition.theme.value_or(systemTheme()); }

  // Cuts every tie to GTK and WebKit so that nothing calls back into us.
  void teardown() {
    if (tornDown) return;
    tornDown = true;
    if (drawDeadline != 0) g_source_remove(std::exchange(drawDeadline, 0));
    drop.reset();
    GtkSettings* settings = gtk_settings_get_default();
    for (gulong& id : themeHandlers)
      if (id != 0) g_signal_handler_disconnect(settings, std::exchange(id, 0));
    if (view != nullptr) {
      g_signal_handlers_disconnect_by_data(view, this);
      WebProfile::attachSchemeHandlers(view, nullptr);
    }
    if (content != nullptr) {
      g_signal_handlers_disconnect_by_data(content, this);
      webkit_user_content_manager_unregister_script_message_handler(content, kPageChannelName);
      g_object_unref(std::exchange(content, nullptr));
    }
    if (window != nullptr) g_signal_handlers_disconnect_by_data(window, this);
    view = nullptr;
    window = nullptr;
  }

  // --- window signals -------------------------------------------------------

  static gboolean onDelete(GtkWidget*, GdkEvent*, Native* self) {
    // The core decides: it destroys the window unless a listener vetoes.
    self->raise(window_event::CloseRequested{std::make_shared<Veto>()});
    return TRUE;
  }

  static void onDestroy(GtkWidget*, Native* self) {
    self->teardown();
    self->raise(window_event::Destroyed{});
  }

  static gboolean onConfigure(GtkWidget* widget, GdkEventConfigure* event, Native* self) {
    const int scale = gtk_widget_get_scale_factor(widget);
    GdkRectangle frame{event->x, event->y, event->width, event->height};
    if (GdkWindow* gdkWindow = gtk_widget_get_window(widget)) gdk_window_get_frame_extents(gdkWindow, &frame);
    const PhysicalPosition position{frame.x * scale, frame.y * scale};
    const PhysicalSize size{static_cast<std::uint32_t>(event->width * scale),
                            static_cast<std::uint32_t>(event->height * scale)};
    if (position != self->lastPosition) {
      self->lastPosition = position;
      self->raise(window_event::Moved{position});
    }
    if (size != self->lastSize && self->window != nullptr) {
      self->lastSize = size;
      self->raise(window_event::Resized{size});
    }
    return FALSE;
  }

  static gboolean onFocusIn(GtkWidget*, GdkEventFocus*, Native* self) {
    if (self->view != nullptr) gtk_widget_grab_focus(GTK_WIDGET(self->view));
    self->raise(window_event::Focused{true});
    return FALSE;
  }

  static gboolean onFocusOut(GtkWidget*, GdkEventFocus*, Native* self) {
    self->raise(window_event::Focused{false});
    return FALSE;
  }

  static void onScaleFactor(GObject*, GParamSpec*, Native* self) {
    self->raise(window_event::ScaleFactorChanged{static_cast<double>(self->scale()), self->owner.innerSize()});
  }

  static void onSystemThemeChanged(GObject*, GParamSpec*, Native* self) {
    if (self->definition.theme) return;  // a fixed theme does not follow the system
    const Theme now = systemTheme();
    if (now == self->lastTheme) return;
    self->lastTheme = now;
    // The engine reads the page's preferred colour scheme from the same settings.
    self->raise(window_event::ThemeChanged{now});
  }

  // --- web view signals -----------------------------------------------------

  // The top-level address only: sub-frames never change it. It changes when
  // the provisional load starts, before the new document's scripts run.
  static void onUri(WebKitWebView* view, GParamSpec*, Native* self) {
    const char* uri = webkit_web_view_get_uri(view);
    if (uri != nullptr && *uri != '\0') self->sink.onNavigationStarting(uri);
  }

  // The engine's own close (a script-opened view, or a single history entry).
  static void onEngineClose(WebKitWebView*, Native* self) { self->owner.destroy(); }

  // Until the first page has committed, the view's draws are not handed to
  // the engine. With nothing loaded it would paint only its background, and
  // a draw that meets the web process's start-up half-way blocks this thread
  // in the engine's wait for the web process's first paint, up to its 500 ms
  // limit, while the web process is itself waiting for this thread (the page
  // and network processes sit idle until the limit ends the wait). The
  // window shows its own background meanwhile.
  // A deadline lets the engine draw in any case, so a start on a busy
  // machine can be slow but never waits for a commit that waits for a draw.
  static constexpr guint kDrawDeadlineMs = 1000;
  static gboolean onViewDraw(GtkWidget*, cairo_t*, Native* self) { return self->engineMayDraw ? FALSE : TRUE; }
  static gboolean onDrawDeadline(gpointer data) {
    auto* self = static_cast<Native*>(data);
    self->drawDeadline = 0;
    self->letEngineDraw();
    return G_SOURCE_REMOVE;
  }
  void letEngineDraw() {
    if (engineMayDraw) return;
    engineMayDraw = true;
    if (drawDeadline != 0) g_source_remove(std::exchange(drawDeadline, 0));
    if (view != nullptr) gtk_widget_queue_draw(GTK_WIDGET(view));
  }

  // A load that failed (a TLS failure taken over for a retry included) is
  // no finished page: its FINISHED step is not reported. Nor does it end the
  // draw hold: a failure shown as an error page ends it in onLoadFailed, and
  // one started again leaves it to the retried load, whose commit comes a
  // few milliseconds later; a first draw in between would hold this thread
  // (and the retry) for as long as the engine's first paint takes.
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent step, Native* self) {
    if (step == WEBKIT_LOAD_COMMITTED || (step == WEBKIT_LOAD_FINISHED && !self->loadFailed)) self->letEngineDraw();
    if (step == WEBKIT_LOAD_STARTED) {
      self->loadFailed = false;
    } else if (step == WEBKIT_LOAD_FINISHED && !self->loadFailed) {
      self->sink.onPageLoaded();
    }
  }

  static gboolean onLoadFailed(WebKitWebView* view, WebKitLoadEvent, const char* failingUri, GError* error,
                               Native* self) {
    self->loadFailed = true;
    if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) &&
        self->profile->takeOverCancelledLoad(view, failingUri))
      return TRUE;  // started again, no error page
    self->letEngineDraw();
    reportLoadFailure(failingUri, error);
    return FALSE;  // the engine's own error page
  }

  // A page that failed shows the engine's error page and nothing else says
  // why; the line names the origin only, as the path and query may carry the
  // dealer's own data. A load the page or the policy stopped is no failure.
  static void reportLoadFailure(const char* failingUri, const GError* error) {
    if (error == nullptr || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
      return;
    std::string origin = "a page";
    if (auto url = Url::parse(failingUri != nullptr ? failingUri : "")) {
      origin = url->scheme() + "://" + url->host();
      if (auto port = url->explicitPort()) origin += ":" + std::to_string(*port);
    }
    writeDiagnostic("the page at " + origin + " could not be loaded: " + error->message);
  }

  static gboolean onTlsFailure(WebKitWebView* view, const char* failingUri, GTlsCertificate* certificate,
                               GTlsCertificateFlags errors, Native* self) {
    self->loadFailed = true;
    return self->profile->takeOverTlsFailure(view, failingUri, certificate, static_cast<unsigned>(errors)) ? TRUE
                                                                                                           : FALSE;
  }

  static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, Native* self) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;  // strings only
    gchar* raw = jsc_value_to_string(value);
    // The window may be gone once this returns; the text is ours to free.
    takePageText(std::string_view(raw), *self, self->sink);
    g_free(raw);
  }

  void closeFromPage() override { owner.destroy(); }

  // Edge resizing for frameless windows; a decorated window leaves it to its frame.
  void onPageMouse(Mouse mouse) override {
    if (window == nullptr || definition.decorations || !gtk_window_get_resizable(GTK_WINDOW(window)) ||
        gtk_window_is_maximized(GTK_WINDOW(window)))
      return;
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdkWindow));
    int x = 0, y = 0;
    gdk_window_get_device_position(gdkWindow, gdk_seat_get_pointer(seat), &x, &y, nullptr);
    const auto edge =
        resizeEdgeAt(x, y, gdk_window_get_width(gdkWindow), gdk_window_get_height(gdkWindow), kResizeBorder);
    GdkCursor* cursor = edge ? gdk_cursor_new_from_name(gdk_window_get_display(gdkWindow), cursorName(*edge)) : nullptr;
    gdk_window_set_cursor(gdkWindow, cursor);
    if (cursor != nullptr) g_object_unref(cursor);
    if (edge && mouse == Mouse::LeftPressed) {
      int rootX = 0, rootY = 0;
      gdk_window_get_root_coords(gdkWindow, x, y, &rootX, &rootY);
      gtk_window_begin_resize_drag(GTK_WINDOW(window), gdkEdge(*edge), 1, rootX, rootY, GDK_CURRENT_TIME);
    }
  }

  static void onEvaluated(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    // The result is discarded, but the call is finished so the engine frees it.
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value != nullptr) g_object_unref(value);
    if (error != nullptr) g_error_free(error);
    --gPendingEvaluations;
  }
};

GtkNativeWindow::GtkNativeWindow(const WindowSpec& windowSpec, WindowSink& sink)
    : n_(std::make_unique<Native>(*this, windowSpec, sink)) {}

Result<std::unique_ptr<GtkNativeWindow>> GtkNativeWindow::create(const WindowSpec& windowSpec, WindowSink& sink) {
  const WindowDefinition& def = windowSpec.definition;
  // Checked again here: the backend is handed specs by tests as well as by the core.
  if (auto icon = checkIcon(windowSpec.icon); !icon) return std::unexpected(icon.error());

  auto profile = WebProfile::forFolder(windowSpec.webView.profileFolder, windowSpec.webView.extraCaFile);
  if (!profile) return std::unexpected(profile.error());
  // The engine knows the host scheme under its own name, so addresses are
  // loaded unchanged; the Windows engine needs the https sub-host form instead.
  for (const auto& [scheme, handler] : windowSpec.webView.schemes) (*profile)->registerScheme(scheme);

  std::unique_ptr<GtkNativeWindow> self(new GtkNativeWindow(windowSpec, sink));
  Native& n = *self->n_;
  n.profile = *profile;

  // Native window.
  n.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(n.window);
  gtk_window_set_title(window, def.title.c_str());
  // GDK's logical unit is the definition's logical pixel: it scales by the
  // monitor's scale factor (GDK_SCALE on X11).
  gtk_window_set_default_size(window, toLogicalUnits(def.width), toLogicalUnits(def.height));
  gtk_window_set_resizable(window, def.resizable);
  gtk_window_set_decorated(window, def.decorations);
  if (auto minSize = def.minSize(), maxSize = def.maxSize(); minSize || maxSize) {
    GdkGeometry hints{};
    int mask = 0;
    if (minSize) {
      hints.min_width = toLogicalUnits(minSize->width);
      hints.min_height = toLogicalUnits(minSize->height);
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (maxSize) {
      hints.max_width = toLogicalUnits(maxSize->width);
      hints.max_height = toLogicalUnits(maxSize->height);
      mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  }
  gtk_window_set_keep_above(window, def.alwaysOnTop);
  gtk_window_set_skip_taskbar_hint(window, def.skipTaskbar);
  gtk_window_set_focus_on_map(window, def.focus);
  // X11 has no per-window capture protection; contentProtected cannot be honoured here.
  GdkPixbuf* icon = pixbufFromRgba(windowSpec.icon);
  gtk_window_set_icon(window, icon);
  g_object_unref(icon);
  if (def.transparent) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(n.window)))
      gtk_widget_set_visual(n.window, visual);
    gtk_widget_set_app_paintable(n.window, TRUE);
  }

  // Web view: the layer script first, then the bridge's scripts in order,
  // each at document start in the top frame only.
  n.content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(n.content, kPageChannelName);
  auto addScript = [&](const std::string& source) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(n.content, script);
    webkit_user_script_unref(script);
  };
  addScript(engineLayerScript());
  for (const std::string& source : windowSpec.webView.initScripts) addScript(source);

  // Context menu on, developer tools off. The engine has no Ctrl+wheel or
  // Ctrl+plus zoom of its own, so zoom stays off without a setting.
  // additionalBrowserArgs are WebView2 arguments and mean nothing here.
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  if (def.userAgent) webkit_settings_set_user_agent(settings, def.userAgent->c_str());
  n.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", n.profile->context(),
                                        "user-content-manager", n.content, "settings", settings, nullptr));
  g_object_unref(settings);
  if (def.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(n.view, &clear);
  }
  gtk_container_add(GTK_CONTAINER(n.window), GTK_WIDGET(n.view));
  WebProfile::attachSchemeHandlers(n.view, &n.schemes);

  // Downloads, permission requests and title changes get no handler: the
  // engine's defaults apply. New-window requests would go nowhere here (this
  // engine opens no pop-up of its own), so they get a plain pop-up like the
  // one a WebView2 engine would show.
  handleNewWindowRequests(n.view);
  g_signal_connect(n.view, "notify::uri", G_CALLBACK(&Native::onUri), &n);
  g_signal_connect(n.view, "close", G_CALLBACK(&Native::onEngineClose), &n);
  g_signal_connect(n.view, "load-failed-with-tls-errors", G_CALLBACK(&Native::onTlsFailure), &n);
  g_signal_connect(n.view, "load-failed", G_CALLBACK(&Native::onLoadFailed), &n);
  g_signal_connect(n.view, "load-changed", G_CALLBACK(&Native::onLoadChanged), &n);
  g_signal_connect(n.view, "draw", G_CALLBACK(&Native::onViewDraw), &n);
  g_signal_connect(n.content, pageChannelSignal().c_str(), G_CALLBACK(&Native::onScriptMessage), &n);
  if (windowSpec.webView.fileDropEnabled)
    n.drop =
        std::make_unique<FileDropTarget>(GTK_WIDGET(n.view), [&n](WindowEvent& event) { n.sink.onWindowEvent(event); });

  g_signal_connect(n.window, "delete-event", G_CALLBACK(&Native::onDelete), &n);
  g_signal_connect(n.window, "destroy", G_CALLBACK(&Native::onDestroy), &n);
  g_signal_connect(n.window, "configure-event", G_CALLBACK(&Native::onConfigure), &n);
  g_signal_connect(n.window, "focus-in-event", G_CALLBACK(&Native::onFocusIn), &n);
  g_signal_connect(n.window, "focus-out-event", G_CALLBACK(&Native::onFocusOut), &n);
  g_signal_connect(n.window, "notify::scale-factor", G_CALLBACK(&Native::onScaleFactor), &n);
  GtkSettings* gtkSettings = gtk_settings_get_default();
  n.themeHandlers[0] =
      g_signal_connect(gtkSettings, "notify::gtk-theme-name", G_CALLBACK(&Native::onSystemThemeChanged), &n);
  n.themeHandlers[1] = g_signal_connect(gtkSettings, "notify::gtk-application-prefer-dark-theme",
                                        G_CALLBACK(&Native::onSystemThemeChanged), &n);
  n.lastTheme = n.theme();

  // Placement. The window is realized (not shown) so that it has a monitor.
  gtk_widget_realize(n.window);
  GdkWindow* gdkWindow = gtk_widget_get_window(n.window);
  if (def.theme && GDK_IS_X11_WINDOW(gdkWindow))
    // The closest per-window form of a frame theme on X11: the window manager's variant hint.
    gdk_x11_window_set_theme_variant(gdkWindow, const_cast<char*>(*def.theme == Theme::Dark ? "dark" : "light"));
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdkWindow), gdkWindow);
  const int scale = monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1;
  const PhysicalSize client{static_cast<std::uint32_t>(toLogicalUnits(def.width) * scale),
                            static_cast<std::uint32_t>(toLogicalUnits(def.height) * scale)};
  if (def.center && monitor != nullptr) {
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);  // the full monitor, not the work area
    const PhysicalPosition origin = centredClientOrigin(
        PhysicalRect{area.x * scale, area.y * scale, area.width * scale, area.height * scale}, client);
    gtk_window_move(window, origin.x / scale, origin.y / scale);
    n.lastPosition = origin;
  } else if (auto position = def.position()) {
    gtk_window_move(window, toLogicalUnits(position->x), toLogicalUnits(position->y));
    n.lastPosition = PhysicalPosition{toLogicalUnits(position->x) * scale, toLogicalUnits(position->y) * scale};
  }
  n.lastSize = client;
  if (def.maximized) gtk_window_maximize(window);
  if (def.fullscreen) gtk_window_fullscreen(window);

  // The load is asked for before the view is shown, so the web process
  // starts on it before the first draws (see onViewDraw). The page itself is
  // requested only once the loop runs, so it sees no difference.
  webkit_web_view_load_uri(n.view, windowSpec.webView.url.c_str());
  n.drawDeadline = g_timeout_add(Native::kDrawDeadlineMs, &Native::onDrawDeadline, &n);

  gtk_widget_show(GTK_WIDGET(n.view));
  if (def.visible) {
    if (def.focus) {
      gtk_window_present(window);
    } else {
      gtk_widget_show(n.window);
    }
  }
  gtk_widget_grab_focus(GTK_WIDGET(n.view));
  return self;
}

GtkNativeWindow::~GtkNativeWindow() {
  GtkWidget* window = n_->window;
  n_->teardown();
  if (window != nullptr) gtk_widget_destroy(window);
}

void GtkNativeWindow::evaluateScript(const std::string& script) {
  if (n_->view == nullptr) return;  // the window is going: dropped silently
  ++gPendingEvaluations;
  webkit_web_view_evaluate_javascript(n_->view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, &Native::onEvaluated, nullptr);
}

void GtkNativeWindow::destroy() {
  // "destroy" tears the window down and raises Destroyed (Native::onDestroy).
  if (n_->window != nullptr) gtk_widget_destroy(n_->window);
}

NativeHandle GtkNativeWindow::nativeHandle() const { return n_->window; }

double GtkNativeWindow::scaleFactor() const { return n_->scale(); }

PhysicalPosition GtkNativeWindow::innerPosition() const {
  if (n_->window == nullptr) return {};
  int x = 0, y = 0;
  if (GdkWindow* w = gtk_widget_get_window(n_->window)) gdk_window_get_origin(w, &x, &y);
  return PhysicalPosition{x * n_->scale(), y * n_->scale()};
}

PhysicalPosition GtkNativeWindow::outerPosition() const {
  if (n_->window == nullptr) return {};
  GdkRectangle frame{0, 0, 0, 0};
  if (GdkWindow* w = gtk_widget_get_window(n_->window)) gdk_window_get_frame_extents(w, &frame);
  return PhysicalPosition{frame.x * n_->scale(), frame.y * n_->scale()};
}

PhysicalSize GtkNativeWindow::innerSize() const {
  if (n_->window == nullptr) return {};
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(n_->window), &width, &height);
  return PhysicalSize{static_cast<std::uint32_t>(width * n_->scale()),
                      static_cast<std::uint32_t>(height * n_->scale())};
}

PhysicalSize GtkNativeWindow::outerSize() const {
  if (n_->window == nullptr) return {};
  GdkRectangle frame{0, 0, 0, 0};
  if (GdkWindow* w = gtk_widget_get_window(n_->window)) gdk_window_get_frame_extents(w, &frame);
  return PhysicalSize{static_cast<std::uint32_t>(frame.width * n_->scale()),
                      static_cast<std::uint32_t>(frame.height * n_->scale())};
}

namespace {
bool hasState(GtkWidget* window, GdkWindowState state) {
  if (window == nullptr) return false;
  GdkWindow* w = gtk_widget_get_window(window);
  return w != nullptr && (gdk_window_get_state(w) & state) != 0;
}
}  // namespace

bool GtkNativeWindow::isFullscreen() const { return hasState(n_->window, GDK_WINDOW_STATE_FULLSCREEN); }
bool GtkNativeWindow::isMinimized() const { return hasState(n_->window, GDK_WINDOW_STATE_ICONIFIED); }
bool GtkNativeWindow::isMaximized() const { return hasState(n_->window, GDK_WINDOW_STATE_MAXIMIZED); }

bool GtkNativeWindow::isDecorated() const {
  return n_->window != nullptr && gtk_window_get_decorated(GTK_WINDOW(n_->window));
}

bool GtkNativeWindow::isResizable() const {
  return n_->window != nullptr && gtk_window_get_resizable(GTK_WINDOW(n_->window));
}

bool GtkNativeWindow::isVisible() const { return n_->window != nullptr && gtk_widget_get_visible(n_->window); }

std::string GtkNativeWindow::title() const {
  const char* title = n_->window != nullptr ? gtk_window_get_title(GTK_WINDOW(n_->window)) : nullptr;
  return title != nullptr ? title : "";
}

Theme GtkNativeWindow::theme() const { return n_->theme(); }

std::optional<MonitorInfo> GtkNativeWindow::currentMonitor() const {
  if (n_->window == nullptr) return std::nullopt;
  GdkWindow* w = gtk_widget_get_window(n_->window);
  if (w == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(w), w);
  if (monitor == nullptr) return std::nullopt;
  return monitorInfo(monitor);
}

std::optional<MonitorInfo> GtkNativeWindow::primaryMonitor() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // An X server may have no primary output configured (Xvfb never has one,
  // and neither has a desktop whose user never chose one); GDK then reports
  // none. Windows always names a primary monitor and the page reads null as
  // "no monitor at all", so the first monitor GDK enumerates stands in: on a
  // one-monitor system "availableMonitors" is then [primaryMonitor], as there.
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return std::nullopt;
  return monitorInfo(monitor);
}

std::vector<MonitorInfo> GtkNativeWindow::availableMonitors() const {
  std::vector<MonitorInfo> out;
  GdkDisplay* display = gdk_display_get_default();
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
    out.push_back(monitorInfo(gdk_display_get_monitor(display, i)));
  return out;
}

std::size_t GtkNativeWindow::pendingEvaluations() { return gPendingEvaluations.load(); }

}  // namespace zelvor::gtk
