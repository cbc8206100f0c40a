// The extra CA of test and demo builds, for the web view: a server
// certificate the engine refused is vouched for only when it chains to that
// CA, and to no other root, is valid now for server authentication and names
// the host that was asked for, the same rule the GTK build applies in its TLS
// takeover. The check is CryptoAPI's own chain engine with the CA's
// certificates as its exclusive roots; it fetches nothing and checks no
// revocation, so it may run on the UI thread.
#pragma once

#include <windows.h>
// windows.h leaves the CryptoAPI out under WIN32_LEAN_AND_MEAN.
#include <wincrypt.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/error.hpp"

namespace zelvor::windows {

class ExtraCaTrust {
 public:
  // Every certificate of the PEM file `path` (UTF-8) becomes a root; a file
  // that cannot be read, or holds no certificate, fails.
  static Result<std::shared_ptr<const ExtraCaTrust>> fromFile(const std::string& path);
  static Result<std::shared_ptr<const ExtraCaTrust>> fromPem(std::string_view pem);

  ExtraCaTrust(const ExtraCaTrust&) = delete;
  ExtraCaTrust& operator=(const ExtraCaTrust&) = delete;
  ~ExtraCaTrust();

  // `serverPem` is the server's own certificate, `issuerChainPem` the rest of
  // what the server sent (intermediates), `host` the address's host name.
  [[nodiscard]] bool vouchesFor(const std::string& serverPem, const std::vector<std::string>& issuerChainPem,
                                const std::string& host) const;

 private:
  ExtraCaTrust() = default;

  HCERTSTORE roots_ = nullptr;
  HCERTCHAINENGINE engine_ = nullptr;
};

}  // namespace zelvor::windows
