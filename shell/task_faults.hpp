// Exceptions inside tasks. A task runs on a worker whose caller has long
// returned, so an exception that left it would end the process through
// std::terminate. Every exception a task lets through is therefore caught,
// reported as a diagnostic line and turned into that task's failure: a
// page call is rejected, an update flow sends an "ERROR" status. The task
// runner catches what a task body did not, so that its worker lives on.
//
// These and the task runner's are the client's catch-all handlers that end
// an exception (the HTTP client's only carry one across libcurl and throw it
// again). None of them hides a fault: each names it on the diagnostics
// output and hands it on as a failure the caller reports.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "shell/diagnostics.hpp"

namespace zelvor {

// Only inside a catch block: the display text of the exception being handled
// ("out of memory" for std::bad_alloc, what() for any other std::exception).
std::string currentExceptionText();

// Any thread. Runs `body`; when it throws, writes "`what` failed: text" as a
// diagnostic line and then calls `onFault(text)` outside the handler, so an
// exception of `onFault` itself reaches the task runner.
template <typename Body, typename OnFault>
void runTurningExceptionsIntoFailures(std::string_view what, Body&& body, OnFault&& onFault) {
  std::string text;
  try {
    std::forward<Body>(body)();
    return;
  } catch (...) {  // reported below and handed on as the task's failure
    text = currentExceptionText();
  }
  writeDiagnostic(std::string(what) + " failed: " + text);
  std::forward<OnFault>(onFault)(text);
}

}  // namespace zelvor
