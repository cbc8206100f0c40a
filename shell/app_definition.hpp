// The immutable record of every setting of the client. Built once at start
// (src/app_definition.cpp) and shared read-only as a pointer to const.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/semver.hpp"
#include "shell/unicode_regex.hpp"
#include "shell/url.hpp"

namespace zelvor {

enum class Theme { Light, Dark };

struct RgbaImage {
  std::vector<std::uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A window address: an absolute URL, or a path relative to the app's base address.
struct WindowUrl {
  enum class Kind { Absolute, Relative } kind = Kind::Relative;
  std::string text;  // the URL text or the relative path
};

struct LogicalSize {
  double width = 0;
  double height = 0;
};
struct LogicalPosition {
  double x = 0;
  double y = 0;
};

struct WindowDefinition {
  std::string label;
  WindowUrl url;
  std::string title;
  double width = 0;
  double height = 0;
  std::optional<double> x, y;
  std::optional<double> minWidth, minHeight;
  std::optional<double> maxWidth, maxHeight;
  bool center = false;
  bool resizable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visible = true;
  bool focus = true;
  bool decorations = true;
  bool transparent = false;
  bool alwaysOnTop = false;
  bool contentProtected = false;
  bool skipTaskbar = false;
  std::optional<Theme> theme;
  bool fileDropEnabled = true;
  std::optional<std::string> userAgent;
  std::optional<std::string> additionalBrowserArgs;

  // A pair takes effect only when both of its values are present.
  [[nodiscard]] std::optional<LogicalSize> minSize() const;
  [[nodiscard]] std::optional<LogicalSize> maxSize() const;
  [[nodiscard]] std::optional<LogicalPosition> position() const;
};

enum class WindowsInstallMode { BasicUi, Quiet, Passive };

struct UpdaterSettings {
  bool active = true;
  bool showDialog = true;
  std::optional<std::vector<Url>> endpoints;  // absent means the updater has no endpoint list at all
  std::string publicKey;                      // base64 of a minisign public-key file
  WindowsInstallMode windowsInstallMode = WindowsInstallMode::Passive;
  std::vector<std::string> installerArgs;
  // Test and demo builds only: PEM trusted in addition to the system store by
  // the updater's connections and by the web view. Empty in release builds.
  std::string extraCaFile;
  // Seconds a download may go without a byte before it fails. Builds keep the
  // default; tests shorten it to prove a stalled server cannot hang an update.
  long readTimeoutSeconds = 30;
  // The largest package downloaded, in bytes: a build-time value far above
  // any real installer, so that no answer can fill the memory. Tests lower it.
  std::uint64_t maxPackageBytes = std::uint64_t{1} << 30;
};

// One grant of the bridge's remote-access list.
struct RemoteDomainAccessScope {
  std::optional<std::string> scheme;
  std::string domain;
  std::vector<std::string> windows;
  std::vector<std::string> plugins;
  bool enableHostApi = false;
};

struct FileSystemScopeDefinition {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

enum class Pattern { Brownfield };

struct Asset {
  std::string bytes;
  std::string mimeType;
};

struct AppDefinition {
  std::string productName;
  SemVer version;
  std::string authors;
  std::string description;
  std::string identifier;
  Url portalUrl;
  Url devPortalUrl;
  bool injectGlobalApi = true;
  Pattern pattern = Pattern::Brownfield;
  std::optional<std::string> contentSecurityPolicy;
  bool freezePrototype = false;
  std::vector<RemoteDomainAccessScope> remoteAccess;
  std::vector<WindowDefinition> windows;
  UpdaterSettings updater;
  std::optional<UnicodeRegex> shellOpenPattern;
  std::map<std::string, std::string> shellScopes;
  FileSystemScopeDefinition fileSystemScope;
  RgbaImage defaultWindowIcon;
  std::vector<std::string> bundleIcons;
  std::map<std::string, Asset> assets;  // the host scheme's asset table, keys without leading "/"
};

}  // namespace zelvor
