// The package download and its signature check as one step. The key and the
// signature are read before the first byte arrives, so a prehashed ("ED")
// signature's BLAKE2b-512 digest grows with every piece received: once the
// last byte is in, verification is one Ed25519 check and the package is never
// read again. Legacy ("Ed") signatures are checked over the whole package.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "updater/available_update.hpp"
#include "updater/download.hpp"
#include "updater/http_client.hpp"
#include "updater/update_error.hpp"

namespace zelvor::updater {

// Runs on a task-runner worker, like downloadPackage, with the same
// notifications. Outcomes as a download followed by verifySignature: a failed
// download reports its own error; a signature or key that cannot be read is
// reported once the download has completed (after `onDownloaded`). Returns
// only a package that verified, still only in memory.
UpdateResult<std::string> downloadVerifiedPackage(const AvailableUpdate& update, std::string_view publicKeyText,
                                                  const OnChunk& onChunk, const OnDownloaded& onDownloaded,
                                                  const HttpClientSettings& client, std::uint64_t maxPackageBytes);

}  // namespace zelvor::updater
