// Holds Wine's desktop open for a whole test run. The first program that
// needs the desktop starts Wine's desktop process, which inherits that
// program's standard streams and lives until the last program with windows
// is gone: started from a test, it would hold that test's output open (and
// CTest waiting) until the whole run ends. Started first, with its streams
// in a file, this program takes that part; the caller ends it with the run.
#include <windows.h>

int main() {
  GetDesktopWindow();  // the desktop process starts here
  Sleep(INFINITE);
}
