/*
 * Starts child programs on pipes and builds the test certificates and the HTTPS server on top of
 * that. Both ways of running a program go through spawnWithPipes: runProcess drains the output and
 * waits for the end, while ServerProcess reads one line of ports and then holds the child's stdin
 * open to keep it running. HttpsTestServer needs the shared certificates first, passes them to its
 * script, and later asks the running server for its own request log.
 */
#include "updater/support/https_test_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "updater/http_client.hpp"

extern char** environ;

namespace zelvor::test {
namespace {

// The pointers reach into argv's strings, so argv must outlive the result and stay unchanged. The
// closing nullptr marks the end of the list for the spawn call.
std::vector<char*> argvPointers(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// Starts argv with its stdout (and, when wanted, stdin) on pipes.
pid_t spawnWithPipes(const std::vector<std::string>& argv, int& stdoutRead, int* stdinWrite) {
  int outPipe[2];
  // Close-on-exec keeps children from inheriting the parent's ends. A server that held the write
  // end of its own stdin pipe would never see it close. The copies made by dup2 below do not carry
  // the flag, so the child keeps its stdin and stdout.
  if (pipe2(outPipe, O_CLOEXEC) != 0) return -1;
  int inPipe[2] = {-1, -1};
  if (stdinWrite != nullptr && pipe2(inPipe, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  if (stdinWrite != nullptr) posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
  auto args = argvPointers(argv);
  pid_t pid = -1;
  // Returns the error number itself instead of setting errno, hence the test of rc.
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copy of the write end, or reading outPipe[0] would never reach end of
  // file.
  close(outPipe[1]);
  if (stdinWrite != nullptr) close(inPipe[0]);
  if (rc != 0) {
    close(outPipe[0]);
    if (stdinWrite != nullptr) close(inPipe[1]);
    return -1;
  }
  stdoutRead = outPipe[0];
  if (stdinWrite != nullptr) *stdinWrite = inPipe[1];
  return pid;
}

std::string readLine(int fd) {
  // Ends at a newline, at end of file or on an error, so a child that exits without printing gives
  // an empty line.
  std::string line;
  char c = 0;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

}  // namespace

std::unique_ptr<ServerProcess> ServerProcess::start(const std::vector<std::string>& argv) {
  std::unique_ptr<ServerProcess> server(new ServerProcess());
  int out = -1;
  // From here the object owns the child and its stdin, so each later return of nullptr also closes
  // the pipe and waits for the child.
  server->pid_ = spawnWithPipes(argv, out, &server->stdinFd_);
  if (server->pid_ < 0) return nullptr;
  // Blocks until the server has bound its sockets and printed their ports.
  std::istringstream line(readLine(out));
  close(out);
  // Stops at the first text that is not a number: "8443 8080" gives two ports, an empty line none.
  // One number out of range rejects the whole server.
  for (long port = 0; line >> port;) {
    if (port <= 0 || port > 65535) return nullptr;
    server->ports_.push_back(static_cast<std::uint16_t>(port));
  }
  if (server->ports_.empty()) return nullptr;
  return server;
}

ServerProcess::~ServerProcess() {
  // Must come before waitpid: the closed stdin is what tells the child to exit, and waiting first
  // would block for good.
  if (stdinFd_ >= 0) close(stdinFd_);
  if (pid_ > 0) {
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

std::optional<ProcessResult> runProcess(const std::vector<std::string>& argv) {
  int out = -1;
  pid_t pid = spawnWithPipes(argv, out, nullptr);
  if (pid < 0) return std::nullopt;
  ProcessResult result;
  char buffer[4096];
  // The output is drained before waiting, since a child blocked on a full pipe would never exit.
  ssize_t n = 0;
  while ((n = read(out, buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<std::size_t>(n));
  close(out);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return std::nullopt;
  // A child ended by a signal has no exit code and reports -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TestCertificates::TestCertificates() {
  const std::string script = std::string(ZELVOR_SOURCE_DIR) + "/tests/updater/make_test_ca.sh";
  for (const char* name : {"main", "other"}) {
    // Throwing here leaves the static in shared() unset, so the next caller runs the script again.
    auto r = runProcess({"bash", script, dir_.path().string(), name});
    if (!r || r->exitCode != 0) throw std::runtime_error("make_test_ca.sh failed");
  }
}

const TestCertificates& TestCertificates::shared() {
  static const TestCertificates certs;
  return certs;
}

std::string TestCertificates::caFile(std::string_view name) const {
  return (dir_.path() / (std::string(name) + "-ca.pem")).string();
}
std::string TestCertificates::serverCert(std::string_view name) const {
  return (dir_.path() / (std::string(name) + "-server.pem")).string();
}
std::string TestCertificates::serverKey(std::string_view name) const {
  return (dir_.path() / (std::string(name) + "-server.key")).string();
}
// For example, "main" and "expired" give main-expired.pem, which is used with the same
// main-server.key as the other kinds.
std::string TestCertificates::certificate(std::string_view name, std::string_view kind) const {
  return (dir_.path() / (std::string(name) + "-" + std::string(kind) + ".pem")).string();
}

std::unique_ptr<HttpsTestServer> HttpsTestServer::start(const std::filesystem::path& root, std::string_view caName,
                                                        std::string_view certificateKind) {
  const auto& certs = TestCertificates::shared();
  const std::string script = std::string(ZELVOR_SOURCE_DIR) + "/tests/updater/https_server.py";
  std::unique_ptr<HttpsTestServer> server(new HttpsTestServer());
  server->caName_ = caName;
  server->process_ = ServerProcess::start(
      {"python3", script, root.string(), certs.certificate(caName, certificateKind), certs.serverKey(caName)});
  // plainPort() reads the second port without a check, so a server that printed fewer than two is
  // refused here.
  if (!server->process_ || server->process_->ports().size() < 2) return nullptr;
  return server;
}

HttpsTestServer::~HttpsTestServer() = default;

std::string HttpsTestServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port()) + std::string(path);
}

std::vector<RecordedRequest> HttpsTestServer::requests() const {
  // The log comes over HTTPS too, so the client has to trust the CA this server was started with,
  // which is why caName_ is kept.
  return recordedRequests(url("/__log"), TestCertificates::shared().caFile(caName_));
}

std::vector<RecordedRequest> HttpsTestServer::requestsUnder(std::string_view prefix) const {
  return recordedRequests(url("/__log"), TestCertificates::shared().caFile(caName_), prefix);
}

std::uint16_t unusedLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port at bind; getsockname then reads back which one it
  // was.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace zelvor::test
