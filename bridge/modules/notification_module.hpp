// The Notification module: notifications are never allowed, and the answers
// say so without asking the system or the user.
#pragma once

#include <array>
#include <variant>

#include "bridge/module_context.hpp"
#include "bridge/module_fields.hpp"

namespace zelvor::bridge {

// Both queries have fixed answers, so neither carries any data.
enum class NotificationQuery { RequestPermission, IsPermissionGranted };

struct NotificationModule {
  static constexpr std::string_view kName = "Notification";
  using Command = std::variant<NotificationQuery>;
  // Includes the disabled "notification", since the unknown-name error lists every name of the
  // module.
  static constexpr std::array<std::string_view, 3> kCommandNames = {"notification", "requestNotificationPermission",
                                                                    "isNotificationPermissionGranted"};
  // The module table turns this name away before decode runs, whatever the message holds.
  static constexpr std::array<CommandRefusal, 1> kRefusals = {{{"notification", "notification > all"}}};

  // Neither query has arguments, so the message and its duplicate keys are ignored.
  static Decoded<Command> decode(std::string_view cmd, const Json&, const std::string&, const DuplicateKeys&) {
    if (cmd == "requestNotificationPermission") return NotificationQuery::RequestPermission;
    if (cmd == "isNotificationPermissionGranted") return NotificationQuery::IsPermissionGranted;
    return std::unexpected(unknownName(cmd, kCommandNames));
  }

  // Task thread.
  static Result<Json> run(const ModuleContext&, NotificationQuery query) {
    // The two answers differ in type and must agree in meaning: a permission string for the
    // request, a boolean for the check.
    switch (query) {
      case NotificationQuery::RequestPermission: return Json("denied");
      case NotificationQuery::IsPermissionGranted: return Json(false);
    }
    // Covers a value outside the enumerators; the switch returns for both named ones.
    return fail("unknown Notification query");
  }
};

}  // namespace zelvor::bridge
