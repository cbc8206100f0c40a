// Filling placeholders in embedded scripts and address templates.
#pragma once

#include <string>
#include <string_view>

namespace zelvor::text {

// Every occurrence of `from`, left to right; inserted text is never searched again.
inline void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace zelvor::text
