#include "platform/windows/program_search.hpp"

#include <windows.h>

#include "platform/windows/utf16.hpp"

namespace zelvor::windows {
namespace {

constexpr wchar_t kAppPathsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

std::unexpected<OsError> notFound() {
  return std::unexpected(OsError{systemMessage(ERROR_FILE_NOT_FOUND), ERROR_FILE_NOT_FOUND});
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool hasFolder(const std::wstring& name) { return name.find_first_of(L"\\/:") != std::wstring::npos; }

// "C:\..." or "\\server\...": not relative to the current folder or drive.
bool isAbsolute(const std::wstring& path) {
  if (path.size() >= 3 && path[1] == L':' && isSeparator(path[2])) return true;
  return path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
}

std::wstring unquoted(std::wstring text) {
  if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"') return text.substr(1, text.size() - 2);
  return text;
}

// NAME.exe for a name without an extension; a dot that leads the name is none.
std::wstring fileNameOf(const std::wstring& name) {
  const auto dot = name.rfind(L'.');
  return dot == std::wstring::npos || dot == 0 ? name + L".exe" : name;
}

std::optional<std::wstring> inFolders(const std::vector<std::wstring>& folders, const std::wstring& fileName,
                                      ProgramSources& sources) {
  for (const auto& folder : folders) {
    if (!isAbsolute(folder)) continue;
    std::wstring candidate = folder;
    if (!isSeparator(candidate.back())) candidate += L'\\';
    candidate += fileName;
    if (sources.isFile(candidate)) return candidate;
  }
  return std::nullopt;
}

class SystemProgramSources final : public ProgramSources {
 public:
  std::wstring pathVariable() override {
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(L"PATH", value.data(), size));
    return value;
  }

  std::vector<std::wstring> systemFolders() override {
    std::vector<std::wstring> folders;
    wchar_t buffer[MAX_PATH + 1];
    if (const UINT length = GetSystemDirectoryW(buffer, MAX_PATH + 1); length > 0 && length <= MAX_PATH)
      folders.emplace_back(buffer, length);
    if (const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH + 1); length > 0 && length <= MAX_PATH)
      folders.emplace_back(buffer, length);
    return folders;
  }

  std::optional<std::wstring> appPath(AppPathsRoot root, const std::wstring& key) override {
    const HKEY hive = root == AppPathsRoot::PerUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    const std::wstring subKey = kAppPathsKey + key;
    // Asked for text alone, REG_EXPAND_SZ values come back expanded (asking
    // for RRF_RT_REG_EXPAND_SZ too is refused unless they stay unexpanded).
    const DWORD types = RRF_RT_REG_SZ;
    DWORD size = 0;
    if (RegGetValueW(hive, subKey.c_str(), nullptr, types, nullptr, nullptr, &size) != ERROR_SUCCESS) return {};
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(hive, subKey.c_str(), nullptr, types, nullptr, value.data(), &size) != ERROR_SUCCESS) return {};
    value.resize(wcsnlen(value.c_str(), size / sizeof(wchar_t)));
    return value;
  }

  bool isFile(const std::wstring& path) override {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
};

}  // namespace

ProgramSources& systemProgramSources() {
  static SystemProgramSources sources;
  return sources;
}

std::vector<std::wstring> absoluteSearchFolders(const std::wstring& pathVariable) {
  std::vector<std::wstring> folders;
  for (std::size_t start = 0; start <= pathVariable.size();) {
    std::size_t end = pathVariable.find(L';', start);
    if (end == std::wstring::npos) end = pathVariable.size();
    std::wstring folder = unquoted(pathVariable.substr(start, end - start));
    start = end + 1;
    if (isAbsolute(folder)) folders.push_back(std::move(folder));
  }
  return folders;
}

std::expected<std::wstring, OsError> findProgramForUser(const std::wstring& name, ProgramSources& sources) {
  if (name.empty()) return notFound();
  if (hasFolder(name)) return isAbsolute(name) ? std::expected<std::wstring, OsError>(name) : notFound();
  const std::wstring fileName = fileNameOf(name);
  std::vector<std::wstring> folders = sources.systemFolders();
  for (auto& folder : absoluteSearchFolders(sources.pathVariable())) folders.push_back(std::move(folder));
  if (auto found = inFolders(folders, fileName, sources)) return *found;
  for (const auto root : {ProgramSources::AppPathsRoot::PerUser, ProgramSources::AppPathsRoot::Machine}) {
    auto registered = sources.appPath(root, fileName);
    if (!registered) continue;
    std::wstring program = unquoted(*registered);
    if (isAbsolute(program) && sources.isFile(program)) return program;
  }
  return notFound();
}

std::expected<std::wstring, OsError> findOnSearchPath(const std::wstring& name, ProgramSources& sources) {
  if (hasFolder(name)) return name;
  if (auto found = inFolders(absoluteSearchFolders(sources.pathVariable()), fileNameOf(name), sources)) return *found;
  return notFound();
}

}  // namespace zelvor::windows
