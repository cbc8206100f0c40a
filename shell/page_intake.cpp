#include "shell/page_intake.hpp"

#include <optional>

#include "shell/page_channel.hpp"

namespace zelvor {

void takePageText(std::string_view posted, PageChannelWindow& window, WindowSink& sink) {
  std::optional<ChannelText> read = decodeChannelText(posted, pageChannelSecret());
  if (!read) return;
  if (read->kind == ChannelText::Kind::Close) {
    window.closeFromPage();
    return;
  }
  if (read->text == kLeftMouseDownText) {
    window.onPageMouse(PageChannelWindow::Mouse::LeftPressed);
    return;
  }
  if (read->text == kMouseMoveText) {
    window.onPageMouse(PageChannelWindow::Mouse::Moved);
    return;
  }
  sink.onPageMessage(read->text);
}

}  // namespace zelvor
