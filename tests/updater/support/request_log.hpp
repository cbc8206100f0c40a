// The requests a test server (https_server.py) has served, read from its
// "/__log" route over HTTPS. Both builds compile this.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvor::test {

struct RecordedRequest {
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

// Every request served so far, oldest first, asked at `logUrl`
// ("https://HOST:PORT/__log") trusting `caFile`; those whose path begins with
// `prefix` when one is given.
std::vector<RecordedRequest> recordedRequests(const std::string& logUrl, const std::string& caFile,
                                              std::string_view prefix = {});

}  // namespace zelvor::test
