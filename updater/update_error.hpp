// The updater's error vocabulary: every failure of the check, the download or
// the installation is one of these kinds, and its text is what the page sees
// in the "error" field of an "ERROR" status.
#pragma once

#include <string>

#include "shell/error.hpp"

namespace zelvor::updater {

enum class UpdateErrorKind {
  Io,
  VersionCompare,
  ReleaseJson,
  SignatureCheck,
  SignatureDecoding,
  SignatureText,
  HostApi,
  Network,
  ReleaseNotFound,
  Setup,
  Extract,
  UnsupportedPackage,
  UnsupportedOs,
  UnsupportedArch,
  PlatformNotFound,
  UpToDate,
  ResponseFieldType,
  Http,
};

struct UpdateError {
  UpdateErrorKind kind;
  std::string text;  // the whole display text, prefix included

  [[nodiscard]] Error toError() const { return Error{text}; }
};

template <typename T = void>
using UpdateResult = std::expected<T, UpdateError>;

// Constructors that write each kind's fixed text around the lower layer's description.
UpdateError ioError(std::string_view osDescription);               // `description`
UpdateError releaseJsonError(std::string_view description);        // JSON error: ...
UpdateError signatureCheckError(std::string_view faultName);       // Verify signature error: ...
UpdateError signatureDecodingError(std::string_view description);  // Signature decoding error: ...
UpdateError signatureTextError(std::string_view base64Text);
UpdateError hostApiError(std::string_view description);  // Host API error: ...
// networkStatusError lives with the download, beside the reason-phrase table.
UpdateError releaseNotFoundError();
UpdateError setupError();
UpdateError platformNotFoundError(std::string_view platformKey);
UpdateError upToDateError();

}  // namespace zelvor::updater
