#include <cstdio>
#include <cstdlib>

#include "src/app_definition.hpp"

int main() {
  auto definition = zelvor::buildAppDefinition();
  if (!definition) {
    std::fprintf(stderr, "error while running application: %s\n", definition.error().text.c_str());
    return 101;
  }
  return 0;
}
