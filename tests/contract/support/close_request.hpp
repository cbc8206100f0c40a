// The close button as a window manager reports it, for any backend's window
// on an X display (GTK's, or Wine's for the Windows build).
#pragma once

#include <string>

namespace zelvor::contract {

// Sends WM_DELETE_WINDOW to the top-level window `xid` on `display`; false
// when the display cannot be opened.
bool sendCloseRequest(const std::string& display, unsigned long xid);

}  // namespace zelvor::contract
