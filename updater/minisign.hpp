// Verification of an update package against its minisign signature and the
// public key built into the client. Pure and in memory: runs on whichever
// thread calls it and writes nothing anywhere.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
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

// BLAKE2b-512 of a package, fed piece by piece as the download receives it,
// so that a prehashed signature never needs the whole package read again.
class PackageDigest {
 public:
  static constexpr std::size_t kBytes = 64;
  using Value = std::array<unsigned char, kBytes>;

  PackageDigest();
  ~PackageDigest();
  PackageDigest(const PackageDigest&) = delete;
  PackageDigest& operator=(const PackageDigest&) = delete;

  void update(std::string_view piece);
  // Ends the hashing; the digest must not be fed afterwards.
  [[nodiscard]] Value finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A public key and a package signature read and checked against each other
// before the package exists: decoding, format, key ids and the global
// signature over the signature and its trusted comment. What is left needs
// the package: its bytes for a legacy ("Ed") signature, or its digest for a
// prehashed ("ED") one.
class PackageSignature {
 public:
  // Both texts are base64 of the minisign files (the key file and the
  // .minisig file), as the settings and the release description carry them.
  static UpdateResult<PackageSignature> read(std::string_view signatureText, std::string_view publicKeyText);

  [[nodiscard]] bool prehashed() const { return prehashed_; }

  // Any algorithm: a prehashed signature hashes the bytes first.
  [[nodiscard]] UpdateResult<void> verifyPackage(std::string_view packageBytes) const;
  // Prehashed signatures only: one Ed25519 check over the digest. A legacy
  // signature refuses a digest (it is made over the bytes themselves).
  [[nodiscard]] UpdateResult<void> verifyDigest(const PackageDigest::Value& digest) const;

 private:
  PackageSignature() = default;  // only read() makes one, fully checked

  static constexpr std::size_t kKeyBytes = 32;
  static constexpr std::size_t kSignatureBytes = 64;

  [[nodiscard]] bool matches(const unsigned char* message, std::size_t length) const;

  bool prehashed_ = false;
  std::array<unsigned char, kKeyBytes> key_{};
  std::array<unsigned char, kSignatureBytes> signature_{};
};

// The whole check in one call, with the package in memory. Accepts signatures
// over the raw package ("Ed") and over its BLAKE2b-512 hash ("ED").
UpdateResult<void> verifySignature(std::string_view packageBytes, std::string_view signatureText,
                                   std::string_view publicKeyText);

}  // namespace zelvor::updater
