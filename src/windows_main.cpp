// The Windows entry point: a GUI-subsystem program (no console), entered
// through wWinMain. It takes no command-line options, so it passes nothing on.
#include <windows.h>

#include "src/client_main.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return zelvor::runClient(); }
