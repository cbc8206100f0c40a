// Verification of an update package against its minisign signature and the
// public key built into the client. Pure and in memory: runs on whichever
// thread calls it and writes nothing anywhere.
#pragma once

#include <string_view>

#include "updater/update_error.hpp"

namespace zelvor::updater {

// The verifier's fault names, as they follow "Verify signature error: ".
// UnexpectedAlgorithm and UnsupportedLegacyMode complete the vocabulary but are
// never produced here: signatures over the raw package are accepted too.
enum class SignatureFault {
  InvalidEncoding,
  InvalidSignature,
  UnexpectedAlgorithm,
  UnexpectedKeyId,
  UnsupportedAlgorithm,
  UnsupportedLegacyMode,
};

std::string_view signatureFaultName(SignatureFault fault);

// Both texts are base64 of the minisign files (the key file and the .minisig
// file), as the settings and the release description carry them. Accepts
// signatures over the raw package ("Ed") and over its BLAKE2b-512 hash ("ED").
UpdateResult<void> verifySignature(std::string_view packageBytes, std::string_view signatureText,
                                   std::string_view publicKeyText);

}  // namespace zelvor::updater
