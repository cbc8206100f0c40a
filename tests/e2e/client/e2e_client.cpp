// The client as the end-to-end tests and the start-up bench run it: the real
// start-up (`runApplication`, GTK backend, the subsystem wiring) with the
// build's definition pointed at a loopback portal. It reports on stdout, one
// line each, what the tests watch for, and takes commands on stdin.
//
//   zelvor-e2e-client --origin URL [--ca FILE] [--veto-close] [--settle-before-close] [--quiet] [--reports-only]
//                     [--echo-command] [--updater prompt|events] [--endpoint URL] [--pubkey BASE64]
//
// The updater is off unless --updater switches on one of its flows; --endpoint
// replaces the update endpoint derived from the origin, --pubkey the update key.
//
// --settle-before-close holds a close request that nobody vetoed until the
// engine has finished every script started so far (at most 10 s): what the
// page's close listeners post then reaches the client, and is printed, before
// the window and its page go.
//
// --reports-only prints only the page messages that are test reports (calls
// of "bridge-e2e-report"), so page storms do not flood the test's output.
// Output: "ready XID", "message URL<TAB>TEXT" (with currentUrl at delivery),
// "event NAME [DETAIL]", "exit CODE" and the answers to the commands below.
// With --updater the first line is "process PID<TAB>ARG<TAB>..." (the
// arguments without the program name), so a restart shows who started.
// Commands: "eval JS", "evalmany N", "url", "close", "wmdelete", "zoom", "geometry",
// "pending", "pendingzero", "theme NAME", "dragsource X Y PATH[<TAB>PATH...]",
// "scope PATH" (whether the file-system scope allows it), "boxes N"
// (answers once N question boxes are mapped: "box XID<TAB>TITLE<TAB>TEXT<TAB>LABELS"
// lines, line breaks in TEXT written as "\n", each followed by a
// "boxjson {xid,title,text,labels,icon,owner}" line with the exact texts,
// then "boxes-end"), "closebox XID", "popups N" (once N pop-ups are
// mapped and loaded: "popup XID URI" lines, then "popups-end"), "popupeval JS" (runs JS in
// every pop-up: "popup-result JSON" each), "check" (the updater's check against
// the origin's endpoint, answered "check TEXT").
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/app_command_table.hpp"
#include "bridge/window_bridge.hpp"
#include "platform/gtk/gtk_native_window.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "shell/process_launcher.hpp"
#include "shell/startup.hpp"
#include "shell/window.hpp"
#include "src/app_definition.hpp"
#include "src/app_wiring.hpp"
#include "updater/update_check.hpp"
#include "updater/update_flow.hpp"

namespace {

using namespace zelvor;

std::mutex gOut;
bool gQuiet = false;
bool gReportsOnly = false;

bool isPrinted(const std::string& text) {
  if (gQuiet) return false;
  if (!gReportsOnly) return true;
  constexpr std::size_t kLongestReport = 1 << 20;
  return text.size() <= kLongestReport && text.find("\"cmd\":\"bridge-e2e-report\"") != std::string::npos;
}

void say(const std::string& line) {
  std::lock_guard lock(gOut);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string describe(const WindowEvent& event) {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        std::ostringstream out;
        auto paths = [&out](const std::vector<std::string>& list) {
          for (const auto& p : list) out << " " << p;
        };
        if constexpr (std::is_same_v<E, window_event::Moved>) {
          out << "moved " << e.position.x << " " << e.position.y;
        } else if constexpr (std::is_same_v<E, window_event::Resized>) {
          out << "resized " << e.size.width << " " << e.size.height;
        } else if constexpr (std::is_same_v<E, window_event::CloseRequested>) {
          out << "close-requested";
        } else if constexpr (std::is_same_v<E, window_event::Destroyed>) {
          out << "destroyed";
        } else if constexpr (std::is_same_v<E, window_event::Focused>) {
          out << (e.focused ? "focus" : "blur");
        } else if constexpr (std::is_same_v<E, window_event::ScaleFactorChanged>) {
          out << "scale-change " << e.scaleFactor << " " << e.size.width << " " << e.size.height;
        } else if constexpr (std::is_same_v<E, window_event::ThemeChanged>) {
          out << "theme-changed " << (e.theme == Theme::Dark ? "dark" : "light");
        } else if constexpr (std::is_same_v<E, window_event::FileDropHovered>) {
          out << "file-drop-hover " << e.position.x << " " << e.position.y;
          paths(e.paths);
        } else if constexpr (std::is_same_v<E, window_event::FileDropped>) {
          out << "file-drop " << e.position.x << " " << e.position.y;
          paths(e.paths);
        } else {
          out << "file-drop-cancelled";
        }
        return out.str();
      },
      event);
}

WebKitWebView* webViewOf(const zelvor::Window& window) {
  NativeWindow* native = window.native();
  if (native == nullptr || native->nativeHandle() == nullptr) return nullptr;
  return WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(native->nativeHandle())));
}

// UI thread, inside a window event: runs the loop until every script handed
// to the engine has finished, or the deadline has passed.
void settleEvaluations() {
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  const guint wake = g_timeout_add(
      50, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (gtk::GtkNativeWindow::pendingEvaluations() != 0 && g_get_monotonic_time() < deadline)
    g_main_context_iteration(nullptr, TRUE);
  g_source_remove(wake);
}

void provideUris(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, std::vector<std::string>* uris) {
  std::vector<gchar*> list;
  for (auto& uri : *uris) list.push_back(uri.data());
  list.push_back(nullptr);
  gtk_selection_data_set_uris(data, list.data());
}

void forgetUris(gpointer uris, GClosure*) { delete static_cast<std::vector<std::string>*>(uris); }

gboolean announceDragSource(GtkWidget* window, GdkEvent*, gpointer) {
  say("dragsource-ready " + std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(window))));
  return FALSE;
}

// A small window offering files as text/uri-list, for drops driven by xdotool.
void openDragSource(int x, int y, const std::vector<std::string>& paths) {
  GtkWidget* source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(source), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(source), 120, 120);
  gtk_window_move(GTK_WINDOW(source), x, y);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(source), box);
  GtkTargetEntry entry{const_cast<char*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &entry, 1, GDK_ACTION_COPY);
  gtk_drag_source_add_uri_targets(box);
  auto* uris = new std::vector<std::string>;
  for (const std::string& path : paths) {
    gchar* text = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    uris->push_back(text != nullptr ? text : "");
    g_free(text);
  }
  g_signal_connect_data(box, "drag-data-get", G_CALLBACK(&provideUris), uris, &forgetUris, GConnectFlags{});
  g_signal_connect(source, "map-event", G_CALLBACK(&announceDragSource), nullptr);
  gtk_widget_show_all(source);
}

// The close button as the window manager reports it: a WM_PROTOCOLS client
// message carrying WM_DELETE_WINDOW, sent to the top-level X window.
void sendWmDeleteWindow(GtkWidget* widget) {
  GdkWindow* gdkWindow = gtk_widget_get_window(widget);
  Display* display = gdk_x11_display_get_xdisplay(gdk_window_get_display(gdkWindow));
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = gdk_x11_window_get_xid(gdkWindow);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XFlush(display);
}

// Question boxes and pop-ups: top-level windows of this process that are not
// the registry's, mapped on the screen.
std::vector<GtkWidget*> mappedToplevels(bool dialogs, const zelvor::Window* main) {
  std::vector<GtkWidget*> found;
  GList* all = gtk_window_list_toplevels();
  for (GList* it = all; it != nullptr; it = it->next) {
    auto* widget = static_cast<GtkWidget*>(it->data);
    if (!gtk_widget_get_mapped(widget) || (main && main->native() && widget == main->native()->nativeHandle()))
      continue;
    const bool dialog = GTK_IS_MESSAGE_DIALOG(widget);
    const bool popup = !dialog && WEBKIT_IS_WEB_VIEW(gtk_bin_get_child(GTK_BIN(widget)));
    if (dialogs ? dialog : popup) found.push_back(widget);
  }
  g_list_free(all);
  return found;
}

std::string xidOf(GtkWidget* widget) { return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(widget))); }

void listBoxes(const std::vector<GtkWidget*>& boxes) {
  for (GtkWidget* box : boxes) {
    std::string labels;
    for (int response : {GTK_RESPONSE_ACCEPT, GTK_RESPONSE_REJECT, GTK_RESPONSE_YES, GTK_RESPONSE_NO}) {
      GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), response);
      if (button == nullptr) continue;
      labels += (labels.empty() ? "" : "|") + std::string(gtk_button_get_label(GTK_BUTTON(button)));
    }
    gchar* text = nullptr;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    g_object_get(box, "text", &text, "message-type", &type, nullptr);
    const std::string exact = text != nullptr ? text : "";
    g_free(text);
    std::string oneLine;
    for (char c : exact) oneLine += c == '\n' ? std::string("\\n") : std::string(1, c);
    const std::string title = gtk_window_get_title(GTK_WINDOW(box));
    say("box " + xidOf(box) + "\t" + title + "\t" + oneLine + "\t" + labels);
    GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(box));
    nlohmann::json labelList = nlohmann::json::array();
    for (std::size_t start = 0; !labels.empty() && start <= labels.size();) {
      const auto bar = labels.find('|', start);
      labelList.push_back(labels.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      start = bar == std::string::npos ? labels.size() + 1 : bar + 1;
    }
    const char* icon = type == GTK_MESSAGE_INFO      ? "info"
                       : type == GTK_MESSAGE_WARNING ? "warning"
                       : type == GTK_MESSAGE_ERROR   ? "error"
                                                     : "other";
    say("boxjson " + nlohmann::json{{"xid", xidOf(box)},
                                    {"title", title},
                                    {"text", exact},
                                    {"labels", labelList},
                                    {"icon", icon},
                                    {"owner", owner != nullptr ? nlohmann::json(xidOf(GTK_WIDGET(owner))) : nullptr}}
                         .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  say("boxes-end");
}

// Answers once `count` windows of the kind are mapped, polling on the UI thread.
void whenMapped(bool dialogs, std::size_t count, std::weak_ptr<zelvor::Window> main) {
  struct Wait {
    bool dialogs;
    std::size_t count;
    std::weak_ptr<zelvor::Window> main;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 20,
      +[](gpointer data) -> gboolean {
        auto* wait = static_cast<Wait*>(data);
        auto registered = wait->main.lock();
        auto found = mappedToplevels(wait->dialogs, registered.get());
        if (found.size() != wait->count) return G_SOURCE_CONTINUE;
        // A pop-up counts once its first page has loaded.
        for (GtkWidget* popup : wait->dialogs ? std::vector<GtkWidget*>{} : found) {
          auto* view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(popup)));
          const char* uri = webkit_web_view_get_uri(view);
          if (uri == nullptr || *uri == '\0' || std::string(uri) == "about:blank" || webkit_web_view_is_loading(view))
            return G_SOURCE_CONTINUE;
        }
        if (wait->dialogs) {
          listBoxes(found);
        } else {
          for (GtkWidget* popup : found) {
            const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(popup))));
            say("popup " + xidOf(popup) + " " + (uri ? uri : ""));
          }
          say("popups-end");
        }
        return G_SOURCE_REMOVE;
      },
      new Wait{dialogs, count, std::move(main)}, +[](gpointer data) { delete static_cast<Wait*>(data); });
}

void onPopupEvaluated(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  gchar* json = value != nullptr ? jsc_value_to_json(value, 0) : nullptr;
  say("popup-result " + std::string(json != nullptr ? json : (error != nullptr ? error->message : "null")));
  g_free(json);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) g_error_free(error);
}

// Runs on the stdin thread; window work is posted to the UI thread.
void command(const std::shared_ptr<AppCore>& core, const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  std::string rest;
  std::getline(in >> std::ws, rest);
  auto window = core->windows().find("main");
  if (verb == "eval") {
    if (!window) return say("eval-failed no window");
    if (auto posted = window->evaluateScript(rest); !posted) say("eval-failed " + posted.error().text);
  } else if (verb == "evalmany") {
    const int count = std::stoi(rest);
    for (int i = 0; i < count && window; ++i) (void)window->evaluateScript("void " + std::to_string(i));
    say("evalmany-posted");
  } else if (verb == "check") {
    // On the task runner, as the updater's flows run it, with the platform's proxy answer.
    core->spawnTask([core] {
      auto update = updater::runCheck(core->definition().updater, core->definition().version);
      say("check " + (update ? "offered " + update->version : update.error().text));
    });
  } else if (verb == "url") {
    say("url " + (window ? window->currentUrl() : std::string()));
  } else {
    (void)core->postToUiThread([core, verb, rest, window] {
      NativeWindow* native = window ? window->native() : nullptr;
      if (verb == "close" && native) {
        gtk_window_close(GTK_WINDOW(native->nativeHandle()));  // the path of a WM_DELETE_WINDOW
      } else if (verb == "wmdelete" && native) {
        sendWmDeleteWindow(GTK_WIDGET(native->nativeHandle()));
      } else if (verb == "zoom" && window) {
        WebKitWebView* view = webViewOf(*window);
        say("zoom " + std::to_string(view != nullptr ? webkit_web_view_get_zoom_level(view) : -1.0));
      } else if (verb == "geometry" && native) {
        const auto inner = native->innerSize();
        const auto position = native->innerPosition();
        say("geometry " + std::to_string(inner.width) + " " + std::to_string(inner.height) + " " +
            std::to_string(position.x) + " " + std::to_string(position.y) + " " +
            std::to_string(native->scaleFactor()));
      } else if (verb == "pending") {
        say("pending " + std::to_string(gtk::GtkNativeWindow::pendingEvaluations()));
      } else if (verb == "pendingzero") {
        // Answers once every evaluation started so far has been finished by the engine.
        g_timeout_add(
            5,
            +[](gpointer) -> gboolean {
              if (gtk::GtkNativeWindow::pendingEvaluations() != 0) return G_SOURCE_CONTINUE;
              say("pending 0");
              return G_SOURCE_REMOVE;
            },
            nullptr);
      } else if (verb == "boxes" || verb == "popups") {
        whenMapped(verb == "boxes", std::stoul(rest), window);
      } else if (verb == "closebox") {
        for (GtkWidget* box : mappedToplevels(true, window.get()))
          if (xidOf(box) == rest) gtk_window_close(GTK_WINDOW(box));  // the path of the frame's close button
      } else if (verb == "popupeval") {
        for (GtkWidget* popup : mappedToplevels(false, window.get()))
          webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(popup))), rest.c_str(), -1,
                                              nullptr, nullptr, nullptr, &onPopupEvaluated, nullptr);
      } else if (verb == "theme") {
        g_object_set(gtk_settings_get_default(), "gtk-theme-name", rest.c_str(), nullptr);
      } else if (verb == "dragsource") {
        std::istringstream args(rest);
        int x = 0, y = 0;
        args >> x >> y >> std::ws;
        // Several paths are separated by tabs; a path may hold spaces.
        std::vector<std::string> paths;
        for (std::string path; std::getline(args, path, '\t');) paths.push_back(path);
        openDragSource(x, y, paths);
      } else if (verb == "scope") {
        say(std::string("scope ") + (core->state().fileSystemScope.isAllowed(rest) ? "allowed " : "denied ") + rest);
      } else {
        say("unknown " + verb);
      }
    });
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string origin, ca;
  std::string updaterFlow, endpoint, pubkey;
  bool vetoClose = false;
  bool settleBeforeClose = false;
  bool echoCommand = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--origin" && i + 1 < argc)
      origin = argv[++i];
    else if (arg == "--ca" && i + 1 < argc)
      ca = argv[++i];
    else if (arg == "--updater" && i + 1 < argc)
      updaterFlow = argv[++i];
    else if (arg == "--endpoint" && i + 1 < argc)
      endpoint = argv[++i];
    else if (arg == "--pubkey" && i + 1 < argc)
      pubkey = argv[++i];
    else if (arg == "--veto-close")
      vetoClose = true;
    else if (arg == "--settle-before-close")
      settleBeforeClose = true;
    else if (arg == "--echo-command")
      echoCommand = true;
    else if (arg == "--quiet")
      gQuiet = true;
    else if (arg == "--reports-only")
      gReportsOnly = true;
  }
  auto built = buildAppDefinition();
  if (!built) {
    std::fprintf(stderr, "%s\n", built.error().text.c_str());
    return 101;
  }
  auto definition = std::make_shared<AppDefinition>(**built);
  if (!origin.empty()) {
    auto url = Url::parse(origin);
    if (!url) {
      std::fprintf(stderr, "bad --origin: %s\n", url.error().text.c_str());
      return 2;
    }
    definition->portalUrl = *url;
    definition->devPortalUrl = *url;
    // The update endpoint shares the portal's origin, as in a build made for it.
    std::string base = url->text();
    while (base.ends_with('/')) base.pop_back();
    if (auto derived = Url::parse(base + "/soft/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D"))
      definition->updater.endpoints = std::vector<Url>{*derived};
  }
  if (!endpoint.empty()) {
    auto url = Url::parse(endpoint);
    if (!url) {
      std::fprintf(stderr, "bad --endpoint: %s\n", url.error().text.c_str());
      return 2;
    }
    definition->updater.endpoints = std::vector<Url>{*url};
  }
  if (!pubkey.empty()) definition->updater.publicKey = pubkey;
  definition->updater.extraCaFile = ca;
  // Off unless asked for: the e2e portal's endpoint has nothing worth offering.
  definition->updater.active = updaterFlow == "prompt" || updaterFlow == "events";
  definition->updater.showDialog = updaterFlow == "prompt";
  if (definition->updater.active) {
    std::string line = "process " + std::to_string(::getpid());
    for (int i = 1; i < argc; ++i) line += std::string("\t") + argv[i];
    say(line);
  }

  StartupHooks hooks = makeStartupHooks();
  if (echoCommand) {
    // Bridge tests: an `echo` command answers with its `value`, so replies of any shape and size can be sent.
    auto table = std::make_shared<bridge::AppCommandTable>();
    table->add("greet", bridge::greet);
    table->add("echo", [](const bridge::Json& args, bridge::CallResolver& resolver) {
      auto value = args.find("value");
      resolver.resolve(value == args.end() ? bridge::Json(nullptr) : *value);
    });
    auto host = std::make_shared<bridge::BridgeHost>(table);
    hooks.bridge = bridge::makeWindowBridgeFactory(host);
    // The updater's events go through the bridge host the windows use.
    hooks.startUpdater = [host](const std::shared_ptr<AppCore>& core) { updater::startUpdater(core, host); };
  }
  hooks.bridge = [inner = hooks.bridge, vetoClose, settleBeforeClose](
                     AppCore& core, const std::vector<std::string>& labels, const std::string& label) {
    WindowBridge parts = inner ? inner(core, labels, label) : WindowBridge{};
    parts.onPageMessage = [next = std::move(parts.onPageMessage)](zelvor::Window& window, const std::string& text) {
      if (isPrinted(text)) say("message " + window.currentUrl() + "\t" + text);
      if (next) next(window, text);
    };
    parts.attach = [next = std::move(parts.attach), vetoClose, settleBeforeClose](zelvor::Window& window) {
      if (next) next(window);
      // Added after the bridge's own listener, so the page has been told of a close by now.
      window.addListener([vetoClose, settleBeforeClose](WindowEvent& event) {
        if (auto* close = std::get_if<window_event::CloseRequested>(&event)) {
          if (vetoClose) close->veto->veto();
          if (settleBeforeClose && !close->veto->vetoed()) settleEvaluations();
        }
        if (!gQuiet) say("event " + describe(event));
      });
    };
    return parts;
  };
  hooks.onCoreBuilt = [](const std::shared_ptr<AppCore>& core) {
    core->addLoopEventListener([weak = std::weak_ptr(core)](const LoopEvent& event) {
      auto c = weak.lock();
      if (!c) return;
      if (std::holds_alternative<loop_event::Ready>(event)) {
        auto window = c->windows().find("main");
        auto* widget = window && window->native() ? static_cast<GtkWidget*>(window->native()->nativeHandle()) : nullptr;
        say("ready " + std::to_string(widget ? gdk_x11_window_get_xid(gtk_widget_get_window(widget)) : 0));
        // Raw reads: a thread blocked inside stdio would hold stdin's lock, and
        // the exit's fflush(nullptr) would wait for it forever.
        std::thread([weak] {
          std::string pending;
          char buffer[4096];
          for (ssize_t n; (n = ::read(0, buffer, sizeof buffer)) > 0;) {
            pending.append(buffer, static_cast<std::size_t>(n));
            for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
              const std::string line = pending.substr(0, nl);
              pending.erase(0, nl + 1);
              auto c2 = weak.lock();
              if (!c2) return;
              command(c2, line);
            }
          }
        }).detach();
      } else if (auto* exit = std::get_if<loop_event::Exit>(&event)) {
        say("exit " + std::to_string(exit->code));
      }
    });
  };

  gtk::GtkPlatform platform;
  Error error = runApplication(definition, platform, std::move(hooks));
  std::fprintf(stderr, "error while running application: %s\n", error.text.c_str());
  zelvor::process::exitProcessNow(101);
}
