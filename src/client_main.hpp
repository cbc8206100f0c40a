// The client's whole run, for the system's entry point (main, or wWinMain on
// Windows): build the definition, run the application on this build's
// backend, and end with status 101 when start-up fails. The client takes no
// command-line options.
#pragma once

namespace zelvor {

int runClient();  // never returns: the process ends inside it

}  // namespace zelvor
