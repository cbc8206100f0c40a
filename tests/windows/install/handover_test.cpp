// The installer handover under Wine, with the real Win32 process launcher:
// stand-ins at the system's own paths for PowerShell and schtasks (this
// prefix is the test's own), the elevated start through its seam (Wine
// ignores elevation, so the 740 answer is acted out there), and the direct
// Windows Installer path installing a real MSI when PowerShell is gone.
// handover-driver.exe runs each handover, since a handover ends its process.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/elevated_start.hpp"
#include "platform/windows/utf16.hpp"
#include "shell/process_launcher.hpp"
#include "shell/utf8_path.hpp"
#include "updater/installer_handover.hpp"
#include "updater/unpack.hpp"

namespace zelvor {
namespace {

namespace fs = std::filesystem;

// What one stand-in start recorded: the path it ran from, then its arguments.
struct Call {
  // Compared through samePath in the tests, since the case of its letters may differ.
  std::string image;
  std::vector<std::string> arguments;
};

// An unset variable and an empty one both come back as an empty string.
std::string environment(const char* name) { return process::environmentValue(name).value_or(std::string()); }

void setEnvironment(const wchar_t* name, const std::optional<std::wstring>& value) {
  SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
}

// Binary mode keeps the NUL bytes and line ends of a record as they are. A file that cannot be
// opened reads as empty.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary, so the file is written and closed when this statement ends and a
  // program started next can open it.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Checks the condition before the clock, so it is tried at least once. The deadline is looked at
// only between tries, so a slow condition can run past it.
bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds deadline = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

fs::path folderOfThisProgram() {
  auto self = process::currentExecutablePath();
  // EXPECT, since ASSERT cannot leave a function that returns a value. On failure the result is an
  // empty path.
  EXPECT_TRUE(self.has_value());
  return pathFromUtf8(self.value_or(std::string())).parent_path();
}

// Wine, like Windows, may give a system path in another case than SystemRoot.
bool samePath(const fs::path& a, const fs::path& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

std::string systemRoot() { return environment("SystemRoot"); }
fs::path systemFolder() { return pathFromUtf8(systemRoot()) / "System32"; }
fs::path systemPowerShell() { return systemFolder() / "WindowsPowerShell" / "v1.0" / "powershell.exe"; }
fs::path systemSchtasks() { return systemFolder() / "schtasks.exe"; }

// The products registered as "ZELVOR经销商端": their uninstall keys' DisplayVersion.
std::vector<std::string> registeredVersions() {
  std::vector<std::string> versions;
  HKEY uninstall = nullptr;
  // The 64-bit view of the registry, whatever the bitness of this test program. A key that cannot
  // be opened gives an empty list, the same as no product.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0,
                    KEY_READ | KEY_WOW64_64KEY, &uninstall) != ERROR_SUCCESS)
    return versions;
  // A registry key name has at most 255 characters, so 256 leaves room for the terminator.
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    // Set anew on each pass, since RegEnumKeyExW overwrites it with the length of the name it
    // found.
    DWORD length = 256;
    if (RegEnumKeyExW(uninstall, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    wchar_t value[512];
    DWORD size = sizeof(value);
    // Entries without a readable DisplayName are passed over, as are other products.
    if (RegGetValueW(uninstall, name, L"DisplayName", RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS ||
        std::wstring(value) != L"ZELVOR\u7ECF\u9500\u5546\u7AEF")
      continue;
    // The call above left the size of the display name here: 10 characters and the terminator, 22
    // bytes. Without the reset a version longer than that would not fit and would be missed.
    size = sizeof(value);
    if (RegGetValueW(uninstall, name, L"DisplayVersion", RRF_RT_REG_SZ, nullptr, value, &size) == ERROR_SUCCESS)
      versions.push_back(windows::utf8FromWide(value).value_or("?"));
  }
  RegCloseKey(uninstall);
  return versions;
}

class WindowsHandover : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = fs::temp_directory_path() / ("handover-" + std::to_string(GetCurrentProcessId()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, so an earlier run may have left a folder of this name.
    fs::remove_all(work_);
    fs::create_directories(records());
    setEnvironment(L"STANDIN_RECORDS", records().wstring());
    standIn_ = folderOfThisProgram() / "handover-standin.exe";
    driver_ = folderOfThisProgram() / "handover-driver.exe";
    ASSERT_TRUE(fs::exists(standIn_) && fs::exists(driver_));
  }

  void TearDown() override {
    for (const auto& [replaced, original] : replaced_) {
      std::error_code ec;
      fs::remove(replaced, ec);
      if (fs::exists(original)) fs::rename(original, replaced, ec);
    }
    setEnvironment(L"STANDIN_QUERY_EXIT", std::nullopt);
    setEnvironment(L"STANDIN_RUN_EXIT", std::nullopt);
    setEnvironment(L"STANDIN_RECORDS", std::nullopt);
  }

  fs::path records() const { return work_ / "records"; }

  // Puts the stand-in at a system path (or leaves nothing there); the
  // original comes back after the test.
  void replaceSystemProgram(const fs::path& program, bool withStandIn) {
    const fs::path original = program.string() + ".original";
    // An ".original" file that is already there comes from a run that ended before its TearDown.
    // It is the real program, so it must not be overwritten by what now sits at the path.
    if (fs::exists(program) && !fs::exists(original)) fs::rename(program, original);
    // One entry per program and test: TearDown handles entries in turn, and a second one would
    // remove the original that the first had just put back.
    replaced_.emplace_back(program, original);
    fs::create_directories(program.parent_path());
    if (withStandIn) fs::copy_file(standIn_, program, fs::copy_options::overwrite_existing);
  }

  std::vector<Call> calls() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(records()))
      if (entry.path().extension() == ".call") files.push_back(entry.path());
    // A record's name begins with the performance counter as 16 hexadecimal digits, so sorting by
    // name puts the calls in the order they were recorded. Directory iteration promises no order.
    std::sort(files.begin(), files.end());
    std::vector<Call> result;
    for (const auto& file : files) {
      const std::string text = readFile(file);
      std::vector<std::string> fields;
      // Every field ends with a NUL, the last one too, so empty arguments survive: "p", NUL, "/S",
      // NUL, NUL reads as "p", "/S" and "".
      for (std::size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        fields.push_back(text.substr(start, end - start));
      if (fields.empty()) continue;
      result.push_back(Call{fields[0], std::vector<std::string>(fields.begin() + 1, fields.end())});
    }
    return result;
  }

  // Detached stand-ins may still be starting when the driver has ended.
  std::vector<Call> waitForCalls(std::size_t count) const {
    // Waits for at least this many calls, so callers check the exact number as well to notice one
    // too many. After a timeout the calls seen so far are returned.
    EXPECT_TRUE(waitUntil([&] { return calls().size() >= count; })) << "calls seen: " << calls().size();
    return calls();
  }

  // Waits for the driver only. What it hands over to runs on by itself, so its traces have to be
  // waited for separately.
  process::CompletedProcess runDriver(const fs::path& driver, const std::string& kind, const fs::path& installer,
                                      bool elevatedTask = false) const {
    std::vector<std::string> args{kind, utf8FromPath(installer)};
    if (elevatedTask) args.emplace_back("elevated-task");
    auto completed = process::runAndWait(utf8FromPath(driver), args);
    EXPECT_TRUE(completed.has_value()) << (completed ? "" : completed.error().text);
    return completed.value_or(process::CompletedProcess{});
  }

  fs::path work_;
  fs::path standIn_;
  fs::path driver_;
  // Each replaced path with the place where its original waits.
  std::vector<std::pair<fs::path, fs::path>> replaced_;
};

// --- the elevated start, through its seam ---

TEST_F(WindowsHandover, ElevationRequiredStartsTheInstallerThroughRunas) {
  auto steps = windows::systemInstallerStartSteps();
  int plainStarts = 0;
  steps.createProcess = [&](const std::wstring&, std::wstring) -> std::expected<void, OsError> {
    ++plainStarts;
    // 740 is ERROR_ELEVATION_REQUIRED, the one answer that leads on to the elevated start.
    return std::unexpected(OsError{"The requested operation requires elevation.", 740});
  };
  const fs::path installer = work_ / "package" / "setup.exe";
  fs::create_directories(installer.parent_path());
  fs::copy_file(standIn_, installer);

  auto started = windows::startInstallerWith(steps, utf8FromPath(installer), {});
  ASSERT_TRUE(started.has_value()) << started.error().text;
  auto seen = waitForCalls(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_PRED2(samePath, pathFromUtf8(seen[0].image), installer);
  EXPECT_TRUE(seen[0].arguments.empty());

  // Arguments reach the elevated installer one by one, spaces and quotes kept.
  started = windows::startInstallerWith(steps, utf8FromPath(installer), {"/S", "a b", "say \"hi\""});
  ASSERT_TRUE(started.has_value()) << started.error().text;
  seen = waitForCalls(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].arguments, (std::vector<std::string>{"/S", "a b", "say \"hi\""}));
  // The plain start comes first each time; an earlier demand for elevation is not remembered.
  EXPECT_EQ(plainStarts, 2);
}

TEST_F(WindowsHandover, ElevatedStartIsTriedOnlyAfterElevationRequired) {
  int elevatedStarts = 0;
  // Both steps are filled in by the test, so no process starts and C:\setup.exe need not exist.
  windows::InstallerStartSteps steps;
  steps.startElevated = [&](const std::wstring&, const std::wstring&) -> std::expected<void, OsError> {
    ++elevatedStarts;
    return std::unexpected(OsError{"The operation was canceled by the user.", ERROR_CANCELLED});
  };
  steps.createProcess = [](const std::wstring&, std::wstring) -> std::expected<void, OsError> {
    return std::unexpected(OsError{"Access is denied.", ERROR_ACCESS_DENIED});
  };
  auto denied = windows::startInstallerWith(steps, "C:\\setup.exe", {});
  ASSERT_FALSE(denied.has_value());
  // Any failure other than 740 comes back unchanged, without the elevation prefix seen further
  // down.
  EXPECT_EQ(denied.error().text, "Access is denied.");
  EXPECT_EQ(elevatedStarts, 0);

  // Declined at the prompt: the attempt fails with both reasons.
  steps.createProcess = [](const std::wstring&, std::wstring) -> std::expected<void, OsError> {
    return std::unexpected(OsError{"The requested operation requires elevation.", 740});
  };
  auto declined = windows::startInstallerWith(steps, "C:\\setup.exe", {});
  ASSERT_FALSE(declined.has_value());
  EXPECT_EQ(declined.error().text, "the installer needs elevation: The operation was canceled by the user.");
  // The counter runs on from the 0 checked above, so this is the single elevated try of the
  // declined attempt.
  EXPECT_EQ(elevatedStarts, 1);

  // The real elevated start reports a program that is not there.
  steps.startElevated = windows::systemInstallerStartSteps().startElevated;
  // createProcess still answers 740 here, which is what takes the attempt to the real elevated
  // start. The text after the prefix comes from the system, so only the prefix is compared.
  auto missing = windows::startInstallerWith(steps, utf8FromPath(work_ / "no-such-setup.exe"), {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().text.starts_with("the installer needs elevation: ")) << missing.error().text;
}

// --- the handover, in handover-driver.exe ---

TEST_F(WindowsHandover, ExecutableInstallerStartsWithNoArgumentsAndTheProcessEndsWithZero) {
  const fs::path installer = work_ / "package" / "setup.exe";
  fs::create_directories(installer.parent_path());
  fs::copy_file(standIn_, installer);
  const auto outcome = runDriver(driver_, "exe", installer);
  // The driver returns 77 or 3 itself when the handover comes back, so 0 means that the handover
  // ended the process.
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  const auto seen = waitForCalls(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_PRED2(samePath, pathFromUtf8(seen[0].image), installer);
  EXPECT_TRUE(seen[0].arguments.empty());

  // An installer that cannot start abandons the attempt; the process goes on.
  writeFile(work_ / "package" / "broken.exe", "not a program");
  const auto abandoned = runDriver(driver_, "exe", work_ / "package" / "broken.exe");
  EXPECT_EQ(abandoned.exitCode, 77);
  EXPECT_NE(abandoned.standardError.find("installer failed to start: "), std::string::npos) << abandoned.standardError;
}

// The folder names PowerShell must get exactly, in the MSI's path and the
// executable's: spaces, CJK, and what is live inside its double quotes.
TEST_F(WindowsHandover, StandInPowerShellAtTheSystemPathGetsTheThirteenArgumentsExactly) {
  // PATH is left alone, so a call recorded from this very path shows that the handover names
  // PowerShell by its full path.
  replaceSystemProgram(systemPowerShell(), true);
  const char* folders[] = {"ordinary",    "with  two spaces", "张伟的文件", "J$smith $(Write-Output INJECTED)",
                           "back`tick`0", "“quoted” „low“"};
  // Records are not cleared between folders: the third folder waits for three calls, and its own
  // is the last of them.
  std::size_t expectedCalls = 0;
  for (const char* folder : folders) {
    SCOPED_TRACE(folder);
    const fs::path place = work_ / pathFromUtf8(folder);
    const fs::path driver = place / "client" / "zelvor-dealer.exe";
    fs::create_directories(driver.parent_path());
    // The driver's own path is one of the arguments PowerShell gets, so a copy runs from inside
    // the oddly named folder, under the client's file name.
    fs::copy_file(driver_, driver);
    const fs::path msi = place / "package" / (std::string("zelvor ") + "更新.msi");
    writeFile(msi, "msi bytes");

    const auto outcome = runDriver(driver, "msi", msi);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
    const auto seen = waitForCalls(++expectedCalls);
    ASSERT_EQ(seen.size(), expectedCalls);
    const Call& call = seen.back();
    EXPECT_PRED2(samePath, pathFromUtf8(call.image), systemPowerShell());
    // The expected list comes from the client's own powershellInvocation, so this comparison shows
    // that the arguments survive the command line. The fixed values below check their content
    // independently.
    const auto expected = updater::powershellInvocation(utf8FromPath(msi), utf8FromPath(driver), systemRoot(),
                                                        updater::HandoverOptions{});
    EXPECT_EQ(call.arguments, expected.arguments);
    ASSERT_EQ(call.arguments.size(), 13u);
    EXPECT_EQ(call.arguments[6], "$env:SYSTEMROOT\\System32\\msiexec.exe");
    EXPECT_EQ(call.arguments[10], ", /passive, /promptrestart;");
  }
  // The "$" path, literally: every "$" behind a backtick, nothing else changed.
  const std::string dollar = utf8FromPath(work_ / "J$smith $(Write-Output INJECTED)" / "client" / "zelvor-dealer.exe");
  std::string escaped;
  // Going byte by byte also works for UTF-8, where no byte of a longer character equals "$".
  // "J$smith $(" becomes "J`$smith `$(".
  for (char c : dollar) escaped += c == '$' ? std::string("`$") : std::string(1, c);
  // Index 3 is the fourth folder in the list above, so it has to follow any reordering there.
  // Argument 12, the last, is the executable's path inside double quotes.
  EXPECT_EQ(calls()[3].arguments[12], "\"" + escaped + "\"");
}

TEST_F(WindowsHandover, ElevatedTaskThroughStandInSchtasksAtTheSystemPath) {
  replaceSystemProgram(systemPowerShell(), true);
  replaceSystemProgram(systemSchtasks(), true);
  const std::string taskName = "Update handover-driver - Skip UAC";
  const fs::path moved = fs::temp_directory_path() / "handover-driver.msi";
  // Where an update unpacks it: a folder with the private list. Wine sets a
  // file's list by mode bits and adds its folder's entries (a 0755 folder's
  // read for everyone) to what is set, so one elsewhere would not hold it.
  auto unpacked = updater::createUnpackFolder(utf8FromPath(work_));
  ASSERT_TRUE(unpacked.has_value()) << unpacked.error().text;
  const fs::path msi = pathFromUtf8(*unpacked) / "zelvor-dealer-0.0.2-x64.msi";
  const auto query = std::vector<std::string>{"/QUERY", "/TN", taskName};
  const auto run = std::vector<std::string>{"/RUN", "/TN", taskName};
  auto powershellOn = [&](const fs::path& at) {
    return updater::powershellInvocation(utf8FromPath(at), utf8FromPath(driver_), systemRoot(), {}).arguments;
  };

  struct Case {
    const char* name;
    const char* queryExit;
    const char* runExit;
    bool blockMove;
    int driverExit;
    std::size_t calls;
  };
  const Case cases[] = {
      {"task missing", "1", "0", false, 0, 2},
      {"task run failing", "0", "1", false, 0, 3},
      {"move failing", "0", "0", true, 77, 1},
      {"task run succeeding", "0", "0", false, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(records());
    fs::create_directories(records());
    fs::remove_all(moved);
    writeFile(msi, "msi bytes");
    if (c.blockMove) writeFile(moved / "blocker", "x");
    setEnvironment(L"STANDIN_QUERY_EXIT", windows::wideFromUtf8(c.queryExit));
    setEnvironment(L"STANDIN_RUN_EXIT", windows::wideFromUtf8(c.runExit));

    const auto outcome = runDriver(driver_, "msi", msi, true);
    EXPECT_EQ(outcome.exitCode, c.driverExit) << outcome.standardError;
    const auto seen = waitForCalls(c.calls);
    ASSERT_EQ(seen.size(), c.calls);
    EXPECT_PRED2(samePath, pathFromUtf8(seen[0].image), systemSchtasks());
    EXPECT_EQ(seen[0].arguments, query);
    if (std::string(c.name) == "task missing") {
      EXPECT_PRED2(samePath, pathFromUtf8(seen[1].image), systemPowerShell());
      EXPECT_EQ(seen[1].arguments, powershellOn(msi));
      EXPECT_TRUE(fs::exists(msi));
      EXPECT_FALSE(fs::exists(moved));
    } else if (std::string(c.name) == "task run failing") {
      EXPECT_EQ(seen[1].arguments, run);
      EXPECT_PRED2(samePath, pathFromUtf8(seen[2].image), systemPowerShell());
      EXPECT_EQ(seen[2].arguments, powershellOn(moved));
      EXPECT_FALSE(fs::exists(msi));
      EXPECT_EQ(readFile(moved), "msi bytes");
    } else if (std::string(c.name) == "move failing") {
      EXPECT_NE(outcome.standardError.find("Unable to move update MSI"), std::string::npos) << outcome.standardError;
      EXPECT_TRUE(fs::exists(msi));
    } else {
      EXPECT_EQ(seen[1].arguments, run);
      EXPECT_TRUE(fs::exists(moved));
    }
  }
  fs::remove_all(moved);
}

TEST_F(WindowsHandover, WithoutPowerShellTheWindowsInstallerInstallsTheNewerVersion) {
  const std::string older = environment("ZELVOR_TEST_OLDER_MSI");
  const std::string newer = environment("ZELVOR_TEST_NEWER_MSI");
  // Missing packages fail the test instead of skipping it.
  ASSERT_FALSE(older.empty() || newer.empty()) << "run through run_handover_tests.sh, which makes the packages";
  const std::string msiexec = utf8FromPath(systemFolder() / "msiexec.exe");
  // Runs to the end before the handover begins, so there is an older version to replace.
  auto installed = process::runAndWait(msiexec, {"/i", older, "/passive"});
  ASSERT_TRUE(installed.has_value() && installed->success());
  // The whole list is compared, so a product left over from an earlier run is noticed here, before
  // it could blur the result. The same comparison at the end requires the older entry to be gone.
  ASSERT_EQ(registeredVersions(), std::vector<std::string>{"0.0.1"});

  // The handover's MSI is unpacked into a temporary folder; here it is a copy of the newer package.
  const fs::path msi = work_ / "package" / "zelvor-dealer-0.0.2-x64.msi";
  fs::create_directories(msi.parent_path());
  fs::copy_file(pathFromUtf8(newer), msi);
  // Nothing takes PowerShell's place, so its start fails and the handover has to turn to the
  // Windows Installer directly.
  replaceSystemProgram(systemPowerShell(), false);
  const auto outcome = runDriver(driver_, "msi", msi);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError;
  // The exit code is 0 on either path, so only this message shows that PowerShell was tried and
  // failed first.
  EXPECT_NE(outcome.standardError.find("PowerShell failed to start"), std::string::npos) << outcome.standardError;
  // msiexec runs detached: the newer version replaces the older when it is done.
  EXPECT_TRUE(
      waitUntil([] { return registeredVersions() == std::vector<std::string>{"0.0.2"}; }, std::chrono::seconds(120)))
      << "registered: " << registeredVersions().size();
  // ProgramW6432 names the 64-bit folder even to a 32-bit process, for which ProgramFiles would be
  // the x86 one. Where it is unset, ProgramFiles is used.
  const fs::path programFiles =
      pathFromUtf8(environment("ProgramW6432").empty() ? environment("ProgramFiles") : environment("ProgramW6432"));
  EXPECT_TRUE(fs::exists(programFiles / pathFromUtf8("ZELVOR经销商端") / "zelvor-dealer.exe"));
}

}  // namespace
}  // namespace zelvor
