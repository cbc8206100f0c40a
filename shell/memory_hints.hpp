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

}  // namespace zelvor
