// Raises the stand-in engine's events in a client that runs on its own (the
// program itself, started by a script): finds the stand-in's page area in the
// main window titled "ZELVOR经销商端" of the program PROGRAM (its file name;
// other clients may run beside it) and sends it one command.
//   stand_in_driver PROGRAM navigation-starting URI
//   stand_in_driver PROGRAM navigation-completed 1|0
//   stand_in_driver PROGRAM close
//   stand_in_driver PROGRAM message SOURCE TEXT string|json layer|raw
// Prints the number of the engine's handlers called; status 2 when no page
// area is found, 1 on a usage error.
#include <windows.h>

#include <cstdio>
#include <string>

#include "stand_in_control.h"

namespace {

bool isOfProgram(HWND window, const std::wstring& program) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
  if (handle == nullptr) return false;
  wchar_t path[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  const bool named = QueryFullProcessImageNameW(handle, 0, path, &size) != FALSE;
  CloseHandle(handle);
  const std::wstring image(path, named ? size : 0);
  return image.size() >= program.size() + 1 && image.ends_with(L"\\" + program);
}

HWND findPageArea(const std::wstring& program) {
  HWND main = nullptr;
  while ((main = FindWindowExW(nullptr, main, L"Window Class", L"ZELVOR经销商端")) != nullptr)
    if (isOfProgram(main, program))
      if (HWND page = FindWindowExW(main, nullptr, L"ZelvorStandInPage", nullptr)) return page;
  return nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 1;
  const std::wstring program = argv[1];
  const std::wstring verb = argv[2];
  --argc;
  ++argv;
  ULONG_PTR command = 0;
  std::wstring payload;
  auto join = [&](int from) {
    for (int i = from; i < argc; ++i) payload += (i > from ? L"\x1f" : L"") + std::wstring(argv[i]);
  };
  if (verb == L"navigation-starting" && argc == 3) {
    command = kStandInDriverNavigationStarting;
  } else if (verb == L"navigation-completed" && argc == 3) {
    command = kStandInDriverNavigationCompleted;
  } else if (verb == L"close" && argc == 2) {
    command = kStandInDriverWindowCloseRequested;
  } else if (verb == L"message" && argc == 6) {
    command = kStandInDriverWebMessage;
  } else {
    return 1;
  }
  join(2);
  HWND page = findPageArea(program);
  if (page == nullptr) return 2;
  COPYDATASTRUCT data{command, static_cast<DWORD>((payload.size() + 1) * sizeof(wchar_t)), payload.data()};
  DWORD_PTR handlers = 0;
  if (SendMessageTimeoutW(page, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 20000, &handlers) ==
      0)
    return 2;
  std::printf("%d\n", static_cast<int>(static_cast<LRESULT>(handlers)));
  return 0;
}
