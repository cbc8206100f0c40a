/*
 * Gives the native window a web view made of a plain child window that paints fixed content. The
 * factory registers the page class, creates the child in the parent's client area, wraps it in a
 * host and then announces the first navigation through the callback it was given. Host and test
 * share one record: the host writes each call into it, and the test reads it or plays the page
 * through its callbacks. Because the record is shared, it can still be read after the host is
 * gone.
 */
#include "stand_in_web_view.hpp"

#include "platform/windows/utf16.hpp"

namespace zelvor::windows::testing {
namespace {

constexpr wchar_t kPageClass[] = L"Zelvor Stand-in Page";

// The page area: a portal-like header band and a line of text, so a
// screenshot shows where the engine's page would be and that CJK text draws.
LRESULT CALLBACK pageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    // BeginPaint also marks the area as painted; without it the system would go on sending
    // WM_PAINT.
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    HBRUSH page = CreateSolidBrush(RGB(246, 248, 251));
    FillRect(dc, &client, page);
    DeleteObject(page);
    RECT header = client;
    // A client area 900 pixels high gives a band of 75, and the font below then gets the height
    // -37. The minus sign asks for that character height, not the height of the whole cell.
    header.bottom = header.top + (client.bottom - client.top) / 12;
    HBRUSH band = CreateSolidBrush(RGB(22, 93, 255));
    FillRect(dc, &header, band);
    DeleteObject(band);
    HFONT font =
        CreateFontW(-(header.bottom - header.top) / 2, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Microsoft Sans Serif");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT title = header;
    title.left += (header.bottom - header.top) / 2;
    DrawTextW(dc, L"ZELVOR经销商端", -1, &title, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    SetTextColor(dc, RGB(60, 64, 72));
    RECT body = client;
    body.top = header.bottom;
    DrawTextW(dc, L"页面区域 (stand-in page area: the web view fills the client area)", -1, &body,
              DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    // A font must not be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(font);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool registerPageClass() {
  // The static runs the registration once per process, since registering the same class name again
  // would fail. A failed first try is remembered too.
  static const bool registered = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = pageProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kPageClass;
    return RegisterClassExW(&windowClass) != 0;
  }();
  return registered;
}

class StandInWebView final : public WebViewHost {
 public:
  explicit StandInWebView(std::shared_ptr<StandInRecord> record) : record_(std::move(record)) {}
  ~StandInWebView() override {
    record_->released = true;
    // Destroying the parent destroys its children as well, so the page may already be gone when
    // the host ends.
    if (IsWindow(record_->page) != FALSE) DestroyWindow(record_->page);
  }

  void setBounds(const RECT& clientArea) override {
    record_->bounds = clientArea;
    ++record_->boundsCalls;
    // The rectangle holds edges, while MoveWindow wants a width and a height.
    MoveWindow(record_->page, clientArea.left, clientArea.top, clientArea.right - clientArea.left,
               clientArea.bottom - clientArea.top, TRUE);
  }
  void moveFocus() override {
    ++record_->focusMoves;
    SetFocus(record_->page);
  }
  void notifyParentMoved() override { ++record_->parentMoves; }
  void setPreferredTheme(std::optional<Theme> theme) override { record_->themes.push_back(theme); }
  void evaluateScript(const std::string& script) override { record_->scripts.push_back(script); }

 private:
  std::shared_ptr<StandInRecord> record_;
};

}  // namespace

WebViewFactory standInWebViews(std::shared_ptr<std::vector<std::shared_ptr<StandInRecord>>> records) {
  return [records](HWND parent, const WindowSpec& windowSpec,
                   WebViewCallbacks callbacks) -> Result<std::unique_ptr<WebViewHost>> {
    if (!registerPageClass()) return fail("the stand-in page class could not be registered");
    auto record = std::make_shared<StandInRecord>();
    record->parent = parent;
    record->url = windowSpec.webView.url;
    record->callbacks = std::move(callbacks);
    RECT client{};
    GetClientRect(parent, &client);
    record->page = CreateWindowExW(0, kPageClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom, parent,
                                   nullptr, GetModuleHandleW(nullptr), nullptr);
    if (record->page == nullptr)
      return fail("the stand-in page could not be created: " + systemMessage(GetLastError()));
    auto host = std::make_unique<StandInWebView>(record);
    // This already counts in boundsCalls, so the count is 1 before the window itself makes a call.
    host->setBounds(client);
    // Recorded before the callback below, so code it runs already finds this page in the list. A
    // failed creation returns earlier and leaves no record.
    records->push_back(record);
    // As the engine does: the first navigation is announced before its document runs.
    if (record->callbacks.navigationStarting) record->callbacks.navigationStarting(record->url);
    return std::unique_ptr<WebViewHost>(std::move(host));
  };
}

}  // namespace zelvor::windows::testing
