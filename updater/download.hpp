// Downloading the update package into memory: nothing of it touches the disk
// before its signature has been verified.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "updater/available_update.hpp"
#include "updater/http_client.hpp"
#include "updater/update_error.hpp"

namespace zelvor::updater {

// chunkLength: bytes of this piece (1 to 16384); contentLength: the total the
// server announced, if it announced a usable one.
using OnChunk = std::function<void(std::size_t chunkLength, std::optional<std::uint64_t> contentLength)>;
using OnDownloaded = std::function<void()>;
// The bytes of each piece, in order, as they arrive (after `onChunk`).
using OnPieceBytes = std::function<void(std::string_view piece)>;

// Blocks a task-runner worker until the package is complete. `onChunk` runs
// before each piece is appended, `onPieceBytes` with it, `onDownloaded` once
// at the end, all on the calling thread. `client` carries the updater's HTTP
// settings (see HttpClientSettings::forUpdater). A package that announces or
// reaches more than `maxPackageBytes` (UpdaterSettings::maxPackageBytes) is
// refused with `HostApi` as soon as that shows, and `onDownloaded` never runs.
UpdateResult<std::string> downloadPackage(const AvailableUpdate& update, const OnChunk& onChunk,
                                          const OnDownloaded& onDownloaded, const HttpClientSettings& client,
                                          std::uint64_t maxPackageBytes, const OnPieceBytes& onPieceBytes = {});

// "Network error: Download request failed with status: 404 Not Found".
UpdateError networkStatusError(long status);

// "404 Not Found", or "599 <unknown status code>" for a number without a standard phrase.
std::string statusText(long status);

// The announced total: visible ASCII that reads as an unsigned 64-bit decimal number.
std::optional<std::uint64_t> parseContentLength(std::string_view value);

}  // namespace zelvor::updater
