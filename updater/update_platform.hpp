// Which platform the update server is asked about: the target and the
// architecture that fill "{{target}}" and "{{arch}}" of an endpoint, and the
// key looked up in a release's "platforms" object. The client asks for the
// platform it was built for, so a Linux client is never offered a Windows
// installer; the release-check tool may ask about any platform.
#pragma once

#include <string>
#include <string_view>

namespace zelvor::updater {

struct UpdatePlatform {
  std::string_view target;
  std::string_view arch;

  // "windows-x86_64": target, a hyphen, arch.
  [[nodiscard]] std::string key() const { return std::string(target) + "-" + std::string(arch); }

  // The Windows x64 channel, what the Windows client asks for.
  static constexpr UpdatePlatform windowsX64() { return {"windows", "x86_64"}; }

  // The platform this program was compiled for.
  static constexpr UpdatePlatform ofThisBuild() {
#if defined(_WIN32)
    constexpr std::string_view target = "windows";
#elif defined(__linux__)
    constexpr std::string_view target = "linux";
#elif defined(__APPLE__)
    constexpr std::string_view target = "darwin";
#else
#error "no update target for this operating system"
#endif
#if defined(__x86_64__) || defined(_M_X64)
    constexpr std::string_view arch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    constexpr std::string_view arch = "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    constexpr std::string_view arch = "x86";
#elif defined(__arm__) || defined(_M_ARM)
    constexpr std::string_view arch = "arm";
#else
#error "no update architecture for this processor"
#endif
    return {target, arch};
  }

  friend constexpr bool operator==(const UpdatePlatform&, const UpdatePlatform&) = default;
};

}  // namespace zelvor::updater
