// The entry point on POSIX systems.
#include "src/client_main.hpp"

int main() { return zelvor::runClient(); }
