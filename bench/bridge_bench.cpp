// Sequential page-to-host round trips through the bridge, against a bare
// WebKitGTK echo host measured in the same run: the same engine and the same
// page, with a script message handler that answers by evaluating a script.
//
//   bench_bridge [--trips N] [--rounds R]     needs an X display (Xvfb)
//
// Each host runs in a child process of its own (`--bare` / `--ours`), the
// two alternating for R rounds; the best round of each is compared.
//
// Two reference lines come from the client's process as well: its message
// channel answered like the bare echo, and the call protocol's floor (a full
// __HOST_INVOKE__ call answered through the bridge's reply path with no
// decoding or dispatch), which bounds what any host can reach on this engine.
// Calls are therefore judged against the floor, not the echo: `greet`
// (answered on the UI thread) at least 0.90 of the floor's round trips per
// second, App "getAppName" (a task on the task runner) at least 0.75.
// Events: a page emit heard by the page's own listener at least 0.85 of
// "getAppName" (both pay the same task hand-off), and one host event to a
// page holding 100 listeners for it at most 2x the time with one listener.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bridge/call_resolver.hpp"
#include "bridge/json_values.hpp"
#include "bridge/window_bridge.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "shell/startup.hpp"
#include "shell/window.hpp"
#include "src/app_definition.hpp"

namespace {

using Json = nlohmann::json;
constexpr std::string_view kResult = "bench-result ";
constexpr std::string_view kEcho = "bench-echo ";
constexpr std::string_view kHostEvents = "bench-host-events ";

std::string pageUrl(int trips) {
  return "file://" + std::string(ZELVOR_SOURCE_DIR) + "/bench/bridge_site/index.html#trips=" + std::to_string(trips);
}

// --- the bare echo host -------------------------------------------------------

void onEcho(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::string message = text != nullptr ? text : "";
  g_free(text);
  if (message.starts_with(kResult)) {
    std::printf("%s\n", message.c_str());
    std::fflush(stdout);
    gtk_main_quit();
    return;
  }
  std::string script = "window.__echoReply(" + zelvor::bridge::jsonStringLiteral("Hello, " + message + "!") + ")";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

int runBare(int trips) {
  gtk_init(nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "echo");
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  g_signal_connect(content, "script-message-received::echo", G_CALLBACK(onEcho), view);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), pageUrl(trips).c_str());
  gtk_main();
  gtk_widget_destroy(window);
  return 0;
}

// --- the client's own stack -----------------------------------------------------

// The digits after `"key":` in a message the bench page built itself.
std::uint64_t idAfter(const std::string& text, std::string_view key) {
  auto at = text.find(key);
  std::uint64_t id = 0;
  if (at == std::string::npos) return id;
  for (at += key.size(); at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) id = id * 10 + (text[at] - '0');
  return id;
}

int runOurs(int trips) {
  auto built = zelvor::buildAppDefinition();
  if (!built) return 2;
  auto definition = std::make_shared<zelvor::AppDefinition>(**built);
  auto portal = zelvor::Url::parse("file://" + std::string(ZELVOR_SOURCE_DIR) + "/bench/bridge_site/");
  if (!portal) {
    std::fprintf(stderr, "portal: %s\n", portal.error().text.c_str());
    return 2;
  }
  definition->portalUrl = *portal;
  definition->windows.at(0).url = zelvor::WindowUrl{zelvor::WindowUrl::Kind::Absolute, pageUrl(trips)};
  definition->updater.active = false;

  zelvor::StartupHooks hooks;
  auto bridgeHost = zelvor::bridge::makeBridgeHost();
  hooks.bridge = [inner = zelvor::bridge::makeWindowBridgeFactory(bridgeHost), bridgeHost](
                     zelvor::AppCore& core, const std::vector<std::string>& labels, const std::string& label) {
    zelvor::WindowBridge parts = inner(core, labels, label);
    parts.onPageMessage = [next = std::move(parts.onPageMessage), bridgeHost](zelvor::Window& window,
                                                                              const std::string& text) {
      if (text.starts_with(kHostEvents)) {
        // "bench-host-events NAME COUNT": COUNT events from no window, queued at once.
        const std::string rest = text.substr(kHostEvents.size());
        const std::string name = rest.substr(0, rest.find(' '));
        const int count = std::atoi(rest.c_str() + name.size());
        for (int i = 0; i < count; ++i) (void)bridgeHost->emitToAll(std::nullopt, name, zelvor::bridge::Json(i));
        return;
      }
      if (text.starts_with(kEcho)) {
        (void)window.evaluateScript("window.__echoReply(" +
                                    zelvor::bridge::jsonStringLiteral("Hello, " + text.substr(kEcho.size()) + "!") +
                                    ")");
        return;
      }
      if (text.find(R"("cmd":"benchFloor")") != std::string::npos) {
        zelvor::bridge::CallResolver(window.weak_from_this(), idAfter(text, R"("callback":)"),
                                     idAfter(text, R"("error":)"))
            .resolve(zelvor::bridge::Json("Hello, dealer! You've been greeted from C++!"));
        return;
      }
      if (!text.starts_with(kResult)) return next(window, text);
      std::printf("%s\n", text.c_str());
      std::fflush(stdout);
      if (window.native() != nullptr) window.native()->destroy();
    };
    return parts;
  };
  zelvor::gtk::GtkPlatform platform;
  auto code = zelvor::runApplicationLoop(definition, platform, std::move(hooks));
  if (!code) {
    std::fprintf(stderr, "%s\n", code.error().text.c_str());
    return 101;
  }
  return *code;
}

// --- the driver -------------------------------------------------------------------

std::vector<Json> runChild(const std::string& mode, int trips) {
  std::string command = "'" + std::filesystem::read_symlink("/proc/self/exe").string() + "' " + mode + " --trips " +
                        std::to_string(trips);
  FILE* child = popen(command.c_str(), "r");
  std::vector<Json> results;
  if (child == nullptr) return results;
  char buffer[65536];
  while (std::fgets(buffer, sizeof buffer, child) != nullptr) {
    std::string line(buffer);
    if (!line.starts_with(kResult)) continue;
    Json parsed = Json::parse(line.substr(kResult.size()), nullptr, false);
    if (parsed.is_array()) results.assign(parsed.begin(), parsed.end());
  }
  pclose(child);
  return results;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode;
  int trips = 3000;
  int rounds = 5;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--bare" || arg == "--ours")
      mode = arg;
    else if (arg == "--trips" && i + 1 < argc)
      trips = std::atoi(argv[++i]);
    else if (arg == "--rounds" && i + 1 < argc)
      rounds = std::atoi(argv[++i]);
  }
  if (mode == "--bare") return runBare(trips);
  if (mode == "--ours") return runOurs(trips);

  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "bench_bridge needs an X display (run it under Xvfb)\n");
    return 2;
  }
  // A profile of its own, and software rendering as in the window tests.
  auto data = std::filesystem::temp_directory_path() / ("zelvor-bench-bridge-" + std::to_string(::getpid()));
  std::filesystem::create_directories(data);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);

  std::map<std::string, Json> best;  // by measurement name: the round with the most trips per second
  for (int round = 1; round <= rounds; ++round) {
    for (const std::string child : {"--bare", "--ours"}) {
      for (const Json& result : runChild(child, trips)) {
        std::string name = result["name"];
        std::printf("round %d  %-14s %8.0f round trips/s  median %.3f ms\n", round, name.c_str(),
                    result["perSecond"].get<double>(), result["medianMs"].get<double>());
        if (!best.contains(name) || result["perSecond"].get<double>() > best[name]["perSecond"].get<double>())
          best[name] = result;
      }
    }
  }
  std::filesystem::remove_all(data);
  if (!best.contains("echo") || !best.contains("channelEcho") || !best.contains("protocolFloor") ||
      !best.contains("greet") || !best.contains("getAppName") || !best.contains("emitRoundTrip") ||
      !best.contains("hostEvent1") || !best.contains("hostEvent100")) {
    std::fprintf(stderr, "a host did not report its figures\n");
    return 1;
  }
  const double echo = best["echo"]["perSecond"];
  const double floor = best["protocolFloor"]["perSecond"];
  const double appName = best["getAppName"]["perSecond"];
  std::printf("\nbest of %d rounds, %d sequential round trips each; median latency over batches of 25\n", rounds,
              trips);
  std::printf("%-26s %10s %12s %8s %8s\n", "", "trips/s", "median ms", "ratio", "target");
  // The ratio is to `reference`'s round trips per second (the echo's unless `against` names another).
  auto line = [](const char* label, const Json& r, double reference, double target, const char* against = "") {
    const double ratio = r["perSecond"].get<double>() / reference;
    std::printf("%-26s %10.0f %12.3f %8.2f %8s  %s%s\n", label, r["perSecond"].get<double>(),
                r["medianMs"].get<double>(), ratio, target > 0 ? std::to_string(target).substr(0, 4).c_str() : "-",
                target > 0 ? (ratio >= target ? "met" : "MISSED") : "", against);
  };
  constexpr const char* kToFloor = "   (ratio to the call protocol floor)";
  line("bare WebKitGTK echo", best["echo"], echo, 0);
  line("client channel echo", best["channelEcho"], echo, 0);
  line("call protocol floor", best["protocolFloor"], echo, 0);
  line("greet (UI thread)", best["greet"], floor, 0.90, kToFloor);
  line("App getAppName (task)", best["getAppName"], floor, 0.75, kToFloor);
  line("page emit to own listener", best["emitRoundTrip"], appName, 0.85, "   (ratio to App getAppName)");
  // Best round = most events per second = least time per event.
  const double one = best["hostEvent1"]["medianMs"].get<double>() * 1000;
  const double hundred = best["hostEvent100"]["medianMs"].get<double>() * 1000;
  std::printf("%-26s %10.1f us/event\n", "host event, 1 listener", one);
  std::printf("%-26s %10.1f us/event %8.2f %8s  %s   (x the 1-listener time; target at most)\n",
              "host event, 100 listeners", hundred, hundred / one, "2.00", hundred / one <= 2.0 ? "met" : "MISSED");
  // A Window query: a task that waits for the UI thread's answer.
  if (best.contains("innerSize")) line("Window innerSize (task+UI)", best["innerSize"], floor, 0, kToFloor);
  return 0;
}
