// A stand-in for the programs the handover starts (PowerShell, schtasks, an
// installer): it records the path it runs from and its arguments as
// CommandLineToArgvW reads them, one file per start, in the folder that
// STANDIN_RECORDS names. As schtasks it answers /QUERY with STANDIN_QUERY_EXIT
// and /RUN with STANDIN_RUN_EXIT (0 when unset).
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdlib>
#include <string>

namespace {

std::wstring environment(const wchar_t* name) {
  wchar_t value[32768];
  const DWORD length = GetEnvironmentVariableW(name, value, 32768);
  return length > 0 && length < 32768 ? std::wstring(value, length) : std::wstring();
}

std::string utf8(const std::wstring& text) {
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

int wmain() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  wchar_t image[32768];
  const DWORD imageLength = GetModuleFileNameW(nullptr, image, 32768);
  // The image path first, then every argument after argument 0, each ended by NUL.
  std::string record = utf8(std::wstring(image, imageLength)) + '\0';
  for (int i = 1; i < count; ++i) record += utf8(argv[i]) + '\0';

  const std::wstring folder = environment(L"STANDIN_RECORDS");
  if (!folder.empty()) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    wchar_t name[64];
    wsprintfW(name, L"\\%016I64x-%08lx", now.QuadPart, GetCurrentProcessId());
    const std::wstring part = folder + name + L".part";
    const std::wstring done = folder + name + L".call";
    HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
      CloseHandle(file);
      // Whole or not at all, for a reader that polls.
      MoveFileExW(part.c_str(), done.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
  }
  int code = 0;
  if (count > 1 && std::wstring(argv[1]) == L"/QUERY") code = _wtoi(environment(L"STANDIN_QUERY_EXIT").c_str());
  if (count > 1 && std::wstring(argv[1]) == L"/RUN") code = _wtoi(environment(L"STANDIN_RUN_EXIT").c_str());
  LocalFree(argv);
  return code;
}
