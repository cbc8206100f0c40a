#include "relay_connection.hpp"

#include <ws2tcpip.h>

#include <charconv>
#include <cstdlib>

#include "engine_window_class.hpp"

namespace zelvor::engine {
namespace {

constexpr UINT kIncomingMessage = WM_APP + 21;
constexpr wchar_t kWindowClass[] = L"ZelvorForwardingRelay";

std::string environmentText(const wchar_t* name) {
  wchar_t value[512] = {};
  const DWORD got = GetEnvironmentVariableW(name, value, 512);
  if (got == 0 || got >= 512) return {};
  std::string out;
  for (const wchar_t* c = value; *c != 0; ++c) out += static_cast<char>(*c & 0x7f);
  return out;
}

// "127.0.0.1:PORT": only a loopback address, as the relay listens on nothing else.
bool parseRelayAddress(const std::string& text, sockaddr_in* address) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  unsigned port = 0;
  const char* end = text.data() + text.size();
  if (auto [at, error] = std::from_chars(text.data() + colon + 1, end, port);
      error != std::errc{} || at != end || port == 0 || port > 65535)
    return false;
  *address = sockaddr_in{};
  address->sin_family = AF_INET;
  address->sin_port = htons(static_cast<u_short>(port));
  if (inet_pton(AF_INET, text.substr(0, colon).c_str(), &address->sin_addr) != 1) return false;
  return (ntohl(address->sin_addr.s_addr) >> 24) == 127;
}

}  // namespace

std::string textField(const Json& object, const char* key, std::string fallback) {
  if (!object.is_object()) return fallback;
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : fallback;
}

long long integerField(const Json& object, const char* key, long long fallback) {
  if (!object.is_object()) return fallback;
  auto found = object.find(key);
  if (found == object.end()) return fallback;
  if (found->is_number_integer()) return found->get<long long>();
  if (found->is_number()) return static_cast<long long>(found->get<double>());
  return fallback;
}

bool flagField(const Json& object, const char* key, bool fallback) {
  if (!object.is_object()) return fallback;
  auto found = object.find(key);
  return found != object.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

std::expected<std::shared_ptr<RelayConnection>, HRESULT> RelayConnection::open() {
  sockaddr_in address{};
  if (!parseRelayAddress(environmentText(L"ZELVOR_FORWARDING_RELAY"), &address)) return std::unexpected(kNoRelay);
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) return std::unexpected(kNoRelay);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return std::unexpected(kNoRelay);
  // A refused connection on loopback answers at once: no wait on the UI thread.
  if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    closesocket(s);
    return std::unexpected(kNoRelay);
  }
  BOOL noDelay = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
  std::shared_ptr<RelayConnection> connection(new RelayConnection(s));
  if (connection->window_ == nullptr) return std::unexpected(E_FAIL);
  connection->reader_ = std::thread([raw = connection.get()] { raw->readLoop(); });
  connection->writer_ = std::thread([raw = connection.get()] { raw->writeLoop(); });
  return connection;
}

RelayConnection::RelayConnection(SOCKET socket) : socket_(socket) {
  static const bool registered = registerWindowClass(kWindowClass, windowProc);
  if (registered)
    window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (window_ != nullptr) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

RelayConnection::~RelayConnection() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  shutdown(socket_, SD_BOTH);
  if (writer_.joinable()) writer_.join();
  closesocket(socket_);
  if (reader_.joinable()) reader_.join();
  if (window_ != nullptr) DestroyWindow(window_);
}

HRESULT RelayConnection::request(const std::string& method, Json params, Reply reply) {
  if (lost_) return kRelayLost;
  const long long id = nextId_++;
  Json message{{"id", id}, {"method", method}, {"params", std::move(params)}};
  std::string line = message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  pending_.emplace(id, std::move(reply));
  {
    std::lock_guard lock(mutex_);
    outgoing_.push_back(std::move(line));
  }
  wake_.notify_one();
  return S_OK;
}

void RelayConnection::setViewSink(long long view, EventSink sink) { sinks_[view] = std::move(sink); }
void RelayConnection::removeViewSink(long long view) { sinks_.erase(view); }

// Writer thread.
void RelayConnection::writeLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !outgoing_.empty(); });
    if (stopping_) return;
    std::string line = std::move(outgoing_.front());
    outgoing_.pop_front();
    lock.unlock();
    std::size_t sent = 0;
    while (sent < line.size()) {
      const int n = send(socket_, line.data() + sent, static_cast<int>(line.size() - sent), 0);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    // A failed send ends the reader too, which reports the loss.
    if (sent < line.size()) shutdown(socket_, SD_BOTH);
    lock.lock();
  }
}

// Reader thread.
void RelayConnection::readLoop() {
  std::string buffer;
  char chunk[65536];
  for (;;) {
    const int got = recv(socket_, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(got));
    std::size_t start = 0;
    bool any = false;
    std::lock_guard lock(mutex_);
    for (std::size_t end; (end = buffer.find('\n', start)) != std::string::npos; start = end + 1) {
      incoming_.push_back(buffer.substr(start, end - start));
      any = true;
    }
    buffer.erase(0, start);
    if (any) PostMessageW(window_, kIncomingMessage, 0, 0);
  }
  std::lock_guard lock(mutex_);
  readerEnded_ = true;
  PostMessageW(window_, kIncomingMessage, 0, 0);
}

LRESULT CALLBACK RelayConnection::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kIncomingMessage) {
    auto* raw = reinterpret_cast<RelayConnection*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // A handler may drop the last reference to the connection: it lives until this returns.
    if (raw != nullptr) raw->shared_from_this()->deliverIncoming();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void RelayConnection::deliverIncoming() {
  for (;;) {
    std::string line;
    bool ended = false;
    {
      std::lock_guard lock(mutex_);
      if (!incoming_.empty()) {
        line = std::move(incoming_.front());
        incoming_.pop_front();
      } else {
        ended = readerEnded_;
        if (!ended) return;
      }
    }
    if (ended) {
      loseRelay();
      return;
    }
    if (!lost_) handleLine(line);
  }
}

void RelayConnection::handleLine(const std::string& line) {
  const Json message = Json::parse(line, nullptr, false);
  if (!message.is_object()) return;
  if (auto id = message.find("id"); id != message.end() && id->is_number_integer()) {
    auto found = pending_.find(id->get<long long>());
    if (found == pending_.end()) return;
    Reply reply = std::move(found->second);
    pending_.erase(found);
    if (!reply) return;
    if (auto error = message.find("error"); error != message.end()) {
      const long long code = integerField(*error, "hresult", static_cast<long long>(E_FAIL));
      reply(static_cast<HRESULT>(static_cast<LONG>(code)), *error);
    } else {
      auto result = message.find("result");
      reply(S_OK, result != message.end() ? *result : Json::object());
    }
    return;
  }
  const std::string event = textField(message, "event");
  auto params = message.find("params");
  if (event.empty() || params == message.end()) return;
  auto sink = sinks_.find(integerField(*params, "view", -1));
  if (sink == sinks_.end()) return;
  EventSink held = sink->second;  // the sink may remove itself
  held(event, *params);
}

void RelayConnection::loseRelay() {
  if (lost_) return;
  lost_ = true;
  sinks_.clear();
  // Every waiting call ends now, in the order it was made.
  std::map<long long, Reply> pending = std::move(pending_);
  pending_.clear();
  for (auto& [id, reply] : pending)
    if (reply) reply(kRelayLost, Json::object());
}

}  // namespace zelvor::engine
