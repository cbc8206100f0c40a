// A failure as the operating system or desktop library reports it: its own
// message and its code (errno, or the library's error code), kept apart so
// callers can format them the way their protocol asks.
#pragma once

#include <string>

namespace zelvor {

struct OsError {
  std::string message;
  int code = 0;
};

}  // namespace zelvor
