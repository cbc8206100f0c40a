// Linux: the main thread's id equals the process id.
#include <sys/syscall.h>
#include <unistd.h>

#include "shell/platform.hpp"

namespace zelvor {

bool isProcessMainThread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

}  // namespace zelvor
