// Windows: the thread that started the process, recorded before main runs
// (static initialisation happens on that thread).
#include <windows.h>

#include "shell/platform.hpp"

namespace zelvor {
namespace {

const DWORD kMainThread = GetCurrentThreadId();

}  // namespace

bool isProcessMainThread() { return GetCurrentThreadId() == kMainThread; }

}  // namespace zelvor
