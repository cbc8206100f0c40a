// The window's intake of its page channel, the same on every backend: the
// backend hands over each string the engine's channel carried from the page
// (a value the page posted as anything else is dropped where the engine's
// value is read, as only there is its type known) and supplies the two
// native actions; the rules (this process's secret, the page's close, the
// mouse texts, everything else to the sink) are written here once. UI
// thread only.
#pragma once

#include <string_view>

#include "shell/platform.hpp"

namespace zelvor {

// What a backend window does natively for the layer script's own texts.
class PageChannelWindow {
 public:
  enum class Mouse { Moved, LeftPressed };

  virtual ~PageChannelWindow() = default;
  // The page closed its own window: destroyed at once, with no close
  // request and so no veto.
  virtual void closeFromPage() = 0;
  // The pointer moved or the left button went down over the page: the
  // edge-resize of a frameless window. A decorated window ignores it.
  virtual void onPageMouse(Mouse mouse) = 0;
};

// One string the page posted. A text that does not carry this process's
// secret is dropped silently: a sub-frame's post, or page code calling the
// engine's channel itself. A posted close goes to `window.closeFromPage`, a
// mouse text to `window.onPageMouse`, and every other text to
// `sink.onPageMessage`. The window or the sink may destroy the window: the
// caller touches nothing of it afterwards.
void takePageText(std::string_view posted, PageChannelWindow& window, WindowSink& sink);

}  // namespace zelvor
