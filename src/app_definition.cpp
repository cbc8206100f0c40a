#include "src/app_definition.hpp"

#include "build_config.hpp"
#include "icons_embedded.hpp"

namespace zelvor {
namespace {

// The final .+ needs one more character, which the word part can give back: tel:12 matches, tel:1
// does not.
constexpr char kShellOpenPattern[] = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";
// %7B and %7D are percent-encoded braces, so the path carries {{target}}, {{arch}} and
// {{current_version}} in a form valid in a URL.
constexpr char kEndpointPath[] = "/soft/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D";

WindowDefinition mainWindow(const std::string& title) {
  WindowDefinition w;
  w.label = "main";
  w.url = WindowUrl{WindowUrl::Kind::Relative, "/dealer/"};
  w.title = title;
  w.width = 1440.0;
  w.height = 900.0;
  w.center = true;
  w.resizable = true;
  w.fullscreen = false;
  w.maximized = false;
  w.visible = true;
  w.focus = true;
  w.decorations = true;
  w.transparent = false;
  w.alwaysOnTop = false;
  w.contentProtected = false;
  w.skipTaskbar = false;
  w.fileDropEnabled = true;
  return w;
}

}  // namespace

Result<std::shared_ptr<const AppDefinition>> buildAppDefinition() {
  auto def = std::make_shared<AppDefinition>();
  def->productName = "ZELVOR经销商端";
  def->authors = "you";
  def->description = "Dealer portal";
  def->windows.push_back(mainWindow(def->productName));
  def->identifier = "com.zelvor.dev";
  def->bundleIcons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                      "icons/icon.ico"};

  // The endpoint shares the portal's scheme, host and port.
  std::string endpointText = build_config::kPortalOrigin;
  while (endpointText.ends_with('/')) endpointText.pop_back();
  auto endpoint = Url::parse(endpointText + kEndpointPath);
  if (!endpoint) return std::unexpected(endpoint.error().chainedUnder("invalid update endpoint"));

  auto origin = Url::parse(build_config::kPortalOrigin);
  if (!origin) return std::unexpected(origin.error().chainedUnder("invalid portal origin"));
  def->devPortalUrl = *origin;
  def->portalUrl = *origin;

  // The client ships no local web content: every page comes from the portal.
  def->assets = {};

  def->defaultWindowIcon.rgba.assign(icons::kDefaultWindowIcon.begin(), icons::kDefaultWindowIcon.end());
  def->defaultWindowIcon.width = 32;
  def->defaultWindowIcon.height = 32;

  auto version = SemVer::parse(build_config::kVersion);
  if (!version) return std::unexpected(version.error().chainedUnder("invalid version"));
  def->version = *version;

  auto pattern = UnicodeRegex::compile(kShellOpenPattern);
  if (!pattern) return std::unexpected(pattern.error().chainedUnder("invalid shell-open pattern"));
  def->shellOpenPattern = *pattern;

  def->injectGlobalApi = true;
  def->pattern = Pattern::Brownfield;
  def->freezePrototype = false;
  def->updater.active = build_config::kUpdaterActive;
  def->updater.showDialog = build_config::kUpdaterShowDialog;
  def->updater.endpoints = std::vector<Url>{*endpoint};
  def->updater.publicKey = build_config::kUpdatePublicKey;
  def->updater.windowsInstallMode = WindowsInstallMode::Passive;
  def->updater.extraCaFile = build_config::kExtraCaFile;
  def->updater.maxPackageBytes = build_config::kMaxPackageBytes;
  return std::shared_ptr<const AppDefinition>(std::move(def));
}

}  // namespace zelvor
