// Hints to the system about how a large buffer will be used. Hints only:
// ignoring them changes no result.
#pragma once

#include <cstddef>

namespace zelvor {

// The buffer is about to be filled front to back once (a downloaded package).
// On Linux fresh memory arrives one 4 KiB page fault at a time, which for a
// package of hundreds of MiB costs more than the transfer itself; asking for
// transparent huge pages cuts the faults 512-fold.
void adviseLargeSequentialFill(void* data, std::size_t size);

// Texts at least this long are large enough that the memory they held is
// worth handing back once they are gone.
inline constexpr std::size_t kLargeTextBytes = std::size_t{1} << 20;

// A large buffer has just been freed. The allocator keeps freed memory below
// its mmap threshold for reuse, so after a page's 64 MiB message the process
// would stay tens of MiB larger for good; this returns the free pages.
void returnFreedMemory();

}  // namespace zelvor
