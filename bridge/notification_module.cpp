// The Notification module: notifications are never allowed, and the answers
// say so without asking the system or the user.
#include "bridge/module_runner.hpp"

namespace zelvor::bridge {

Result<Json> runNotification(const ModuleContext&, NotificationQuery query) {
  switch (query) {
    case NotificationQuery::RequestPermission: return Json("denied");
    case NotificationQuery::IsPermissionGranted: return Json(false);
  }
  return fail("unknown Notification query");
}

}  // namespace zelvor::bridge
