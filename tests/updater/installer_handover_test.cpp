// The handover to the installer: the plan as data, and the real launch in a
// forked child against stand-ins named "powershell.exe", "schtasks" and
// "msiexec.exe" that record how they were called.
#include "updater/installer_handover.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "updater/base64.hpp"
#include "updater/download_and_install.hpp"
#include "updater/support/https_test_server.hpp"
#include "updater/support/install_fixtures.hpp"

namespace zelvor::updater {
namespace {

namespace fs = std::filesystem;

// Records "$0" and every argument, NUL-separated, one file per call; the file
// name's nanosecond clock keeps the calls in order.
constexpr std::string_view kStandIn = R"(#!/bin/sh
record="$STANDIN_RECORDS/$(date +%s%N).$$"
printf '%s\0' "$0" "$@" > "$record.part"
mv "$record.part" "$record.call"
case "$1" in
  /QUERY) [ -n "$SCHTASKS_VANISH" ] && rm -f "$0"; exit "${SCHTASKS_QUERY_EXIT:-0}" ;;
  /RUN) exit "${SCHTASKS_RUN_EXIT:-0}" ;;
esac
exit 0
)";

const char* kPowerShellUnderSystemRoot = "\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";

using Call = std::vector<std::string>;  // program as run, then the arguments
using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

class Handover : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"powershell.exe", "schtasks", "msiexec.exe"}) {
      test::writeWholeFile(standIns() / name, kStandIn, true);
    }
    test::writeWholeFile(onlyMsiexec() / "msiexec.exe", kStandIn, true);
    fs::create_directories(records());
    fs::create_directories(temporary());
    test::writeWholeFile(msiPath(), "msi bytes");
    auto self = process::currentExecutablePath();
    ASSERT_TRUE(self.has_value());
    executablePath_ = *self;
  }

  fs::path standIns() const { return work_.path() / "standins"; }
  fs::path onlyMsiexec() const { return work_.path() / "only-msiexec"; }
  fs::path records() const { return work_.path() / "records"; }
  fs::path temporary() const { return work_.path() / "tmp"; }
  std::string msiPath() const { return (work_.path() / "package" / "app.msi").string(); }
  std::string movedMsiPath() const {
    return (temporary() / (fs::path(executablePath_).filename().string() + ".msi")).string();
  }
  std::string taskName() const { return "Update " + fs::path(executablePath_).filename().string() + " - Skip UAC"; }

  Env environment(const fs::path& searchFolder, const std::optional<std::string>& systemRoot) const {
    return {{"PATH", searchFolder.string() + ":/usr/bin:/bin"},
            {"STANDIN_RECORDS", records().string()},
            {"TMPDIR", temporary().string()},
            {"SYSTEMROOT", systemRoot}};
  }

  // Runs the handover in a child. A returned error exits 3, a normal return 77.
  test::ChildOutcome handOverInChild(const InstallerChoice& choice, const HandoverOptions& options, Env env) const {
    return test::runInChild(env, [&] {
      if (auto handed = handOver(choice, options); !handed) {
        std::fprintf(stderr, "%s\n", handed.error().text.c_str());
        std::fflush(stderr);
        ::_exit(3);
      }
    });
  }

  std::vector<Call> calls() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(records())) {
      if (entry.path().extension() == ".call") {
        files.push_back(entry.path());
      }
    }
    std::sort(files.begin(), files.end());
    std::vector<Call> result;
    for (const auto& file : files) {
      const auto text = test::readWholeFile(file);
      Call call;
      std::size_t start = 0;
      for (std::size_t end = text.find('\0'); end != std::string::npos; end = text.find('\0', start)) {
        call.push_back(text.substr(start, end - start));
        start = end + 1;
      }
      result.push_back(call);
    }
    return result;
  }

  // Waits for `count` calls: detached stand-ins may still be running when the child has ended.
  std::vector<Call> waitForCalls(std::size_t count) const {
    EXPECT_TRUE(test::waitUntil([&] { return calls().size() >= count; })) << "calls seen: " << calls().size();
    return calls();
  }

  Call powershellCall(const std::string& program, const std::string& msi, const std::string& argument11) const {
    return {program,
            "-NoProfile",
            "-windowstyle",
            "hidden",
            "Start-Process",
            "-Wait",
            "-FilePath",
            "$env:SYSTEMROOT\\System32\\msiexec.exe",
            "-ArgumentList",
            "/i,",
            "\"\"\"" + msi + "\"\"\"",
            argument11,
            "Start-Process",
            "\"" + executablePath_ + "\""};
  }

  test::TempDir work_;
  std::string executablePath_;
};

TEST_F(Handover, PlanHoldsTheThirteenPowerShellArgumentsAndTheFallback) {
  const InstallerChoice msi{InstallerKind::WindowsInstallerPackage, "C:\\Temp\\.tmpAbCdEf\\app.msi"};
  const HandoverEnvironment windows{"C:\\Windows", "C:\\Program Files\\Zelvor\\zelvor.exe", "C:\\Temp"};
  auto plan = planHandover(msi, HandoverOptions{}, windows);
  ASSERT_TRUE(plan.has_value());
  ASSERT_TRUE(plan->msi.has_value());
  EXPECT_FALSE(plan->msi->elevatedTask.has_value());
  EXPECT_EQ(plan->msi->powershell.program, "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
  const std::vector<std::string> expected = {"-NoProfile",
                                             "-windowstyle",
                                             "hidden",
                                             "Start-Process",
                                             "-Wait",
                                             "-FilePath",
                                             "$env:SYSTEMROOT\\System32\\msiexec.exe",
                                             "-ArgumentList",
                                             "/i,",
                                             "\"\"\"C:\\Temp\\.tmpAbCdEf\\app.msi\"\"\"",
                                             ", /passive, /promptrestart;",
                                             "Start-Process",
                                             "\"C:\\Program Files\\Zelvor\\zelvor.exe\""};
  EXPECT_EQ(plan->msi->powershell.arguments, expected);
  EXPECT_EQ(plan->msi->msiexecFallback.program, "C:\\Windows\\System32\\msiexec.exe");
  EXPECT_EQ(plan->msi->msiexecFallback.arguments,
            (std::vector<std::string>{"/i", "C:\\Temp\\.tmpAbCdEf\\app.msi", "/passive", "/promptrestart"}));

  // Without SYSTEMROOT the bare names go through the search path.
  auto bare = planHandover(msi, HandoverOptions{}, HandoverEnvironment{std::nullopt, "C:\\z.exe", "C:\\Temp"});
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->msi->powershell.program, "powershell.exe");
  EXPECT_EQ(bare->msi->msiexecFallback.program, "msiexec.exe");

  // The elevated task is named after the executable with every ".exe" gone.
  HandoverOptions elevated;
  elevated.withElevatedTask = true;
  auto task = planHandover(msi, elevated, HandoverEnvironment{std::nullopt, "/opt/z/zelvor.exe.exe", "/var/tmp"});
  ASSERT_TRUE(task.has_value() && task->msi->elevatedTask.has_value());
  EXPECT_EQ(task->msi->elevatedTask->taskName, "Update zelvor - Skip UAC");
  EXPECT_EQ(task->msi->elevatedTask->query.arguments,
            (std::vector<std::string>{"/QUERY", "/TN", "Update zelvor - Skip UAC"}));
  EXPECT_EQ(task->msi->elevatedTask->movedMsiPath, "/var/tmp/zelvor.exe.msi");

  // With SYSTEMROOT known, schtasks is the system's own, never one found on the way.
  auto systemTask = planHandover(msi, elevated, HandoverEnvironment{"C:\\Windows", "C:\\z\\zelvor.exe", "C:\\Temp"});
  ASSERT_TRUE(systemTask.has_value() && systemTask->msi->elevatedTask.has_value());
  EXPECT_EQ(systemTask->msi->elevatedTask->query.program, "C:\\Windows\\System32\\schtasks.exe");
  EXPECT_EQ(systemTask->msi->elevatedTask->run.program, "C:\\Windows\\System32\\schtasks.exe");
  EXPECT_EQ(task->msi->elevatedTask->query.program, "schtasks");

  auto unknownExecutable = planHandover(msi, HandoverOptions{}, HandoverEnvironment{std::nullopt, std::nullopt, "/t"});
  ASSERT_FALSE(unknownExecutable.has_value());
  EXPECT_EQ(unknownExecutable.error().kind, UpdateErrorKind::Io);
}

TEST_F(Handover, PlanOfEachInstallModeAndInstallerArguments) {
  struct ModeCase {
    WindowsInstallMode mode;
    std::vector<std::string> extra;
    std::vector<std::string> executableArgs;
    std::string argument11;
  };
  const std::vector<ModeCase> cases = {
      {WindowsInstallMode::Passive, {}, {}, ", /passive, /promptrestart;"},
      {WindowsInstallMode::Quiet, {"A", "B"}, {"/S", "A", "B"}, ", /quiet, A, B, /promptrestart;"},
      {WindowsInstallMode::BasicUi, {"A"}, {"A"}, ", /qb+, A, /promptrestart;"},
  };
  for (const auto& c : cases) {
    const HandoverOptions options{c.mode, c.extra, false};
    EXPECT_EQ(executableInstallerInvocation("setup.exe", options).arguments, c.executableArgs);
    EXPECT_EQ(powershellInvocation("a.msi", "z.exe", std::nullopt, options).arguments.at(10), c.argument11);
  }
}

// Paths PowerShell must get exactly: an ordinary one, spaces, CJK, and the
// characters that are live inside its double quotes.
struct PathCase {
  const char* name;
  std::string msi;
  std::string executable;
};
const std::vector<PathCase>& awkwardPaths() {
  static const std::vector<PathCase> cases = {
      {"ordinary", "C:\\Temp\\.tmpAbCdEf\\app.msi", "C:\\Program Files\\ZELVOR经销商端\\zelvor-dealer.exe"},
      {"spaces", "C:\\Users\\Jo  Smith\\AppData\\Local\\Temp\\.tmp Ab\\my app.msi",
       "C:\\Program Files (x86)\\Z Z\\zelvor dealer.exe"},
      {"cjk", "C:\\Users\\张伟\\Temp\\.tmpQwErTy\\更新.msi", "C:\\程序\\zelvor-dealer.exe"},
      {"dollar", "C:\\Users\\J$smith\\Temp\\$(Write-Output INJECTED)\\${env:PATH}.msi",
       "C:\\Users\\J$smith\\$HOME\\zelvor-dealer.exe"},
      {"backtick", "C:\\Users\\a`b\\Temp\\x`0`n.msi", "C:\\Users\\a`b\\z`.exe"},
      {"typographic quotes", "C:\\Users\\“q”\\Temp\\„x“.msi", "C:\\„”\\“$x”.exe"},
  };
  return cases;
}

TEST_F(Handover, PowerShellQuotingEscapesOnlyWhatIsLiveInsideDoubleQuotes) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Temp\\.tmpAbCdEf\\app.msi", "\"C:\\Temp\\.tmpAbCdEf\\app.msi\""},
      {"C:\\Users\\J$smith\\a.msi", "\"C:\\Users\\J`$smith\\a.msi\""},
      {"a`b", "\"a``b\""},
      {"“”„", "\"`“`”`„\""},
      // Other typographic quotes are single quotes to PowerShell: plain text here.
      {"‘'’", "\"‘'’\""},
      {"张 \"x\"", "\"张 `\"x`\"\""},
  };
  for (const auto& [path, quoted] : cases) {
    EXPECT_EQ(powershellDoubleQuoted(path), quoted) << path;
  }
  // Arguments 10 and 13 carry the escaped paths; an ordinary one stays as it was.
  const auto invocation = powershellInvocation("C:\\J$x\\a.msi", "C:\\J$x\\z.exe", "C:\\Windows", HandoverOptions{});
  EXPECT_EQ(invocation.arguments.at(9), "\"\"\"C:\\J`$x\\a.msi\"\"\"");
  EXPECT_EQ(invocation.arguments.at(12), "\"C:\\J`$x\\z.exe\"");
}

// The command text the thirteen arguments make, run by a real PowerShell 7
// with Start-Process replaced by a function that records its arguments.
// Windows PowerShell joins the arguments after its options with spaces and
// reads the result as a command, as this does.
TEST_F(Handover, PowerShellRunsTheWindowsInstallerAndTheRestartOnTheExactPaths) {
  const auto installed = test::runTool("bash", {std::string(ZELVOR_SOURCE_DIR) + "/scripts/install-powershell.sh",
                                                std::string(ZELVOR_BINARY_DIR) + "/tools/powershell"});
  ASSERT_TRUE(installed.success()) << installed.standardError;
  const std::string pwsh = (std::string(ZELVOR_BINARY_DIR) + "/tools/powershell/pwsh");
  test::ScopedEnv systemRoot("SYSTEMROOT", "C:\\Windows");
  for (const auto& c : awkwardPaths()) {
    SCOPED_TRACE(c.name);
    const auto invocation = powershellInvocation(c.msi, c.executable, "C:\\Windows", HandoverOptions{});
    ASSERT_EQ(invocation.arguments.size(), 13u);
    ASSERT_EQ(invocation.arguments[0], "-NoProfile");
    std::string command;
    for (std::size_t i = 3; i < invocation.arguments.size(); ++i) {
      command += (i > 3 ? " " : "") + invocation.arguments[i];
    }
    const auto calls = work_.path() / "calls.json";
    const auto script = work_.path() / "handover.ps1";
    test::writeWholeFile(
        script, std::string("\xEF\xBB\xBF") + R"(
$global:calls = [System.Collections.Generic.List[object]]::new()
function Start-Process {
  param([switch]$Wait, [Parameter(Position = 0)][string]$FilePath, [Parameter(Position = 1)][string[]]$ArgumentList)
  $global:calls.Add([ordered]@{ filePath = $FilePath; arguments = @(if ($ArgumentList) { $ArgumentList }); wait = [bool]$Wait })
}
)" + command + R"(
[IO.File]::WriteAllText(')" +
                    calls.string() +
                    R"(', (ConvertTo-Json -InputObject $global:calls -Depth 4), [Text.UTF8Encoding]::new($false))
)");
    fs::remove(calls);
    const auto ran = test::runTool(pwsh, {"-NoProfile", "-NonInteractive", "-File", script.string()});
    ASSERT_TRUE(ran.success()) << ran.standardError << ran.standardOutput;
    const auto recorded = nlohmann::json::parse(test::readWholeFile(calls));
    ASSERT_EQ(recorded.size(), 2u) << recorded.dump();
    EXPECT_EQ(recorded[0]["filePath"], "C:\\Windows\\System32\\msiexec.exe");
    EXPECT_EQ(recorded[0]["wait"], true);
    // Start-Process joins these with spaces: the quotes keep the path one argument of msiexec.
    EXPECT_EQ(recorded[0]["arguments"],
              nlohmann::json::array({"/i", "\"" + c.msi + "\"", "/passive", "/promptrestart"}));
    EXPECT_EQ(recorded[1]["filePath"], c.executable);
    EXPECT_EQ(recorded[1]["arguments"], nlohmann::json::array());
    EXPECT_EQ(recorded[1]["wait"], false);
  }
}

TEST_F(Handover, PassiveMsiStartsPowerShellFromTheSearchPathAndExitsZero) {
  const auto outcome = handOverInChild({InstallerKind::WindowsInstallerPackage, msiPath()}, HandoverOptions{},
                                       environment(standIns(), std::nullopt));
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  const auto seen = waitForCalls(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0],
            powershellCall((standIns() / "powershell.exe").string(), msiPath(), ", /passive, /promptrestart;"));
}

TEST_F(Handover, SystemRootNamesThePowerShellProgram) {
  // "<SYSTEMROOT>\System32\...\powershell.exe" is one file name here, beside the folder SYSTEMROOT names.
  const std::string systemRoot = (work_.path() / "windows").string();
  const std::string program = systemRoot + kPowerShellUnderSystemRoot;
  test::writeWholeFile(program, kStandIn, true);
  HandoverOptions quiet{WindowsInstallMode::Quiet, {"A", "B"}, false};
  const auto outcome =
      handOverInChild({InstallerKind::WindowsInstallerPackage, msiPath()}, quiet, environment(standIns(), systemRoot));
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  const auto seen = waitForCalls(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], powershellCall(program, msiPath(), ", /quiet, A, B, /promptrestart;"));
}

TEST_F(Handover, ExecutableInstallerGetsTheModeArgumentsAndTheProcessExits) {
  const auto installer = (work_.path() / "package" / "setup.exe").string();
  test::writeWholeFile(installer, kStandIn, true);
  const auto outcome = handOverInChild({InstallerKind::Executable, installer},
                                       HandoverOptions{WindowsInstallMode::Quiet, {"A", "B"}, false},
                                       environment(standIns(), std::nullopt));
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  const auto seen = waitForCalls(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (Call{installer, "/S", "A", "B"}));

  // An installer that cannot be started abandons the attempt; the process goes on.
  const auto broken = (work_.path() / "package" / "broken.exe").string();
  test::writeWholeFile(broken, "not a program");
  const auto abandoned =
      handOverInChild({InstallerKind::Executable, broken}, HandoverOptions{}, environment(standIns(), std::nullopt));
  EXPECT_EQ(abandoned.exitCode, 77);
  EXPECT_TRUE(abandoned.standardError.starts_with("installer failed to start")) << abandoned.standardError;
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(Handover, ElevatedTaskAbsentLeavesTheMsiInPlace) {
  auto env = environment(standIns(), std::nullopt);
  env.emplace_back("SCHTASKS_QUERY_EXIT", "1");
  const auto outcome = handOverInChild({InstallerKind::WindowsInstallerPackage, msiPath()},
                                       HandoverOptions{WindowsInstallMode::Passive, {}, true}, env);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  const auto seen = waitForCalls(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (Call{(standIns() / "schtasks").string(), "/QUERY", "/TN", taskName()}));
  EXPECT_EQ(seen[1],
            powershellCall((standIns() / "powershell.exe").string(), msiPath(), ", /passive, /promptrestart;"));
  EXPECT_TRUE(fs::exists(msiPath()));
  EXPECT_FALSE(fs::exists(movedMsiPath()));
}

TEST_F(Handover, ElevatedTaskRunFailingFallsBackToPowerShellOnTheMovedMsi) {
  auto env = environment(standIns(), std::nullopt);
  env.emplace_back("SCHTASKS_RUN_EXIT", "1");
  const auto outcome = handOverInChild({InstallerKind::WindowsInstallerPackage, msiPath()},
                                       HandoverOptions{WindowsInstallMode::Passive, {}, true}, env);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  const auto seen = waitForCalls(3);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], (Call{(standIns() / "schtasks").string(), "/QUERY", "/TN", taskName()}));
  EXPECT_EQ(seen[1], (Call{(standIns() / "schtasks").string(), "/RUN", "/TN", taskName()}));
  EXPECT_EQ(seen[2],
            powershellCall((standIns() / "powershell.exe").string(), movedMsiPath(), ", /passive, /promptrestart;"));
  EXPECT_FALSE(fs::exists(msiPath()));
  EXPECT_EQ(test::readWholeFile(movedMsiPath()), "msi bytes");
}

TEST_F(Handover, ElevatedTaskRunSucceedingEndsTheProcessWithoutPowerShell) {
  const auto outcome =
      handOverInChild({InstallerKind::WindowsInstallerPackage, msiPath()},
                      HandoverOptions{WindowsInstallMode::Passive, {}, true}, environment(standIns(), std::nullopt));
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  // Both schtasks calls were waited for before the exit, so nothing can still arrive.
  const auto seen = calls();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], (Call{(standIns() / "schtasks").string(), "/RUN", "/TN", taskName()}));
  EXPECT_TRUE(fs::exists(movedMsiPath()));
}

TEST_F(Handover, ElevatedTaskAbandonedAttemptsWriteTheirDiagnostic) {
  // The move target is a folder holding a file, so the move fails.
  test::writeWholeFile(fs::path(movedMsiPath()) / "blocker", "x");
  const auto unmovable =
      handOverInChild({InstallerKind::WindowsInstallerPackage, msiPath()},
                      HandoverOptions{WindowsInstallMode::Passive, {}, true}, environment(standIns(), std::nullopt));
  EXPECT_EQ(unmovable.exitCode, 77);
  EXPECT_TRUE(unmovable.standardError.starts_with("Unable to move update MSI")) << unmovable.standardError;
  EXPECT_TRUE(fs::exists(msiPath()));
  fs::remove_all(movedMsiPath());

  // schtasks answers the query, then is gone when the task is to be run.
  auto env = environment(standIns(), std::nullopt);
  env.emplace_back("SCHTASKS_VANISH", "1");
  const auto unrunnable = handOverInChild({InstallerKind::WindowsInstallerPackage, msiPath()},
                                          HandoverOptions{WindowsInstallMode::Passive, {}, true}, env);
  EXPECT_EQ(unrunnable.exitCode, 77);
  EXPECT_TRUE(unrunnable.standardError.starts_with("failed to start updater task")) << unrunnable.standardError;
  EXPECT_EQ(calls().size(), 2u);  // the two queries, no PowerShell
}

TEST_F(Handover, MissingPowerShellFallsBackToTheWindowsInstaller) {
  const auto outcome = handOverInChild({InstallerKind::WindowsInstallerPackage, msiPath()}, HandoverOptions{},
                                       environment(onlyMsiexec(), std::nullopt));
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  const auto seen = waitForCalls(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (Call{(onlyMsiexec() / "msiexec.exe").string(), "/i", msiPath(), "/passive", "/promptrestart"}));
  EXPECT_NE(outcome.standardError.find("PowerShell"), std::string::npos);
}

TEST_F(Handover, DownloadAndInstallRunsFromServerToPowerShell) {
  test::TempDir served;
  test::writeWholeFile(served.path() / "app.msi", "msi from the server");
  const auto package = test::zipFolderWithInfoZip(served.path(), {"app.msi"});
  test::writeWholeFile(served.path() / "package.zip", package);
  const auto signature = encodeBase64(test::primaryKey().sign(served.path() / "package.zip"));
  auto server = test::HttpsTestServer::start(served.path());
  ASSERT_NE(server, nullptr);

  // A program of its own, not a fork: this process's GIO state must not reach the child's proxy lookup.
  const auto outcome =
      test::runProgramInChild(ZELVOR_INSTALL_CHILD,
                              {server->url("/package.zip"), signature, test::primaryKey().publicKeyBase64,
                               test::TestCertificates::shared().caFile("main")},
                              environment(standIns(), std::nullopt));
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  const auto seen = waitForCalls(1);
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_EQ(seen[0].size(), 14u);
  // Argument 10 is the unpacked MSI in a new ".tmp??????" folder of TMPDIR, in triple quotes.
  const auto& quotedMsi = seen[0][10];
  ASSERT_TRUE(quotedMsi.starts_with("\"\"\"") && quotedMsi.ends_with("\"\"\"")) << quotedMsi;
  const fs::path msi = quotedMsi.substr(3, quotedMsi.size() - 6);
  EXPECT_EQ(msi.parent_path().parent_path(), temporary());
  EXPECT_TRUE(msi.parent_path().filename().string().starts_with(".tmp"));
  EXPECT_EQ(test::readWholeFile(msi), "msi from the server");
}

TEST_F(Handover, DownloadAndInstallTellsAPackageWithoutInstallerFromAnAbandonedAttempt) {
  test::TempDir served;
  const std::pair<const char*, std::vector<test::ZipEntrySpec>> packages[] = {
      {"none.zip", {{"readme.txt", "no installer", false, 0644}, {"sub/setup.exe", "#!/bin/sh\n", false, 0755}}},
      // Unpacked without the execute bit, the installer cannot be started.
      {"unstartable.zip", {{"setup.exe", "#!/bin/sh\nexit 0\n", false, 0644}}},
  };
  for (const auto& [name, entries] : packages) {
    test::writeWholeFile(served.path() / name, test::zipWithPython(entries));
  }
  auto server = test::HttpsTestServer::start(served.path());
  ASSERT_NE(server, nullptr);
  UpdaterSettings settings;
  settings.publicKey = test::primaryKey().publicKeyBase64;
  settings.extraCaFile = test::TestCertificates::shared().caFile("main");
  test::ScopedEnv tmpdir("TMPDIR", temporary().string());

  auto install = [&](const char* name) {
    AvailableUpdate update;
    update.downloadUrl = *Url::parse(server->url("/" + std::string(name)));
    update.signature = encodeBase64(test::primaryKey().sign(served.path() / name));
    return downloadAndInstall(update, settings, nullptr, nullptr);
  };
  auto none = install("none.zip");
  ASSERT_TRUE(none.has_value()) << none.error().text;
  EXPECT_EQ(*none, InstallOutcome::NoInstaller);
  auto unstartable = install("unstartable.zip");
  ASSERT_TRUE(unstartable.has_value()) << unstartable.error().text;
  EXPECT_EQ(*unstartable, InstallOutcome::Abandoned);
}

}  // namespace
}  // namespace zelvor::updater
