#include "shell/task_faults.hpp"

#include <exception>
#include <new>

namespace zelvor {

std::string currentExceptionText() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {  // named, not hidden: the caller reports this text
    return "an exception that is no std::exception";
  }
}

}  // namespace zelvor
