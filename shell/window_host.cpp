#include "shell/window_host.hpp"

#include <filesystem>
#include <system_error>

#include "shell/host_scheme.hpp"
#include "shell/utf8_path.hpp"

namespace zelvor {

// A relative text is joined to the portal address, so /dealer/ replaces the portal's path and
// keeps its scheme, host and port.
Result<std::string> resolveWindowUrl(const AppDefinition& definition, const WindowUrl& url) {
  if (url.kind == WindowUrl::Kind::Absolute) {
    auto parsed = Url::parse(url.text);
    if (!parsed) return std::unexpected(parsed.error());
    return parsed->text();
  }
  auto base = Url::parse(definition.portalUrl.text());
  if (!base) base = Url::parse("https://host.localhost");
  if (!base) return std::unexpected(base.error());
  if (url.text == "index.html") return base->text();
  auto joined = base->join(url.text);
  if (!joined) return std::unexpected(joined.error());
  return joined->text();
}

std::string windowOriginOf(const Url& resolved) {
  if (resolved.scheme() == "http" || resolved.scheme() == "https") {
    std::string origin = resolved.scheme();
    origin.append("://").append(resolved.host());
    if (auto port = resolved.explicitPort()) origin.append(":").append(std::to_string(*port));
    return origin;
  }
  return "https://" + resolved.scheme() + ".localhost";
}

Result<std::shared_ptr<Window>> createWindow(AppCore& core, const PendingWindow& pending,
                                             const std::vector<std::string>& allLabels,
                                             const WindowBridgeFactory& bridge) {
  const AppDefinition& app = core.definition();
  const WindowDefinition& def = pending.definition;
  if (core.windows().contains(def.label)) return fail("a window with label `" + def.label + "` already exists");

  auto address = resolveWindowUrl(app, def.url);
  if (!address) return std::unexpected(address.error());
  auto resolved = Url::parse(*address);
  if (!resolved) return std::unexpected(resolved.error());
  if (resolved->scheme() == "data") return fail("data URLs are not supported without the `window-data-url` feature.");

  WindowSpec windowSpec;
  windowSpec.label = def.label;
  windowSpec.definition = def;
  windowSpec.icon = pending.icon.value_or(app.defaultWindowIcon);
  if (auto icon = checkIcon(windowSpec.icon); !icon) return std::unexpected(icon.error());

  auto window = std::make_shared<Window>(core.weak_from_this(), def.label);
  WindowBridge parts = bridge ? bridge(core, allLabels, def.label) : WindowBridge{};
  windowSpec.webView.initScripts = std::move(parts.initScripts);

  windowSpec.webView.windowOrigin = windowOriginOf(*resolved);
  windowSpec.webView.schemes.emplace(
      "host", [assets = &app.assets, origin = windowSpec.webView.windowOrigin, csp = app.contentSecurityPolicy](
                  const SchemeRequest& request) { return serveHostScheme(*assets, origin, csp, request.url); });

  window->setPageMessageHandler(std::move(parts.onPageMessage));
  // The navigation handler is the window itself (WindowSink::onNavigationStarting).

  std::string profile;
  if (pending.profileFolder) {
    profile = *pending.profileFolder;
  } else {
    auto base = core.platform().localDataFolder();
    if (!base) return std::unexpected(base.error());
    profile = joinUtf8Path(*base, app.identifier);
  }
  // The parents are ordinary folders; the backend makes the profile folder itself.
  if (const auto parent = pathFromUtf8(profile).parent_path(); !parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return fail("failed to create the profile folder " + profile + ": " + ec.message());
  }
  if (auto created = core.platform().createProfileFolder(profile); !created) {
    return fail("failed to create the profile folder " + profile + ": " + created.error().text);
  }
  windowSpec.webView.profileFolder = profile;

  windowSpec.webView.url = resolved->text();
  windowSpec.webView.userAgent = def.userAgent;
  windowSpec.webView.additionalBrowserArgs = def.additionalBrowserArgs;
  windowSpec.webView.fileDropEnabled = def.fileDropEnabled;
  windowSpec.webView.extraCaFile = app.updater.extraCaFile;

  if (parts.attach) parts.attach(*window);

  auto native = core.platform().createWindow(windowSpec, *window);
  if (!native) return std::unexpected(native.error());
  window->attachNative(std::move(*native));
  core.windows().add(window);
  return window;
}

}  // namespace zelvor
