// Functions of system libraries that older Windows versions lack, looked up
// by name at run time instead of linked, so the program still starts there.
#pragma once

#include <windows.h>

namespace zelvor::windows {

// `name` from `module` (loaded if it is not yet), or null when either is missing.
template <typename Function>
Function systemFunction(const wchar_t* module, const char* name) {
  HMODULE handle = GetModuleHandleW(module);
  if (handle == nullptr) handle = LoadLibraryW(module);
  if (handle == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

}  // namespace zelvor::windows
