#include "updater/support/request_log.hpp"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "updater/http_client.hpp"

namespace zelvor::test {

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  // The first match wins when a header was sent more than once; the others remain in `headers`.
  for (const auto& [k, v] : headers)
    if (updater::headerNameEquals(k, name)) return v;
  return std::nullopt;
}

std::vector<RecordedRequest> recordedRequests(const std::string& logUrl, const std::string& caFile,
                                              std::string_view prefix) {
  updater::HttpClientSettings settings;
  settings.extraCaFile = caFile;
  auto client = updater::HttpClient::create(settings);
  auto url = Url::parse(logUrl);
  if (!client || !url) throw std::runtime_error("cannot ask the test server for its log");
  std::string body;
  auto head = client->get(
      *url, {}, updater::HttpClient::kNoBodyLimit, [](const updater::HttpResponseHead&) { return true; },
      [&body](std::string_view piece) { body.append(piece); });
  if (!head || head->status != 200) throw std::runtime_error("the test server's log is unavailable");
  std::vector<RecordedRequest> out;
  for (const auto& entry : nlohmann::json::parse(body)) {
    RecordedRequest r;
    r.path = entry.at("path").get<std::string>();
    if (!r.path.starts_with(prefix)) continue;
    for (const auto& h : entry.at("headers"))
      r.headers.emplace_back(h.at(0).get<std::string>(), h.at(1).get<std::string>());
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace zelvor::test
