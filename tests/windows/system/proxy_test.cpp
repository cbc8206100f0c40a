// The proxy answer on Windows: the user's Internet Settings as Wine's
// registry holds them, read through WinHTTP and turned into the seam's
// ordered routes; and the reading of proxy and bypass lists on their own.
// winsock2.h must come before windows.h.
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "platform/windows/proxy_settings.hpp"
#include "shell/proxy_resolver.hpp"

namespace zelvor {
namespace {

using Routes = std::vector<std::string>;
const std::string kDirect(kDirectRoute);

// The binary record the system's settings dialog writes; restored at the end.
class InternetSettings {
 public:
  // Bits of the record's third number, combined with OR: a script, detection and a manual list
  // together give 0x4 + 0x8 + 0x2 = 0xE. A proxy list takes effect only while kProxyFlag is set.
  static constexpr DWORD kDirectFlag = 0x1, kProxyFlag = 0x2, kScriptFlag = 0x4, kDetectFlag = 0x8;

  // The first call passes no buffer and only learns the size; the second fills a string of that
  // size. When the value does not exist, saved_ stays empty, and the destructor takes that as the
  // order to delete what the test wrote.
  InternetSettings() {
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_BINARY, nullptr, nullptr, &size) == ERROR_SUCCESS) {
      saved_.emplace(size, '\0');
      RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_BINARY, nullptr, saved_->data(), &size);
    }
  }
  // Runs also when a failed ASSERT leaves the test early, so one test's settings do not leak into
  // the next.
  ~InternetSettings() {
    if (saved_) {
      write(*saved_);
    } else {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kValue);
    }
  }
  InternetSettings(const InternetSettings&) = delete;
  InternetSettings& operator=(const InternetSettings&) = delete;

  // Builds the record as three numbers, three texts and 32 zero bytes. Each text is its byte
  // length followed by its characters, without a terminator; an empty text is just a zero length.
  // With "proxy.corp.example:8080" (23 bytes) and nothing else set, that is 12 + 27 + 4 + 4 + 32 =
  // 79 bytes. The order of the calls below is the layout, so none can be moved.
  void set(DWORD flags, const std::string& proxy, const std::string& bypass, const std::string& script = "") {
    std::string record;
    auto dword = [&](DWORD value) { record.append(reinterpret_cast<const char*>(&value), sizeof(value)); };
    auto text = [&](const std::string& value) {
      dword(static_cast<DWORD>(value.size()));
      record += value;
    };
    dword(0x46);  // the record's format
    // The first record of an object carries 101, the next 102, so two calls of set() in one test
    // do not write the same number.
    dword(++counter_);
    dword(flags);
    text(proxy);
    text(bypass);
    text(script);
    record.append(32, '\0');
    write(record);
  }

 private:
  static constexpr const wchar_t* kKey =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
  static constexpr const wchar_t* kValue = L"DefaultConnectionSettings";

  static void write(const std::string& record) {
    RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_BINARY, record.data(), static_cast<DWORD>(record.size()));
  }

  // Without a value: nothing was there before. That differs from an empty string, which would be
  // written back as an empty value.
  std::optional<std::string> saved_;
  DWORD counter_ = 100;
};

// EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void. On
// failure the result is an empty list, which also fails the caller's comparison, since the callers
// expect one route.
Routes routesFor(const std::string& url) {
  auto routes = systemProxyResolver()->routesFor(url);
  EXPECT_TRUE(routes.has_value()) << url << ": " << routes.error().text;
  return routes.value_or(Routes{});
}

TEST(WindowsProxy, ManualSettingsInTheRegistryGiveTheirProxiesOutsideTheBypassList) {
  InternetSettings settings;
  settings.set(InternetSettings::kDirectFlag | InternetSettings::kProxyFlag,
               "http=127.0.0.1:3128;https=proxy.corp.example:3129", "*.internal.example;<local>;10.1.*");
  EXPECT_EQ(routesFor("https://dealer.zelvor.com/soft/windows/x86_64/0.0.1"), Routes{"http://proxy.corp.example:3129"});
  EXPECT_EQ(routesFor("http://dealer.zelvor.com/"), Routes{"http://127.0.0.1:3128"});
  for (const char* bypassed : {"https://updates.internal.example/x", "https://intranet/x", "http://10.1.2.3/",
                               "https://localhost:8443/", "https://127.0.0.1/", "https://[::1]:8443/"})
    EXPECT_EQ(routesFor(bypassed), Routes{kDirect}) << bypassed;

  // One proxy for every scheme.
  settings.set(InternetSettings::kProxyFlag, "proxy.corp.example:8080", "");
  EXPECT_EQ(routesFor("https://dealer.zelvor.com/"), Routes{"http://proxy.corp.example:8080"});

  // The proxy switched off: its list stays in the record but says nothing.
  settings.set(InternetSettings::kDirectFlag, "proxy.corp.example:8080", "");
  EXPECT_EQ(routesFor("https://dealer.zelvor.com/"), Routes{kDirect});
}

TEST(WindowsProxy, FailedDetectionFallsBackToTheManualSettings) {
  InternetSettings settings;
  // Nothing on loopback answers for detection, and the script cannot be fetched.
  settings.set(InternetSettings::kProxyFlag | InternetSettings::kDetectFlag | InternetSettings::kScriptFlag,
               "proxy.corp.example:8080", "", "http://127.0.0.1:9/proxy.pac");
  // Both automatic sources fail, so the manual list decides. In the next case kProxyFlag is off as
  // well, and a direct connection is all that remains.
  EXPECT_EQ(routesFor("https://dealer.zelvor.com/"), Routes{"http://proxy.corp.example:8080"});
  settings.set(InternetSettings::kDirectFlag | InternetSettings::kDetectFlag, "", "");
  EXPECT_EQ(routesFor("https://dealer.zelvor.com/"), Routes{kDirect});
}

// A proxy script served over HTTP on loopback, to every request, until the end.
class ScriptServer {
 public:
  // The port stays zero in the address, so the system picks a free one and getsockname() reads it
  // back for url(). Listening starts before the thread does: once the constructor returns, a
  // client can connect and waits in the queue until serve() accepts it.
  explicit ScriptServer(std::string script) : script_(std::move(script)) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    int length = sizeof(address);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(listener_, 8);
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters: join() would wait forever while accept() still blocks, and WSACleanup()
  // must come after the thread's last socket call.
  ~ScriptServer() {
    closesocket(listener_);  // ends accept()
    thread_.join();
    WSACleanup();
  }
  ScriptServer(const ScriptServer&) = delete;
  ScriptServer& operator=(const ScriptServer&) = delete;

  [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/proxy.pac"; }
  [[nodiscard]] int requests() const { return requests_; }

 private:
  // Handles one connection at a time on the server's own thread. A request is counted before it is
  // answered, so a client that has received the script is already included in requests().
  void serve() {
    for (;;) {
      SOCKET peer = accept(listener_, nullptr, nullptr);
      if (peer == INVALID_SOCKET) return;
      std::string request;
      char buffer[4096];
      int read = 0;
      // The request head may arrive in several pieces, so reading goes on until the blank line
      // that ends it. A closed or failed connection also ends the loop.
      while (request.find("\r\n\r\n") == std::string::npos && (read = recv(peer, buffer, sizeof(buffer), 0)) > 0)
        request.append(buffer, static_cast<std::size_t>(read));
      ++requests_;
      const std::string answer =
          "HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\n"
          "Content-Length: " +
          std::to_string(script_.size()) + "\r\nConnection: close\r\n\r\n" + script_;
      send(peer, answer.data(), static_cast<int>(answer.size()), 0);
      shutdown(peer, SD_SEND);
      closesocket(peer);
    }
  }

  std::string script_;
  SOCKET listener_ = INVALID_SOCKET;
  std::uint16_t port_ = 0;
  // Written by the serving thread and read by the test's thread, hence atomic.
  std::atomic<int> requests_{0};
  std::thread thread_;
};

TEST(WindowsProxy, AProxyScriptNamesTheRoutesAndOutranksTheManualList) {
  // Declared before the settings and therefore destroyed after them: the registry stops naming
  // this server before the server goes away. The "secret" branch is a trap that answers with a
  // different proxy if the script is shown the path or query of an https address.
  ScriptServer server(R"(function FindProxyForURL(url, host) {
  if (shExpMatch(host, "*.direct.example")) return "DIRECT";
  if (url.indexOf("secret") >= 0) return "PROXY saw-the-path.example:1";
  return "PROXY pac-proxy.example:3128";
})");
  InternetSettings settings;
  settings.set(InternetSettings::kProxyFlag | InternetSettings::kScriptFlag, "manual.example:8080", "", server.url());
  EXPECT_EQ(routesFor("https://dealer.zelvor.com/soft/secret?token=secret"), Routes{"http://pac-proxy.example:3128"})
      << "the script sees the origin of an https address, not its path";
  EXPECT_EQ(routesFor("http://dealer.zelvor.com/"), Routes{"http://pac-proxy.example:3128"});
  EXPECT_EQ(routesFor("https://updates.direct.example/"), Routes{kDirect});
  // Shows that the script was really fetched from this server.
  EXPECT_GT(server.requests(), 0);
}

TEST(WindowsProxy, ProxyListsNameTheRoutesForEachScheme) {
  const windows::ProxyTarget https{"https", "dealer.zelvor.com", 443};
  const windows::ProxyTarget http{"http", "dealer.zelvor.com", 80};
  struct Case {
    const char* list;
    const windows::ProxyTarget& target;
    Routes expected;
  };
  // An entry without a port gets 80, even for an https target, and a socks entry gets 1080. An
  // entry for another scheme does not count, so "http=p:1" leaves https direct, while "socks="
  // serves as the fallback. A scheme written in the entry's address is kept, a trailing slash is
  // dropped, and a list without entries means direct, not an empty result.
  const Case cases[] = {
      {"p:1", https, {"http://p:1"}},
      {"p", https, {"http://p:80"}},
      {"p:1;q:2", https, {"http://p:1", "http://q:2"}},
      {"http=p:1;https=q:2", https, {"http://q:2"}},
      {"http=p:1;https=q:2", http, {"http://p:1"}},
      {"HTTPS=q:2", https, {"http://q:2"}},
      {"http=p:1", https, {kDirect}},
      {"http=p:1;socks=s:1081", https, {"socks4://s:1081"}},
      {"socks=s", https, {"socks4://s:1080"}},
      {"https=socks5://s:9050", https, {"socks5://s:9050"}},
      {"https=https://p:8443/", https, {"https://p:8443"}},
      {"", https, {kDirect}},
      {" ; ", https, {kDirect}},
  };
  for (const auto& c : cases) EXPECT_EQ(windows::manualProxyRoutes(c.list, "", c.target), c.expected) << c.list;
}

TEST(WindowsProxy, BypassEntriesMatchHostsPortsAndSchemes) {
  struct Case {
    const char* bypass;
    windows::ProxyTarget target;
    bool bypassed;
  };
  // <local> means a name without dots, but an IPv6 address such as fe80::1 has none either and
  // must not count as local. "*.zelvor.com" and ".zelvor.com" cover subdomains, whereas a plain
  // "zelvor.com" matches that host alone. A port or scheme in an entry must agree with the
  // target's. Brackets around an IPv6 entry are ignored, and commas and blanks separate entries as
  // semicolons do.
  const Case cases[] = {
      {"<local>", {"https", "intranet", 443}, true},
      {"<LOCAL>", {"https", "intranet", 443}, true},
      {"<local>", {"https", "dealer.zelvor.com", 443}, false},
      {"<local>", {"https", "fe80::1", 443}, false},
      {"*.zelvor.com", {"https", "dealer.zelvor.com", 443}, true},
      {"*.zelvor.com", {"https", "zelvor.com", 443}, false},
      {".zelvor.com", {"https", "dealer.zelvor.com", 443}, true},
      {"zelvor.com", {"https", "dealer.zelvor.com", 443}, false},
      {"DEALER.zelvor.com", {"https", "dealer.zelvor.com", 443}, true},
      {"dealer.zelvor.com:8443", {"https", "dealer.zelvor.com", 443}, false},
      {"dealer.zelvor.com:443", {"https", "dealer.zelvor.com", 443}, true},
      {"http://dealer.zelvor.com", {"https", "dealer.zelvor.com", 443}, false},
      {"https://*.zelvor.com", {"https", "dealer.zelvor.com", 443}, true},
      {"192.168.*", {"http", "192.168.4.2", 80}, true},
      {"[fe80::1]", {"http", "fe80::1", 80}, true},
      {"a.example, b.example  *.zelvor.com", {"https", "dealer.zelvor.com", 443}, true},
      {"", {"https", "dealer.zelvor.com", 443}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(windows::matchesBypassList(c.bypass, c.target), c.bypassed) << c.bypass << " / " << c.target.host;
}

// The order is kept because it is the order of preference: "p:3128;DIRECT" tries the proxy first.
// An empty answer still gives one route, the direct one.
TEST(WindowsProxy, ScriptAnswersListProxiesAndDirectInTheirOrder) {
  EXPECT_EQ(windows::automaticProxyRoutes("p:3128; q:3129"), (Routes{"http://p:3128", "http://q:3129"}));
  EXPECT_EQ(windows::automaticProxyRoutes("p:3128;DIRECT"), (Routes{"http://p:3128", kDirect}));
  EXPECT_EQ(windows::automaticProxyRoutes(""), Routes{kDirect});
}

}  // namespace
}  // namespace zelvor
