// The controller's child window: shows the relay's frames of the page and
// sends the user's mouse and keyboard back, so that the client's window is a
// picture of the page and can be used like one. UI thread only.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "relay_connection.hpp"

namespace zelvor::engine {

// Device pixels per CSS pixel for a window: its DPI / 96.
double scaleOfWindow(HWND window);

class PageWindow {
 public:
  // A child of `parent` filling `bounds` (client pixels of the parent).
  PageWindow(HWND parent, const RECT& bounds, std::shared_ptr<RelayConnection> relay, long long view);
  PageWindow(const PageWindow&) = delete;
  PageWindow& operator=(const PageWindow&) = delete;
  ~PageWindow();

  [[nodiscard]] HWND handle() const { return window_; }
  // Device pixels per CSS pixel: the parent's DPI / 96.
  [[nodiscard]] double scale() const;

  void setBounds(const RECT& bounds);
  void setVisible(bool visible);
  // A `frame` event's JPEG, decoded when the window next paints (the queue
  // is empty then), so a burst of frames costs one decode.
  void showFrame(std::string jpegBase64);
  void setCursor(const std::string& cssCursor);

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  void paint();
  void decodePendingFrame();
  void sendMouse(const char* type, LPARAM position, const char* button, int clickCount, int deltaX, int deltaY,
                 bool screenPosition = false);
  void sendKey(const char* type, WPARAM key, LPARAM flags, const std::wstring& text);

  HWND window_ = nullptr;
  std::shared_ptr<RelayConnection> relay_;
  long long view_;
  std::string pendingJpeg_;   // base64, not yet decoded
  std::vector<BYTE> pixels_;  // top-down BGRA of the last decoded frame
  int frameWidth_ = 0;
  int frameHeight_ = 0;
  HCURSOR cursor_ = nullptr;
  const char* heldButton_ = "none";
  bool tracking_ = false;  // asked to hear when the pointer leaves
  int clickCount_ = 0;
  DWORD lastClickTime_ = 0;
  POINT lastClick_{};
};

}  // namespace zelvor::engine
