/*
 * Writes one line to stderr about a captured exception, rethrowing it to get at its text; anything
 * neither a std::exception nor an Error keeps the text "unknown exception".
 */
#include "omcore/core/APIRunner.h"

#include <cstdio>
#include <exception>
#include <string>

namespace omcore::detail {

void reportCompletionHandlerException(std::exception_ptr exception) noexcept {
  std::string what = "unknown exception";
  try {
    std::rethrow_exception(exception);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (const Error& e) {
    what = e.description();
  } catch (...) {
  }
  std::fprintf(stderr, "omcore: a completion handler threw an exception that nobody caught: %s\n", what.c_str());
}

}  // namespace omcore::detail
