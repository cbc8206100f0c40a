// Handing over to the package's installer. The plan (which programs, with
// which arguments, in which order) is pure data built first, so the
// release-check tool and tests can show it; `handOver` then carries it out on
// a task-runner worker and ends the process with status 0 once an installer
// is on its way.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_definition.hpp"
#include "shell/private_access.hpp"
#include "updater/installer_choice.hpp"
#include "updater/update_error.hpp"

namespace zelvor::updater {

struct ProgramInvocation {
  // A system program's full path under SYSTEMROOT, or (with SYSTEMROOT unset
  // or not valid Unicode) a bare name found through the search path.
  std::string program;
  std::vector<std::string> arguments;
};

struct HandoverOptions {
  WindowsInstallMode mode = WindowsInstallMode::Passive;
  std::vector<std::string> installerArgs;
  bool withElevatedTask = false;
};

// The facts of the running process the plan depends on, read once.
struct HandoverEnvironment {
  std::optional<std::string> systemRoot;      // only when set and valid UTF-8
  std::optional<std::string> executablePath;  // absent when it cannot be determined
  std::string temporaryFolder;

  static UpdateResult<HandoverEnvironment> ofThisProcess();
};

// The pre-registered task that installs without an elevation prompt.
struct ElevatedTaskPlan {
  std::string taskName;  // "Update " + product word + " - Skip UAC"
  ProgramInvocation query;
  std::string movedMsiPath;
  ProgramInvocation run;
};

struct MsiPlans {
  std::optional<ElevatedTaskPlan> elevatedTask;
  ProgramInvocation powershell;       // for the MSI at its unpacked place
  ProgramInvocation msiexecFallback;  // used only when PowerShell cannot start
};

struct HandoverPlan {
  InstallerChoice installer;
  std::optional<ProgramInvocation> executable;  // for an .exe installer
  std::optional<MsiPlans> msi;                  // for an .msi package
};

// "/qb+", "/quiet" or "/passive", then installerArgs.
std::vector<std::string> installerArguments(const HandoverOptions& options);

// `path` inside PowerShell's double quotes, with "$", the backtick, the double
// quote and the typographic double quotes (U+201C, U+201D, U+201E) each
// escaped by a backtick, so that PowerShell reads the path exactly.
std::string powershellDoubleQuoted(std::string_view path);

ProgramInvocation executableInstallerInvocation(const std::string& installerPath, const HandoverOptions& options);
ProgramInvocation powershellInvocation(const std::string& msiPath, const std::string& executablePath,
                                       const std::optional<std::string>& systemRoot, const HandoverOptions& options);
ProgramInvocation msiexecInvocation(const std::string& msiPath, const std::optional<std::string>& systemRoot,
                                    const HandoverOptions& options);
// Nothing when the executable's file name is unknown or not UTF-8.
std::optional<ElevatedTaskPlan> elevatedTaskPlan(const std::optional<std::string>& executablePath,
                                                 const std::string& temporaryFolder,
                                                 const std::optional<std::string>& systemRoot);

// Moves the MSI to the place the elevated task installs it from, given the
// private access list first (a move within the temporary folder's volume
// keeps it), then checks that it holds that list at its new place: a
// temporary folder on a share could otherwise let someone else replace the
// verified package before the Windows Installer reads it. Error texts: the
// system's, or why the list read back is not the private one, after the path.
Result<void> moveMsiPrivately(const std::string& from, const std::string& to,
                              AccessControl& access = systemAccessControl());

// `Io` when an MSI must be handed over and the executable's path is unknown.
UpdateResult<HandoverPlan> planHandover(const InstallerChoice& installer, const HandoverOptions& options,
                                        const HandoverEnvironment& environment);

// An attempt given up on the way to an installer (it could not start, the MSI
// could not be moved for the elevated task, the task could not be run). The
// diagnostic has been written to stderr; the application keeps running.
struct AbandonedAttempt {
  std::string diagnostic;  // "installer failed to start: <the system's reason>"
};

// Carries the plan out. Does not return once an installer has been started:
// the process ends at once with status 0. Returns the abandoned attempt, after
// its line on stderr, when it gives up; returns an error only for `Io` above.
UpdateResult<AbandonedAttempt> handOver(const InstallerChoice& installer, const HandoverOptions& options);

}  // namespace zelvor::updater
