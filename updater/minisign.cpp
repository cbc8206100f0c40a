// Minisign formats: the key file is a comment line and base64 of
// "Ed" + key id (8) + Ed25519 key (32); the signature file is a comment line,
// base64 of algorithm (2) + key id (8) + signature (64), "trusted comment: "
// + text, and base64 of the global signature over signature + text.
#include "updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "text/utf8.hpp"
#include "updater/base64.hpp"

namespace zelvor::updater {
namespace {

constexpr std::size_t kKeyIdBytes = 8;
constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";

// The decoded second line of the key file, without its two algorithm bytes.
struct PublicKey {
  std::array<unsigned char, kKeyIdBytes> keyId{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

struct SignatureFile {
  // True when the signature covers the package's BLAKE2b digest, false when it covers the package
  // bytes themselves.
  bool prehashed = false;
  std::array<unsigned char, kKeyIdBytes> keyId{};
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  std::string trustedComment;
  std::array<unsigned char, crypto_sign_BYTES> globalSignature{};
};

// Lines split at LF with one trailing CR dropped; a final LF ends the last
// line rather than starting an empty one.
std::vector<std::string_view> splitLines(std::string_view text) {
  // The views point into the caller's text, which must outlive them. "c\r\nk\n" gives "c" and "k";
  // an empty text gives no lines, which the parsers' line counts then refuse.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    // Without a further LF, substr above has already taken the whole rest as the last line.
    if (lf == std::string_view::npos) {
      break;
    }
    text.remove_prefix(lf + 1);
  }
  return lines;
}

std::string_view trimAscii(std::string_view s) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Copies N bytes, N coming from the target array. memcpy checks no bounds, so the caller must
// first have made sure that `from` holds at least offset + N bytes.
template <std::size_t N>
void copyBytes(std::array<unsigned char, N>& to, const std::string& from, std::size_t offset) {
  std::memcpy(to.data(), from.data() + offset, N);
}

std::unexpected<UpdateError> fault(SignatureFault f) {
  return std::unexpected(signatureCheckError(signatureFaultName(f)));
}

// The outer layer: settings and release descriptions carry the files as base64.
UpdateResult<std::string> decodeOuterText(std::string_view base64Text) {
  auto decoded = decodeBase64(base64Text);
  if (!decoded) {
    return std::unexpected(signatureDecodingError(decoded.error().text));
  }
  // Invalid UTF-8 is reported with the base64 text as it was given, not with the undecoded bytes
  // it stands for.
  if (!text::isValidUtf8(*decoded)) {
    return std::unexpected(signatureTextError(base64Text));
  }
  return std::move(*decoded);
}

UpdateResult<PublicKey> parsePublicKey(std::string_view fileText) {
  const auto lines = splitLines(fileText);
  // The first line is a free comment: it has to be there, but its content is not looked at.
  if (lines.size() < 2) {
    return fault(SignatureFault::InvalidEncoding);
  }
  auto bin = decodeBase64(lines[1]);
  // The size must be exactly 2 + 8 + 32 = 42 bytes. It is tested before the indexing and the
  // copies below, which rely on it.
  if (!bin || bin->size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES || (*bin)[0] != 'E' ||
      ((*bin)[1] != 'd' && (*bin)[1] != 'D')) {
    return fault(SignatureFault::InvalidEncoding);
  }
  PublicKey key;
  copyBytes(key.keyId, *bin, 2);
  copyBytes(key.key, *bin, 2 + kKeyIdBytes);
  return key;
}

UpdateResult<SignatureFile> parseSignatureFile(std::string_view fileText) {
  const auto lines = splitLines(fileText);
  // Comment, signature, trusted comment and global signature; lines after the fourth are ignored.
  if (lines.size() < 4) {
    return fault(SignatureFault::InvalidEncoding);
  }
  auto bin = decodeBase64(lines[1]);
  // Exactly 2 + 8 + 64 = 74 bytes, so the key id starts at offset 2 and the signature at offset
  // 10.
  if (!bin || bin->size() != 2 + kKeyIdBytes + crypto_sign_BYTES) {
    return fault(SignatureFault::InvalidEncoding);
  }
  if (!lines[2].starts_with(kTrustedCommentPrefix)) {
    return fault(SignatureFault::InvalidEncoding);
  }
  auto global = decodeBase64(trimAscii(lines[3]));
  if (!global || global->size() != crypto_sign_BYTES) {
    return fault(SignatureFault::InvalidEncoding);
  }
  SignatureFile sig;
  // "Ed" signs the package itself, "ED" its digest. Other letters are refused only after the
  // layout checks, so a malformed file with unknown letters reports InvalidEncoding.
  if ((*bin)[0] == 'E' && (*bin)[1] == 'd') {
    sig.prehashed = false;
  } else if ((*bin)[0] == 'E' && (*bin)[1] == 'D') {
    sig.prehashed = true;
  } else {
    return fault(SignatureFault::UnsupportedAlgorithm);
  }
  copyBytes(sig.keyId, *bin, 2);
  copyBytes(sig.signature, *bin, 2 + kKeyIdBytes);
  // Kept byte for byte after the prefix, without trimming: the global signature covers this exact
  // text, and one dropped space would make it fail.
  sig.trustedComment = std::string(lines[2].substr(kTrustedCommentPrefix.size()));
  copyBytes(sig.globalSignature, *global, 0);
  return sig;
}

bool ed25519Verify(const std::array<unsigned char, crypto_sign_BYTES>& signature, const unsigned char* message,
                   std::size_t length, const PublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), message, length, key.key.data()) == 0;
}

}  // namespace

std::string_view signatureFaultName(SignatureFault f) {
  switch (f) {
    case SignatureFault::InvalidEncoding: return "InvalidEncoding";
    case SignatureFault::InvalidSignature: return "InvalidSignature";
    case SignatureFault::UnexpectedAlgorithm: return "UnexpectedAlgorithm";
    case SignatureFault::UnexpectedKeyId: return "UnexpectedKeyId";
    case SignatureFault::UnsupportedAlgorithm: return "UnsupportedAlgorithm";
    case SignatureFault::UnsupportedLegacyMode: return "UnsupportedLegacyMode";
  }
  // Reached only by a value outside the enumerators; the switch has no default.
  return "InvalidEncoding";
}

// Defined here, so libsodium's state type is needed in this source file alone.
struct PackageDigest::State {
  crypto_generichash_state hash;
};

// The digest is the signed message in prehashed mode, so its length must match the signer's
// 64-byte BLAKE2b; a shorter one would verify nothing.
static_assert(PackageDigest::kBytes == crypto_generichash_BYTES_MAX);

PackageDigest::PackageDigest() : state_(std::make_unique<State>()) {
  // Picks the fastest BLAKE2b for this CPU (idempotent, thread-safe); should
  // it fail, the portable implementation hashes the same, only slower.
  [[maybe_unused]] const int initialised = sodium_init();
  // The null key of length 0 makes this a plain, unkeyed hash.
  crypto_generichash_init(&state_->hash, nullptr, 0, kBytes);
}

PackageDigest::~PackageDigest() = default;

// Pieces may be cut anywhere: the digest depends on the bytes and their order, not on where one
// call ends and the next begins.
void PackageDigest::update(std::string_view piece) {
  crypto_generichash_update(&state_->hash, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
}

// Closes the hash state, so neither update nor a second finish may follow on the same object.
PackageDigest::Value PackageDigest::finish() {
  Value digest{};
  crypto_generichash_final(&state_->hash, digest.data(), digest.size());
  return digest;
}

UpdateResult<PackageSignature> PackageSignature::read(std::string_view signatureText, std::string_view publicKeyText) {
  // sodium_init gives 1 when the library is already initialised, so only a negative result is a
  // failure.
  if (sodium_init() < 0) {
    return std::unexpected(ioError("the cryptography library could not be initialised"));
  }
  // The key is decoded and parsed before the signature; when both are bad, the caller sees the
  // key's error.
  auto keyFile = decodeOuterText(publicKeyText);
  if (!keyFile) {
    return std::unexpected(keyFile.error());
  }
  auto key = parsePublicKey(*keyFile);
  if (!key) {
    return std::unexpected(key.error());
  }
  auto signatureFile = decodeOuterText(signatureText);
  if (!signatureFile) {
    return std::unexpected(signatureFile.error());
  }
  auto sig = parseSignatureFile(*signatureFile);
  if (!sig) {
    return std::unexpected(sig.error());
  }
  // The id merely names the key, so a mismatch gets its own fault; whether the key really signed
  // is settled by the Ed25519 checks.
  if (key->keyId != sig->keyId) {
    return fault(SignatureFault::UnexpectedKeyId);
  }

  // The global signature vouches for the trusted comment; it needs nothing of
  // the package, so a forged comment is refused before any byte is fetched.
  std::string globalMessage(reinterpret_cast<const char*>(sig->signature.data()), sig->signature.size());
  // The order is part of the format: the 64 raw signature bytes first, then the comment text
  // without its prefix or line end.
  globalMessage += sig->trustedComment;
  if (!ed25519Verify(sig->globalSignature, reinterpret_cast<const unsigned char*>(globalMessage.data()),
                     globalMessage.size(), *key)) {
    return fault(SignatureFault::InvalidSignature);
  }

  // Built only once the global signature holds. The package signature is still unchecked here;
  // verifyPackage or verifyDigest has to do that.
  PackageSignature checked;
  checked.prehashed_ = sig->prehashed;
  checked.key_ = key->key;
  checked.signature_ = sig->signature;
  return checked;
}

bool PackageSignature::matches(const unsigned char* message, std::size_t length) const {
  return crypto_sign_verify_detached(signature_.data(), message, length, key_.data()) == 0;
}

// For a package held in memory as a whole, in either mode; a prehashed signature takes the same
// path as a digest built piece by piece.
UpdateResult<void> PackageSignature::verifyPackage(std::string_view packageBytes) const {
  if (prehashed_) {
    PackageDigest digest;
    digest.update(packageBytes);
    return verifyDigest(digest.finish());
  }
  if (!matches(reinterpret_cast<const unsigned char*>(packageBytes.data()), packageBytes.size())) {
    return fault(SignatureFault::InvalidSignature);
  }
  return {};
}

UpdateResult<void> PackageSignature::verifyDigest(const PackageDigest::Value& digest) const {
  // A signature that is not prehashed covers the package bytes, which a digest cannot stand in
  // for, so it is refused before any Ed25519 check.
  if (!prehashed_ || !matches(digest.data(), digest.size())) {
    return fault(SignatureFault::InvalidSignature);
  }
  return {};
}

UpdateResult<void> verifySignature(std::string_view packageBytes, std::string_view signatureText,
                                   std::string_view publicKeyText) {
  // Errors in the key or signature text come back before the package bytes are looked at.
  auto signature = PackageSignature::read(signatureText, publicKeyText);
  if (!signature) {
    return std::unexpected(signature.error());
  }
  return signature->verifyPackage(packageBytes);
}

}  // namespace zelvor::updater
