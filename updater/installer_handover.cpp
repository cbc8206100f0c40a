// The Windows program names and "<SYSTEMROOT>\System32\..." paths are kept
// exactly as the Windows backend needs them; on other systems they are
// ordinary file names, which is how tests put stand-ins in their place.
//
// System programs (PowerShell, msiexec, schtasks) are named by their full path
// under SYSTEMROOT; only when that value is unset or not valid Unicode is a
// bare name left to the search path (which the Windows backend walks without
// the current folder), so a program planted beside the running one, or in the
// folder it was started from, is never taken for the system's.
#include "updater/installer_handover.hpp"

#include <filesystem>
#include <system_error>

#include "shell/diagnostics.hpp"
#include "shell/installer_start.hpp"
#include "shell/process_launcher.hpp"
#include "shell/utf8_path.hpp"
#include "text/utf8.hpp"

namespace zelvor::updater {
namespace {

std::string fileNameOf(const std::string& path) { return utf8FileName(path); }

std::string withoutEvery(std::string text, std::string_view removed) {
  for (auto at = text.find(removed); at != std::string::npos; at = text.find(removed, at)) {
    text.erase(at, removed.size());
  }
  return text;
}

// The file name with its extension replaced by "msi"; a name without an
// extension (or one whose only dot leads it) gets ".msi" appended.
std::string withMsiExtension(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    return fileName + ".msi";
  }
  return fileName.substr(0, dot) + ".msi";
}

std::string joinPath(const std::string& folder, const std::string& name) { return joinUtf8Path(folder, name); }

// "<root>\System32\<relativePath>", or `bareName` for the search path.
std::string systemProgram(const std::optional<std::string>& systemRoot, std::string_view relativePath,
                          std::string_view bareName) {
  if (!systemRoot) {
    return std::string(bareName);
  }
  return *systemRoot + "\\System32\\" + std::string(relativePath);
}

AbandonedAttempt abandon(const std::string& text, const std::string& cause) {
  AbandonedAttempt abandoned{text + ": " + cause};
  writeDiagnostic(abandoned.diagnostic);
  return abandoned;
}

}  // namespace

UpdateResult<HandoverEnvironment> HandoverEnvironment::ofThisProcess() {
  HandoverEnvironment environment;
  if (auto root = process::environmentValue("SYSTEMROOT"); root && text::isValidUtf8(*root)) {
    environment.systemRoot = std::move(*root);
  }
  if (auto path = process::currentExecutablePath()) {
    environment.executablePath = std::move(*path);
  }
  auto temporary = process::temporaryFolder();
  if (!temporary) {
    return std::unexpected(ioError(temporary.error().text));
  }
  environment.temporaryFolder = std::move(*temporary);
  return environment;
}

std::vector<std::string> installerArguments(const HandoverOptions& options) {
  std::vector<std::string> args;
  switch (options.mode) {
    case WindowsInstallMode::BasicUi: args.emplace_back("/qb+"); break;
    case WindowsInstallMode::Quiet: args.emplace_back("/quiet"); break;
    case WindowsInstallMode::Passive: args.emplace_back("/passive"); break;
  }
  args.insert(args.end(), options.installerArgs.begin(), options.installerArgs.end());
  return args;
}

ProgramInvocation executableInstallerInvocation(const std::string& installerPath, const HandoverOptions& options) {
  ProgramInvocation invocation{installerPath, {}};
  if (options.mode == WindowsInstallMode::Quiet) {
    invocation.arguments.emplace_back("/S");
  }
  invocation.arguments.insert(invocation.arguments.end(), options.installerArgs.begin(), options.installerArgs.end());
  return invocation;
}

std::string powershellDoubleQuoted(std::string_view path) {
  // U+201C, U+201D and U+201E in UTF-8: PowerShell reads each as a double quote.
  static constexpr std::string_view kTypographicQuotes[] = {"\xE2\x80\x9C", "\xE2\x80\x9D", "\xE2\x80\x9E"};
  std::string quoted = "\"";
  for (std::size_t at = 0; at < path.size();) {
    const char c = path[at];
    if (c == '$' || c == '`' || c == '"') {
      quoted += '`';
      quoted += c;
      ++at;
      continue;
    }
    bool typographic = false;
    for (const auto quote : kTypographicQuotes) {
      if (path.substr(at).starts_with(quote)) {
        quoted += '`';
        quoted += quote;
        at += quote.size();
        typographic = true;
        break;
      }
    }
    if (!typographic) {
      quoted += c;
      ++at;
    }
  }
  return quoted + "\"";
}

ProgramInvocation powershellInvocation(const std::string& msiPath, const std::string& executablePath,
                                       const std::optional<std::string>& systemRoot, const HandoverOptions& options) {
  std::string joined;
  for (const auto& arg : installerArguments(options)) {
    if (!joined.empty()) {
      joined += ", ";
    }
    joined += arg;
  }
  // Arguments 10 and 13 are read by PowerShell inside double quotes, where "$",
  // the backtick and the double quotes are live: unescaped, "C:\Users\J$smith"
  // arrives as "C:\Users\J" and "$(...)" in a folder name runs as a command.
  // An ordinary path has none of them and stays as it was.
  const std::string quotedMsi = powershellDoubleQuoted(msiPath);
  return ProgramInvocation{systemProgram(systemRoot, "WindowsPowerShell\\v1.0\\powershell.exe", "powershell.exe"),
                           {
                               "-NoProfile",
                               "-windowstyle",
                               "hidden",
                               "Start-Process",
                               "-Wait",
                               "-FilePath",
                               "$env:SYSTEMROOT\\System32\\msiexec.exe",
                               "-ArgumentList",
                               "/i,",
                               "\"\"" + quotedMsi + "\"\"",
                               ", " + joined + ", /promptrestart;",
                               "Start-Process",
                               powershellDoubleQuoted(executablePath),
                           }};
}

ProgramInvocation msiexecInvocation(const std::string& msiPath, const std::optional<std::string>& systemRoot,
                                    const HandoverOptions& options) {
  ProgramInvocation invocation{systemProgram(systemRoot, "msiexec.exe", "msiexec.exe"), {"/i", msiPath}};
  for (auto& arg : installerArguments(options)) {
    invocation.arguments.push_back(std::move(arg));
  }
  invocation.arguments.emplace_back("/promptrestart");
  return invocation;
}

std::optional<ElevatedTaskPlan> elevatedTaskPlan(const std::optional<std::string>& executablePath,
                                                 const std::string& temporaryFolder,
                                                 const std::optional<std::string>& systemRoot) {
  if (!executablePath) {
    return std::nullopt;
  }
  const std::string executableName = fileNameOf(*executablePath);
  if (executableName.empty() || !text::isValidUtf8(executableName)) {
    return std::nullopt;
  }
  const std::string taskName = "Update " + withoutEvery(executableName, ".exe") + " - Skip UAC";
  const std::string schtasks = systemProgram(systemRoot, "schtasks.exe", "schtasks");
  return ElevatedTaskPlan{
      taskName,
      ProgramInvocation{schtasks, {"/QUERY", "/TN", taskName}},
      joinPath(temporaryFolder, withMsiExtension(executableName)),
      ProgramInvocation{schtasks, {"/RUN", "/TN", taskName}},
  };
}

Result<void> moveMsiPrivately(const std::string& from, const std::string& to, AccessControl& access) {
  if (auto made = makePrivate(from, ObjectKind::File, access); !made) {
    return std::unexpected(made.error().chainedUnder(from));
  }
  std::error_code ec;
  std::filesystem::rename(pathFromUtf8(from), pathFromUtf8(to), ec);
  if (ec) {
    return fail(ec.message());
  }
  if (auto kept = checkPrivate(to, ObjectKind::File, access); !kept) {
    return std::unexpected(kept.error().chainedUnder(to));
  }
  return {};
}

UpdateResult<HandoverPlan> planHandover(const InstallerChoice& installer, const HandoverOptions& options,
                                        const HandoverEnvironment& environment) {
  HandoverPlan plan{installer, std::nullopt, std::nullopt};
  if (installer.kind == InstallerKind::Executable) {
    plan.executable = executableInstallerInvocation(installer.path, options);
    return plan;
  }
  MsiPlans msi;
  if (options.withElevatedTask) {
    msi.elevatedTask =
        elevatedTaskPlan(environment.executablePath, environment.temporaryFolder, environment.systemRoot);
  }
  if (!environment.executablePath) {
    return std::unexpected(ioError("the path of the running executable cannot be determined"));
  }
  msi.powershell = powershellInvocation(installer.path, *environment.executablePath, environment.systemRoot, options);
  msi.msiexecFallback = msiexecInvocation(installer.path, environment.systemRoot, options);
  plan.msi = std::move(msi);
  return plan;
}

UpdateResult<AbandonedAttempt> handOver(const InstallerChoice& installer, const HandoverOptions& options) {
  auto environment = HandoverEnvironment::ofThisProcess();
  if (!environment) {
    return std::unexpected(environment.error());
  }
  auto plan = planHandover(installer, options, *environment);
  if (!plan) {
    return std::unexpected(plan.error());
  }

  if (plan->executable) {
    // startInstaller, not startDetached: on Windows an installer that asks for
    // administrator rights is refused by CreateProcessW (740), and is started
    // again through the elevation prompt rather than dropped without a word.
    if (auto started = process::startInstaller(plan->executable->program, plan->executable->arguments); !started) {
      return abandon("installer failed to start", started.error().text);
    }
    process::exitProcessNow(0);
  }

  MsiPlans& msi = *plan->msi;
  if (msi.elevatedTask) {
    const ElevatedTaskPlan& task = *msi.elevatedTask;
    auto query = process::runAndWait(task.query.program, task.query.arguments);
    if (query && query->success()) {
      if (auto moved = moveMsiPrivately(installer.path, task.movedMsiPath); !moved) {
        return abandon("Unable to move update MSI", moved.error().text);
      }
      auto run = process::runAndWait(task.run.program, task.run.arguments);
      if (!run) {
        return abandon("failed to start updater task", run.error().text);
      }
      if (run->success()) {
        process::exitProcessNow(0);
      }
      // The task exists but could not install: PowerShell takes the MSI from its new place.
      msi.powershell =
          powershellInvocation(task.movedMsiPath, *environment->executablePath, environment->systemRoot, options);
      msi.msiexecFallback = msiexecInvocation(task.movedMsiPath, environment->systemRoot, options);
    }
  }

  if (auto started = process::startDetached(msi.powershell.program, msi.powershell.arguments); !started) {
    writeDiagnostic("PowerShell failed to start, running the Windows Installer directly: " + started.error().text);
    // Whether the Windows Installer starts or not, this attempt ends the process.
    (void)process::startDetached(msi.msiexecFallback.program, msi.msiexecFallback.arguments);
  }
  process::exitProcessNow(0);
}

}  // namespace zelvor::updater
