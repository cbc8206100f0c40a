// The per-process names of the page side: the event delivery function, the
// listener registry and the document's original JSON parser. Drawn once at
// start as version-4 UUIDs and used for every window and document until the
// process ends, so page code can learn them only from the injected scripts.
#pragma once

#include <string>

namespace zelvor::bridge {

struct ProcessNames {
  std::string deliveryFunction;
  std::string listenerRegistry;
  std::string jsonParser;
};

// Any thread; the first call draws the names.
const ProcessNames& processNames();

// A random version-4 UUID, lower-case and hyphenated (36 characters).
std::string randomUuidV4();

}  // namespace zelvor::bridge
