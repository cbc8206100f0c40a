// Memory hints on Windows. The system heap gives pages back by itself and
// commits large buffers in big steps, so the fill hint has nothing to ask;
// freed memory is handed back to the system with the C runtime's _heapmin.
#include <malloc.h>

#include "shell/memory_hints.hpp"

namespace zelvor {

void adviseLargeSequentialFill(void*, std::size_t) {}

void returnFreedMemory() { (void)_heapmin(); }

}  // namespace zelvor
