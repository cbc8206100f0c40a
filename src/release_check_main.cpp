// zelvor-release-check: the release engineers' view of what the client's
// updater would do with a release. Built from the same updater library and
// the same AppDefinition, so every answer and error text is the client's own.
// Answers go to stdout, progress and usage to stderr.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "shell/process_launcher.hpp"
#include "shell/utf8_path.hpp"
#include "src/app_definition.hpp"
#include "text/windows_command_line.hpp"
#include "updater/base64.hpp"
#include "updater/download.hpp"
#include "updater/download_and_install.hpp"
#include "updater/installer_handover.hpp"
#include "updater/minisign.hpp"
#include "updater/update_check.hpp"

namespace {

using namespace zelvor;
using namespace zelvor::updater;
using Json = nlohmann::ordered_json;

// Scripts can tell the outcomes apart by these values: 1 means the updater itself refused or
// failed, 2 means the question was put wrongly.
constexpr int kExitOk = 0;
constexpr int kExitUpdaterError = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage = R"(usage:
  zelvor-release-check check [--endpoint URL]... [--current-version V] [--target T] [--arch A]
                             [--extra-ca-file PEM] [--verbose]
  zelvor-release-check verify PACKAGE SIGNATURE [--pubkey TEXT] [--extra-ca-file PEM] [--verbose]
  zelvor-release-check plan PACKAGE SIGNATURE [--pubkey TEXT] [--with-elevated-task]
                            [--executable PATH] [--extra-ca-file PEM] [--verbose]

Answers as the client would: the AvailableUpdate as JSON, "OK", or the
installation plan as JSON on stdout, exit status 0; the updater's exact
error text on stdout, exit status 1; this text on stderr, exit status 2.

  PACKAGE          a local path, or an http(s) URL downloaded as the client does
  SIGNATURE        a file holding the base64 signature text of a release
                   description, or the .minisig file itself
  --endpoint       replaces the built-in endpoint list; may repeat
  --current-version  the running version to compare with (default: built-in)
  --target, --arch the platform asked about: they fill {{target}} and {{arch}}
                   and name the "platforms" entry taken (default: windows and
                   x86_64, the Windows client's channel)
  --pubkey         base64 of the minisign public-key file (default: built-in)
  --executable     the client executable the plan restarts (default: the
                   zelvor-dealer beside this tool)
  --with-elevated-task  plan as for a release that asks for the elevated task
  --extra-ca-file  a PEM trusted in addition to the system store, as in test builds
  --verbose        one line on stderr per connection attempt: the URL and the
                   route the system's proxy settings gave it (a proxy, or direct)
)";

// The optional fields stay empty when their option is absent, so the command that uses them can
// fall back to the built-in value or reject an option that is not its own.
struct Options {
  std::string command;
  std::vector<std::string> positional;
  std::vector<std::string> endpoints;
  std::optional<std::string> currentVersion;
  std::string target{UpdatePlatform::windowsX64().target};
  std::string arch{UpdatePlatform::windowsX64().arch};
  // target and arch start out with defaults, so their values cannot show whether the user gave
  // them; this flag does, and verify and plan refuse it.
  bool platformGiven = false;
  std::optional<std::string> publicKey;
  std::optional<std::string> executable;
  std::optional<std::string> extraCaFile;
  bool withElevatedTask = false;
  bool verbose = false;
};

// Returns the status instead of exiting, so callers can report a problem and leave in one return
// statement.
int usage(const std::string& problem) {
  std::fprintf(stderr, "%s\n%s", problem.c_str(), kUsage);
  return kExitUsage;
}

// Works in two passes: the loop collects options without regard to the command, then the checks
// below reject combinations the command does not take. An empty result always comes with problem
// filled in.
std::optional<Options> parseOptions(int argc, char** argv, std::string& problem) {
  Options options;
  if (argc < 2) {
    problem = "a command is required";
    return std::nullopt;
  }
  // The command must come first. With "--verbose check" the option is taken as the command and
  // refused as unknown.
  options.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read it again. The value
    // is not inspected: "--pubkey --verbose" makes "--verbose" the key text.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) {
        problem = arg + " needs a value";
        return std::nullopt;
      }
      return std::string(argv[++i]);
    };
    std::optional<std::string> taken;
    if (arg == "--endpoint") {
      if (!(taken = value())) return std::nullopt;
      options.endpoints.push_back(*taken);
    } else if (arg == "--current-version") {
      // The assignment stores the value and the test looks at whether there was one; on failure
      // the lambda has already set problem. A repeated option of this kind keeps its last value,
      // while --endpoint accumulates.
      if (!(options.currentVersion = value())) return std::nullopt;
    } else if (arg == "--target" || arg == "--arch") {
      if (!(taken = value())) return std::nullopt;
      (arg == "--target" ? options.target : options.arch) = *taken;
      options.platformGiven = true;
    } else if (arg == "--pubkey") {
      if (!(options.publicKey = value())) return std::nullopt;
    } else if (arg == "--executable") {
      if (!(options.executable = value())) return std::nullopt;
    } else if (arg == "--extra-ca-file") {
      if (!(options.extraCaFile = value())) return std::nullopt;
    } else if (arg == "--with-elevated-task") {
      options.withElevatedTask = true;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg.starts_with("--")) {
      // A single leading dash is not treated as an option and ends up among the positional
      // arguments.
      problem = "unknown option " + arg;
      return std::nullopt;
    } else {
      options.positional.push_back(arg);
    }
  }
  const bool isCheck = options.command == "check";
  const bool takesPackage = options.command == "verify" || options.command == "plan";
  if (!isCheck && !takesPackage) {
    problem = "unknown command " + options.command;
    return std::nullopt;
  }
  // check asks about a release rather than a package, so a path, key, executable or task option
  // would have no effect; refusing it shows the user the mistake.
  if (isCheck && (!options.positional.empty() || options.publicKey || options.executable || options.withElevatedTask)) {
    problem = "check takes only --endpoint, --current-version, --target, --arch, --extra-ca-file and --verbose";
    return std::nullopt;
  }
  // Exactly two positional arguments, package first and signature second; runPackageCommand
  // indexes both without a further size check.
  if (takesPackage && (options.positional.size() != 2 || !options.endpoints.empty() || options.currentVersion ||
                       options.platformGiven)) {
    problem = options.command + " takes PACKAGE and SIGNATURE";
    return std::nullopt;
  }
  // verify stops after the signature and plans no installation, so the two options that shape a
  // plan are refused.
  if (options.command == "verify" && (options.executable || options.withElevatedTask)) {
    problem = "verify takes only --pubkey, --extra-ca-file and --verbose";
    return std::nullopt;
  }
  return options;
}

int updaterFailure(const UpdateError& error) {
  std::printf("%s\n", error.text.c_str());
  return kExitUpdaterError;
}

std::optional<std::string> readFile(const std::string& path) {
  // Binary mode keeps the bytes as they are; newline translation on Windows would change the
  // content and the signature would no longer match.
  std::ifstream in(pathFromUtf8(path), std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream content;
  // An empty file yields an empty string, not an empty optional, so callers see nullopt only when
  // the file could not be opened.
  content << in.rdbuf();
  return content.str();
}

// The client's HTTP settings; with --verbose each attempt's route is shown.
HttpClientSettings httpSettings(const UpdaterSettings& settings, bool verbose) {
  HttpClientSettings client = HttpClientSettings::forUpdater(settings);
  if (verbose) {
    // The route is either the word "direct" or a proxy, which gets the "through proxy" wording.
    // Output goes to stderr so that stdout keeps only the answer.
    client.onAttempt = [](const HttpAttempt& attempt) {
      const std::string route = attempt.route == "direct" ? "direct" : "through proxy " + attempt.route;
      const std::string outcome = attempt.failure ? ", failed: " + *attempt.failure : "";
      std::fprintf(stderr, "GET %s: %s%s\n", attempt.url.c_str(), route.c_str(), outcome.c_str());
    };
  }
  return client;
}

// Downloads through the client's own download path, with progress on stderr.
UpdateResult<std::string> loadPackage(const std::string& package, const UpdaterSettings& settings, bool verbose) {
  if (package.starts_with("http://") || package.starts_with("https://")) {
    auto url = Url::parse(package);
    if (!url) {
      return std::unexpected(hostApiError(url.error().text));
    }
    AvailableUpdate update;
    update.downloadUrl = *url;
    std::uint64_t received = 0;
    auto onChunk = [&](std::size_t length, std::optional<std::uint64_t> total) {
      received += length;
      if (total) {
        std::fprintf(stderr, "\rdownloaded %llu of %llu bytes", static_cast<unsigned long long>(received),
                     static_cast<unsigned long long>(*total));
      } else {
        std::fprintf(stderr, "\rdownloaded %llu bytes", static_cast<unsigned long long>(received));
      }
    };
    auto onDownloaded = [] { std::fprintf(stderr, "\ndownload complete\n"); };
    return downloadPackage(update, onChunk, onDownloaded, httpSettings(settings, verbose), settings.maxPackageBytes);
  }
  auto bytes = readFile(package);
  if (!bytes) {
    return std::unexpected(ioError("cannot read " + package));
  }
  return std::move(*bytes);
}

// A release description carries the .minisig file as base64; accept either.
std::optional<std::string> loadSignatureText(const std::string& path) {
  auto content = readFile(path);
  if (!content) {
    return std::nullopt;
  }
  // This is how a .minisig file begins. It is encoded whole and untrimmed, so both accepted forms
  // leave this function as the same kind of base64 text.
  if (content->starts_with("untrusted comment:")) {
    return encodeBase64(*content);
  }
  // Base64 text saved to a file often ends in a newline, which is not part of the signature.
  // Spaces and line ends are removed at the end only; anything before or inside the text stays.
  while (!content->empty() && (content->back() == '\n' || content->back() == '\r' || content->back() == ' ')) {
    content->pop_back();
  }
  return content;
}

// The ordered JSON type keeps the keys in the order written here. Missing optional fields appear
// as null rather than being left out, so a reader can rely on the same set of keys.
Json updateToJson(const AvailableUpdate& update) {
  Json headers = Json::array();
  for (const auto& [name, value] : update.headers) {
    // A list of name and value pairs instead of an object keeps the order and any repeated names.
    headers.push_back(Json::array({name, value}));
  }
  return Json{
      {"shouldUpdate", update.shouldUpdate},
      {"version", update.version},
      {"currentVersion", update.currentVersion.text()},
      {"date", update.date ? Json(update.date->displayText()) : Json(nullptr)},
      {"body", update.body ? Json(*update.body) : Json(nullptr)},
      {"downloadUrl", update.downloadUrl.text()},
      {"signature", update.signature},
      {"withElevatedTask", update.withElevatedTask},
      {"headers", headers},
  };
}

Json invocationToJson(std::string_view step, const ProgramInvocation& invocation) {
  // The command line starts with the program itself, while "arguments" leaves it out; the joined
  // list exists just for the quoting step.
  std::vector<std::string> all{invocation.program};
  all.insert(all.end(), invocation.arguments.begin(), invocation.arguments.end());
  return Json{{"step", step},
              {"program", invocation.program},
              {"arguments", invocation.arguments},
              {"commandLine", text::windowsCommandLine(all)}};
}

// Lists the launches in a fixed order. An MSI plan with the elevated task gives four entries
// (query, run, powershell, fallback), without the task two.
Json planToJson(const UnpackedPackage& unpacked, const std::optional<HandoverPlan>& plan) {
  Json out{{"folder", unpacked.folder}, {"installer", nullptr}, {"launch", Json::array()}};
  // Without an installer in the package there is no plan, and the output keeps "installer" as null
  // and "launch" as an empty list.
  if (!plan) {
    return out;
  }
  const bool isExe = plan->installer.kind == InstallerKind::Executable;
  out["installer"] = Json{{"kind", isExe ? "exe" : "msi"}, {"path", plan->installer.path}};
  if (plan->executable) {
    out["launch"].push_back(invocationToJson("installer", *plan->executable));
  }
  if (plan->msi) {
    if (plan->msi->elevatedTask) {
      const auto& task = *plan->msi->elevatedTask;
      out["elevatedTask"] = Json{{"taskName", task.taskName}, {"movedMsiPath", task.movedMsiPath}};
      out["launch"].push_back(invocationToJson("task query", task.query));
      out["launch"].push_back(invocationToJson("task run", task.run));
    }
    out["launch"].push_back(invocationToJson("powershell", plan->msi->powershell));
    out["launch"].push_back(invocationToJson("msiexec fallback", plan->msi->msiexecFallback));
  }
  return out;
}

// settings comes by value because --endpoint replaces its list here. Each option is parsed before
// runCheck, so a malformed one ends in the usage text before the check begins.
int runCheckCommand(const Options& options, UpdaterSettings settings, const SemVer& builtInVersion) {
  if (!options.endpoints.empty()) {
    std::vector<Url> endpoints;
    for (const auto& text : options.endpoints) {
      auto url = Url::parse(text);
      if (!url) {
        return usage("--endpoint " + text + ": " + url.error().text);
      }
      endpoints.push_back(*url);
    }
    // The given addresses replace the built-in list rather than extend it, in the order of the
    // command line.
    settings.endpoints = std::move(endpoints);
  }
  SemVer current = builtInVersion;
  if (options.currentVersion) {
    auto parsed = SemVer::parse(*options.currentVersion);
    if (!parsed) {
      return usage("--current-version " + *options.currentVersion + ": " + parsed.error().text);
    }
    current = *parsed;
  }
  // Any --endpoint has filled the list by now, so this can refuse only when the settings came
  // without one.
  if (!settings.endpoints) {
    return usage("this build has no endpoint list; give --endpoint");
  }
  auto update = runCheck(settings, current, httpSettings(settings, options.verbose),
                         UpdatePlatform{options.target, options.arch});
  if (!update) {
    return updaterFailure(update.error());
  }
  std::printf("%s\n", updateToJson(*update).dump(2).c_str());
  return kExitOk;
}

int runPackageCommand(const Options& options, const UpdaterSettings& settings) {
  const std::string publicKey = options.publicKey.value_or(settings.publicKey);
  // Read before the package, so an unreadable signature file is reported without a download first.
  auto signature = loadSignatureText(options.positional[1]);
  if (!signature) {
    return usage("cannot read the signature file " + options.positional[1]);
  }
  auto package = loadPackage(options.positional[0], settings, options.verbose);
  if (!package) {
    return updaterFailure(package.error());
  }

  if (options.command == "verify") {
    // Checks the bytes in memory and returns, without reaching the unpacking step that plan goes
    // through.
    if (auto verified = verifySignature(*package, *signature, publicKey); !verified) {
      return updaterFailure(verified.error());
    }
    std::printf("OK\n");
    return kExitOk;
  }

  // Unpacking comes together with the signature check, so a package that fails it gets no plan.
  auto unpacked = verifyAndUnpack(*package, *signature, publicKey);
  if (!unpacked) {
    return updaterFailure(unpacked.error());
  }
  // Stays empty when the package holds no installer, which planToJson shows as a null installer.
  std::optional<HandoverPlan> plan;
  if (unpacked->installer) {
    auto environment = HandoverEnvironment::ofThisProcess();
    if (!environment) {
      return updaterFailure(environment.error());
    }
    // The running process is this tool, not the client, so its own path would put the wrong
    // program into the plan. Without --executable the name is swapped in the same folder:
    // /opt/z/zelvor-release-check becomes /opt/z/zelvor-dealer. An unknown process path stays
    // unset.
    if (options.executable) {
      environment->executablePath = *options.executable;
    } else if (environment->executablePath) {
      environment->executablePath =
          utf8FromPath(pathFromUtf8(*environment->executablePath).parent_path() / "zelvor-dealer");
    }
    HandoverOptions handover{settings.windowsInstallMode, settings.installerArgs, options.withElevatedTask};
    auto planned = planHandover(*unpacked->installer, handover, *environment);
    if (!planned) {
      return updaterFailure(planned.error());
    }
    // The plan is only printed from here on; none of its invocations is started by this function.
    plan = std::move(*planned);
  }
  std::printf("%s\n", planToJson(*unpacked, plan).dump(2).c_str());
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  std::string problem;
  // Options are parsed before the definition is built, so a usage mistake is answered with status
  // 2 whatever the state of the built-in constants.
  auto options = parseOptions(argc, argv, problem);
  if (!options) {
    return usage(problem);
  }
  auto definition = zelvor::buildAppDefinition();
  if (!definition) {
    // Goes to stderr, unlike updaterFailure, because this is no answer from the updater about a
    // release.
    std::fprintf(stderr, "the built-in definition is broken: %s\n", definition.error().text.c_str());
    return kExitUpdaterError;
  }
  // Only the tool's own copy changes; the client's definition stays as built.
  UpdaterSettings settings = (*definition)->updater;
  if (options->extraCaFile) {
    settings.extraCaFile = *options->extraCaFile;
  }
  if (options->command == "check") {
    return runCheckCommand(*options, std::move(settings), (*definition)->version);
  }
  return runPackageCommand(*options, settings);
}
