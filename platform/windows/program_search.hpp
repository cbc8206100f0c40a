// Finding a program named without a folder, never in the current folder:
// the shell's own search and CreateProcessW's both try the current folder
// first, where anyone who can write there (a download folder, a share the
// client was started from) could put a program of that name. A name is
// therefore turned into a full path here, and only that path is started.
//
// For a program started for the user (a browser), the places are the
// shell's, less the current folder: the system folder, the Windows folder,
// the absolute folders of PATH, then App Paths (the per-user key before the
// machine's), where browsers register themselves. A name without an
// extension is looked for as NAME.exe. Relative PATH entries ("." or "bin")
// are left out, being the current folder under another name.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "shell/os_error.hpp"

namespace zelvor::windows {

// What a search reads of the system; tests give a registry and folders of their own.
class ProgramSources {
 public:
  enum class AppPathsRoot { PerUser, Machine };

  virtual ~ProgramSources() = default;
  // The PATH value as it stands.
  virtual std::wstring pathVariable() = 0;
  // The system folder and the Windows folder, in that order.
  virtual std::vector<std::wstring> systemFolders() = 0;
  // The default value of "Software\Microsoft\Windows\CurrentVersion\App
  // Paths\<key>" under HKCU or HKLM, environment references expanded.
  virtual std::optional<std::wstring> appPath(AppPathsRoot root, const std::wstring& key) = 0;
  // Whether `path` names an existing file (not a folder).
  virtual bool isFile(const std::wstring& path) = 0;
};

// The running system's.
ProgramSources& systemProgramSources();

// PATH's absolute folders, in order, quotes removed.
std::vector<std::wstring> absoluteSearchFolders(const std::wstring& pathVariable);

// The full path of a program for the user (see above). A name that already
// is an absolute path is returned as it stands; any other name with a folder
// in it is not found. Not found: the system's "file not found" and its code.
std::expected<std::wstring, OsError> findProgramForUser(const std::wstring& name,
                                                        ProgramSources& sources = systemProgramSources());

// The full path of a system program named without a folder (SYSTEMROOT
// unset), looked up in PATH's absolute folders alone; a name with a folder
// is returned as it stands.
std::expected<std::wstring, OsError> findOnSearchPath(const std::wstring& name,
                                                      ProgramSources& sources = systemProgramSources());

}  // namespace zelvor::windows
