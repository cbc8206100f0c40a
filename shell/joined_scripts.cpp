#include "shell/joined_scripts.hpp"

#include <string_view>

namespace zelvor {
namespace {

// The newline keeps a part's trailing line comment from swallowing the brace.
// `reportError` is the page's own report of an uncaught exception, run at
// once; an engine without it still shows the error on its console. The catch
// clause holds no function: one that captures the exception costs a few per
// cent of an emit's round trip, as the engine builds it for every
// evaluation.
constexpr std::string_view kOpen = "try{";
constexpr std::string_view kClose = "\n}catch(e){typeof reportError==\"function\"?reportError(e):console.error(e)}";

std::size_t wrappedSize(const std::string& part) { return kOpen.size() + part.size() + kClose.size(); }

}  // namespace

std::vector<std::string> joinScripts(std::vector<std::string> parts, std::size_t limit) {
  std::vector<std::string> evaluations;
  std::size_t first = 0;
  while (first < parts.size()) {
    // The run of parts from `first` that fits within the limit once wrapped.
    std::size_t end = first + 1;
    std::size_t size = wrappedSize(parts[first]);
    while (end < parts.size() && size + wrappedSize(parts[end]) <= limit) size += wrappedSize(parts[end++]);
    if (end == first + 1) {
      evaluations.push_back(std::move(parts[first]));
    } else {
      // The last part goes unwrapped: nothing after it needs protecting, and
      // its exception is the evaluation's own, as for a part evaluated alone.
      std::string joined;
      joined.reserve(size);
      for (std::size_t i = first; i + 1 < end; ++i) {
        joined += kOpen;
        joined += parts[i];
        joined += kClose;
      }
      joined += parts[end - 1];
      evaluations.push_back(std::move(joined));
    }
    first = end;
  }
  return evaluations;
}

}  // namespace zelvor
