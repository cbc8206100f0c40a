// The forwarding engine's one connection to the relay (PROTOCOL.md): JSON
// lines over loopback TCP. Requests go out through a writer thread, lines
// come in on a reader thread; both hand over to the UI thread that opened the
// connection through a message-only window, so the UI thread never waits on
// the socket and every reply and event reaches the engine's objects from its
// message loop, in the order the relay sent them.
#pragma once

#include <windows.h>
#include <winsock2.h>

#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace zelvor::engine {

using Json = nlohmann::json;

// What every call fails with once the relay is gone.
inline constexpr HRESULT kRelayLost = static_cast<HRESULT>(0x800704D4);  // ERROR_CONNECTION_ABORTED
// What the environment's creation fails with when there is no relay.
inline constexpr HRESULT kNoRelay = static_cast<HRESULT>(0x800704C9);  // ERROR_CONNECTION_REFUSED

// A text field of a JSON object, or `fallback` when it is missing or no text.
std::string textField(const Json& object, const char* key, std::string fallback = {});
long long integerField(const Json& object, const char* key, long long fallback = 0);
bool flagField(const Json& object, const char* key, bool fallback = false);

class RelayConnection : public std::enable_shared_from_this<RelayConnection> {
 public:
  // `failure` is S_OK with the relay's result, or the request's failure.
  using Reply = std::function<void(HRESULT failure, const Json& result)>;
  using EventSink = std::function<void(const std::string& event, const Json& params)>;

  // UI thread. Connects to the relay that ZELVOR_FORWARDING_RELAY names
  // (127.0.0.1:PORT; loopback only) and starts the threads; kNoRelay when it
  // is not set or nothing answers there. Presents no token yet: see hello.
  static std::expected<std::shared_ptr<RelayConnection>, HRESULT> open();

  RelayConnection(const RelayConnection&) = delete;
  RelayConnection& operator=(const RelayConnection&) = delete;
  ~RelayConnection();

  // UI thread. Sends a request; `reply` (may be empty) is called later from
  // the message loop, with kRelayLost when the relay goes first. Returns
  // kRelayLost at once, calling nothing, when it is gone already.
  HRESULT request(const std::string& method, Json params, Reply reply = {});

  // UI thread. Where the events of one view go, until removed.
  void setViewSink(long long view, EventSink sink);
  void removeViewSink(long long view);

  [[nodiscard]] bool lost() const { return lost_; }

 private:
  explicit RelayConnection(SOCKET socket);
  void readLoop();
  void writeLoop();
  void deliverIncoming();
  void handleLine(const std::string& line);
  void loseRelay();
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  SOCKET socket_;
  HWND window_ = nullptr;
  bool lost_ = false;
  long long nextId_ = 1;
  std::map<long long, Reply> pending_;
  std::map<long long, EventSink> sinks_;

  std::mutex mutex_;  // guards everything below, shared with the threads
  std::condition_variable wake_;
  std::deque<std::string> outgoing_;
  std::deque<std::string> incoming_;
  bool readerEnded_ = false;
  bool stopping_ = false;

  std::thread reader_;
  std::thread writer_;
};

}  // namespace zelvor::engine
