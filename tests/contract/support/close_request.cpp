// Kept apart from the tests: Xlib's macros (None, Bool, Status) clash with
// GoogleTest's names.
#include "contract/support/close_request.hpp"

#include <X11/Xlib.h>

namespace zelvor::contract {

bool sendCloseRequest(const std::string& display, unsigned long xid) {
  Display* connection = XOpenDisplay(display.c_str());
  if (connection == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(connection, xid, False, NoEventMask, &event);
  XCloseDisplay(connection);
  return true;
}

}  // namespace zelvor::contract
