// Scripts queued for one page in one turn of the UI loop, evaluated together:
// the engine's cost is per evaluation (a message to the page's process and a
// fresh parse), so an event and the reply behind it cost what one reply costs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zelvor {

// The evaluations that run `parts` in order. Neighbouring parts are joined
// while the joined text stays within `limit` bytes; a lone part is evaluated
// exactly as given. In a joined text each part but the last runs in a block
// of its own and an exception it throws is reported as uncaught (the page's
// error event and console, as the engine reports a script evaluated alone)
// before the next part runs; the last part's exception is the evaluation's.
// A part is therefore a complete statement list that does not depend on
// being a script of its own: no top-level let, const or class declaration,
// no "use strict" prologue. Every script the bridge queues is one.
std::vector<std::string> joinScripts(std::vector<std::string> parts, std::size_t limit);

}  // namespace zelvor
