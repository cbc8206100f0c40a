// The window classes the test engines register for their own windows. No COM
// here, so a source that uses COM's C++ view can include it.
#pragma once

#include <windows.h>

namespace zelvor::engine {

// Registers `name` for `procedure` in this process; true when it now stands.
// A class is registered once a process: callers keep the answer in a static.
inline bool registerWindowClass(const wchar_t* name, WNDPROC procedure, HCURSOR cursor = nullptr) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = cursor;
  windowClass.lpszClassName = name;
  return RegisterClassW(&windowClass) != 0;
}

}  // namespace zelvor::engine
