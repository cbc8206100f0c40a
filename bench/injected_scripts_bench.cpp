// Each injected script's share of a fresh page's start: the client's scripts
// (the web-view layer script, then the bridge's scripts 1 to 3, built as the
// client builds them) are injected into a bare WebKitGTK view, each after a
// timing mark, and the dealer page of the start-up bench is loaded in a new
// process per run. A mark is one push of performance.now() (whole
// milliseconds in this engine), so the figures are medians and means over
// the runs. "split" injects the main script's parts as scripts of their own
// (its shared callback registry then becomes global), to see each part's share.
// Also shown: the page's response end to its DOM being interactive, with
// and without the scripts.
//   bench_injected_scripts [RUNS]      (needs Xvfb; uses $DISPLAY or starts its own)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/injected_scripts.hpp"
#include "bridge_scripts_embedded.hpp"
#include "e2e/support/child_process.hpp"
#include "platform/gtk/engine_channel.hpp"

namespace {

using Json = nlohmann::json;
using Scripts = std::vector<std::pair<std::string, std::string>>;  // name, text
namespace scripts = zelvor::bridge::scripts;

// Creates the array on first use, so no set-up script is needed. A mark runs before each script
// and once after the last: n scripts leave n + 1 marks, and script k's time is marks[k + 1] -
// marks[k].
constexpr const char* kMark = ";(self.__marks = self.__marks || []).push(performance.now())";

// The list's order is both the injection order and the index into the marks. The child calls this
// to inject and the parent calls it again for names and sizes, so the same flag must give the same
// list in both processes.
Scripts clientScripts(bool split) {
  zelvor::bridge::ScriptSettings settings;
  settings.allLabels = {"main"};
  settings.label = "main";
  settings.names = zelvor::bridge::processNames();
  Scripts out{{"layer", zelvor::gtk::engineLayerScript()},
              {"1 post-message", zelvor::bridge::postMessageScript()},
              {"2 metadata", zelvor::bridge::metadataScript({"main"}, "main")}};
  if (!split) {
    out.emplace_back("3 main", zelvor::bridge::mainScript(settings));
    return out;
  }
  // The parts as mainScript joins them (placeholders filled the same way).
  auto fill = [](std::string text, const std::string& name, const std::string& json) {
    // The quotes belong to the placeholder, so a JSON value replaces the whole string literal:
    // "__HOST_TEMPLATE_PATTERN__" with its quotes becomes "brownfield" with its own.
    const std::string placeholder = "\"__HOST_TEMPLATE_" + name + "__\"";
    // The search restarts at the beginning after each replacement, so the inserted JSON must not
    // contain the placeholder or the loop would not end.
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder))
      text.replace(at, placeholder.size(), json);
    return text;
  };
  out.emplace_back("3.2 pattern", fill(std::string(scripts::kPattern), "PATTERN", "\"brownfield\""));
  out.emplace_back("3.3 ipc", std::string(scripts::kIpc));
  out.emplace_back("3.  callback ids", std::string(scripts::kCallbacks));
  // The function wrapper keeps the bundle's own declarations out of the global scope; the callback
  // script above is left unwrapped, as later scripts share what it declares.
  out.emplace_back("3.4 api bundle", ";(function () {\n" + std::string(scripts::kApiBundle) + "\n})()\n");
  out.emplace_back("3.5 core", std::string(scripts::kCore));
  out.emplace_back("3.6 event", fill(fill(std::string(scripts::kEvent), "LISTENERS", "\"l\""), "DELIVERY", "\"d\""));
  out.emplace_back("3.7 page-load", std::string(scripts::kPageLoad));
  return out;
}

// --- the child: one page load in a fresh web process ---------------------

struct Child {
  WebKitWebContext* context = nullptr;
  // Set at the first certificate failure. It limits the reload to one and tells the load handler
  // that later events belong to the second attempt.
  bool retried = false;
  // Set when the reloaded page commits, so a finish event from the refused first load is not taken
  // for the measured one.
  bool committed = false;
};

// Success leaves through _Exit in the evaluation callback, not through the return below. The
// handlers hold a pointer to the local state, which stays valid because gtk_main blocks in this
// frame.
int runChild(const std::string& url, const std::string& profile, const std::string& config) {
  gtk_init(nullptr, nullptr);
  Child c;
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", profile.c_str(), "base-cache-directory", (profile + "/cache").c_str(), nullptr);
  c.context = webkit_web_context_new_with_website_data_manager(data);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Makes the channel's postMessage object exist in the page for the injected scripts. No signal
  // is connected to it, so whatever they post is ignored here.
  webkit_user_content_manager_register_script_message_handler(content, zelvor::gtk::kPageChannelName);
  // User scripts with the same injection time run in the order they were added, which is what puts
  // each mark between its neighbours. The manager takes its own reference, so ours is dropped at
  // once.
  auto add = [content](const std::string& source) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  };
  if (config != "none") {
    for (const auto& [name, text] : clientScripts(config == "split")) {
      add(kMark);
      add(text);
    }
    // Closing mark, the end time of the last script. "whole" has 4 scripts and 5 marks, "split"
    // has 10 and 11.
    add(kMark);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  // Both properties can only be given at construction, hence g_object_new.
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", c.context, "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  // The loopback portal's certificate: allowed for its host, then loaded again.
  g_signal_connect(view, "load-failed-with-tls-errors",
                   G_CALLBACK(+[](WebKitWebView* v, const char* uri, GTlsCertificate* certificate, GTlsCertificateFlags,
                                  Child* self) -> gboolean {
                     // A second failure falls through to WebKit's default handling instead of
                     // reloading forever.
                     if (self->retried) return FALSE;
                     self->retried = true;
                     GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
                     webkit_web_context_allow_tls_certificate_for_host(self->context, certificate,
                                                                       g_uri_get_host(parsed));
                     g_uri_unref(parsed);
                     webkit_web_view_load_uri(v, uri);
                     // TRUE marks the failure as handled, so no error page replaces the load just
                     // started.
                     return TRUE;
                   }),
                   &c);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent step, Child* self) {
                     if (step == WEBKIT_LOAD_COMMITTED && self->retried) self->committed = true;
                     if (step != WEBKIT_LOAD_FINISHED || !self->committed) return;
                     // With no scripts injected __marks is undefined, so the expression falls back
                     // to an empty array. JSON.stringify without indentation gives a single line,
                     // which the parent's line-based reading relies on.
                     webkit_web_view_evaluate_javascript(
                         v,
                         "JSON.stringify({marks: self.__marks || [], "
                         "navigation: performance.getEntriesByType('navigation')[0].toJSON()})",
                         -1, nullptr, nullptr, nullptr,
                         [](GObject* source, GAsyncResult* result, gpointer) {
                           JSCValue* value =
                               webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                           if (value != nullptr) {
                             char* text = jsc_value_to_string(value);
                             std::printf("result %s\n", text);
                             g_free(text);
                             g_object_unref(value);
                           }
                           // _Exit does not flush stdio buffers, so the result line would be lost
                           // without this.
                           std::fflush(stdout);
                           // The status is 0 even when the evaluation gave no value; the parent
                           // judges a run by its result line, not by the exit code.
                           std::_Exit(0);
                         },
                         nullptr);
                   }),
                   &c);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 1;
}

// --- the parent: runs and figures ----------------------------------------

double median(std::vector<double> v) {
  // Sorts its own copy, as the parameter is taken by value. With the default 12 runs the result is
  // the average of v[5] and v[6].
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double mean(const std::vector<double>& v) {
  // The 0.0 start value makes the sum a double; an integer 0 would truncate at each step.
  return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

}  // namespace

int main(int argc, char** argv) {
  // Child mode takes exactly URL, profile folder and config name, matching the command built in
  // the loop below.
  if (argc == 5 && std::string(argv[1]) == "--child") return runChild(argv[2], argv[3], argv[4]);
  // At least 3 runs; text that is not a number reads as 0 and so also gives 3.
  const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 12;

  // Declared before the portal, so it is destroyed after it and the portal's state folder outlives
  // its process.
  zelvor::e2e::TempFolder temp("zelvor-bench-scripts");
  std::map<std::string, std::string> env{{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}};
  std::optional<zelvor::e2e::PrivateDisplay> xserver;
  if (!zelvor::e2e::provideDisplay(env, xserver)) return 1;
  zelvor::e2e::ChildProcess portal({"python3", std::string(ZELVOR_SOURCE_DIR) + "/scripts/demo-portal/portal.py",
                                    "--port", "0", "--root", std::string(ZELVOR_SOURCE_DIR) + "/bench/startup_site",
                                    "--state-dir", temp.path() + "/portal", "--exit-on-stdin-eof"});
  auto listening = portal.waitForLine("listening ");
  if (!listening) return 1;
  // Drops the 10 characters of "listening "; the rest is the address actually bound, since port 0
  // lets the system choose.
  const std::string url = listening->substr(10) + "dealer/";

  const std::vector<std::string> configs{"none", "whole", "split"};
  std::map<std::string, std::vector<Json>> results;
  for (int i = 0; i < runs; ++i) {
    // Taking the configs in turn within each run spreads any slow drift of the machine over all
    // three, rather than over one.
    for (const std::string& config : configs) {
      const std::string profile = temp.path() + "/" + config + "-" + std::to_string(i);
      std::filesystem::create_directories(profile);
      zelvor::e2e::ChildProcess child({"/proc/self/exe", "--child", url, profile, config}, env);
      auto line = child.waitForLine("result ");
      if (!line) {
        std::fprintf(stderr, "run %d (%s) gave no result: %s\n", i, config.c_str(), child.stderrText().c_str());
        return 1;
      }
      // Skips the 7 characters of "result ".
      results[config].push_back(Json::parse(line->substr(7)));
    }
  }

  std::printf("injected scripts, %d fresh page loads each; ms (performance.now() is in whole ms)\n", runs);
  for (const std::string& config : configs) {
    const auto& rs = results[config];
    std::vector<double> interactive;
    for (const Json& r : rs)
      interactive.push_back(r["navigation"]["domInteractive"].get<double>() -
                            r["navigation"]["responseEnd"].get<double>());
    std::printf("%s: response end to DOM interactive, median %.1f\n", config.c_str(), median(interactive));
    // This config has no marks, so the indexing below must not be reached for it.
    if (config == "none") continue;
    const Scripts names = clientScripts(config == "split");
    std::vector<double> total;
    for (std::size_t k = 0; k < names.size(); ++k) {
      std::vector<double> share;
      // Marks of 10, 12, 12, 15, 21 give shares of 2, 0, 3 and 6. With whole-millisecond marks a
      // short script often shows 0: shares 0, 0, 1 have median 0 but mean 0.33, so the mean is the
      // finer figure.
      for (const Json& r : rs) share.push_back(r["marks"][k + 1].get<double>() - r["marks"][k].get<double>());
      std::printf("  %-16s %6zu bytes   mean %5.2f  median %4.1f\n", names[k].first.c_str(), names[k].second.size(),
                  mean(share), median(share));
    }
    // Last mark minus first, 11 in that example, equals the sum of the shares. The means therefore
    // add up to this row's mean, while the medians need not.
    for (const Json& r : rs) total.push_back(r["marks"].back().get<double>() - r["marks"][0].get<double>());
    std::printf("  %-16s                mean %5.2f  median %4.1f\n", "all", mean(total), median(total));
  }
  return 0;
}
