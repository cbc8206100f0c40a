/*
 * Turns the flows' values into JSON objects for the page and into the two question boxes, keeping
 * no state between calls. An absent error, date or content length becomes null, so its key is
 * present either way; absent release notes become an empty string.
 */
#include "updater/update_payloads.hpp"

namespace zelvor::updater {

using bridge::Json;

Json statusPayload(std::string_view status, const std::optional<std::string>& error) {
  Json payload = Json::object();
  payload["status"] = status;
  payload["error"] = error ? Json(*error) : Json(nullptr);
  return payload;
}

Json availabilityPayload(const AvailableUpdate& update) {
  Json payload = Json::object();
  payload["version"] = update.version;
  payload["date"] = update.date ? Json(update.date->displayText()) : Json(nullptr);
  payload["body"] = update.body.value_or("");
  return payload;
}

Json progressPayload(std::size_t chunkLength, std::optional<std::uint64_t> contentLength) {
  Json payload = Json::object();
  payload["chunkLength"] = chunkLength;
  payload["contentLength"] = contentLength ? Json(*contentLength) : Json(nullptr);
  return payload;
}

QuestionBoxRequest offerBox(std::string_view productName, const AvailableUpdate& update) {
  QuestionBoxRequest request;
  request.title = "A new version of " + std::string(productName) + " is available! ";
  // For product "App", version 1.2.0 over 1.1.0, this starts "App 1.2.0 is now available -- you
  // have 1.1.0."; without notes the text ends right after the "Release Notes:" line.
  request.message = std::string(productName) + " " + update.version + " is now available -- you have " +
                    update.currentVersion.text() + "." + "\n\nWould you like to install it now?\n\nRelease Notes:\n" +
                    update.body.value_or("");
  request.icon = QuestionBoxRequest::Icon::Info;
  return request;
}

QuestionBoxRequest restartBox() {
  QuestionBoxRequest request;
  request.title = "Ready to Restart";
  request.message = "The installation was successful, do you want to restart the application now?";
  request.icon = QuestionBoxRequest::Icon::Info;
  return request;
}

}  // namespace zelvor::updater
