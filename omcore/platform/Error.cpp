/*
 * Gives errors their text and turns the exception in flight into an Error. Type, description and
 * cached text all live in the box that copies of an Error share. Catch blocks go through
 * errorFromCurrentException, which needs an exception being handled: a bare throw without one ends
 * the process.
 */
#include "omcore/platform/Error.h"

#include <cxxabi.h>

#include <cstdlib>
#include <mutex>
#include <exception>
#include <new>

#include "omcore/platform/DispatchQueue.h"

namespace omcore {

std::string errorDescription(const UsageError& e) { return e.message; }
std::string errorDescription(const GenericError& e) { return e.message; }

std::type_index Error::type() const noexcept { return std::type_index(box_->type()); }
std::string Error::typeName() const { return exported::demangledTypeName(box_->type()); }
std::string Error::description() const { return box_->description(); }

std::string Error::whatTextOf(const std::exception& exception) {
  const char* text = exception.what();
  return text != nullptr ? std::string(text) : std::string();
}

const char* Error::what() const noexcept {
  const detail::ErrorBoxBase& box = *box_;
  try {
    // A description that throws leaves the flag unset, so the next call tries again.
    std::call_once(box.whatOnce, [&box] { box.whatText = box.description(); });
  } catch (...) {
    // No text could be made (memory, or a description that throws): a fixed one still says what.
    return "omcore::Error";
  }
  return box.whatText.c_str();
}

}  // namespace omcore

namespace omcore::exported {

Error errorFromCurrentException() {
  try {
    throw;
  } catch (const Error& error) {
    // The copy shares the box, so it stays equal even when the carried type has no operator==.
    return error;
  } catch (const std::bad_alloc&) {
    // Must precede the std::exception handler, which would also match this and WouldDeadlock.
    throw;
  } catch (const WouldDeadlock&) {
    throw;
  } catch (const std::exception& exception) {
    return GenericError{exception.what()};
  } catch (...) {
    return GenericError{"unknown exception"};
  }
}

std::string demangledTypeName(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  if (status != 0 || name == nullptr) return type.name();
  std::string result(name);
  // __cxa_demangle allocates the name with malloc, so it is released with free.
  std::free(name);
  return result;
}

}  // namespace omcore::exported

namespace omcore::detail {

// Only the rethrow matters here; an Error that comes back is dropped.
void rethrowIfNotAFailure() { static_cast<void>(exported::errorFromCurrentException()); }

}  // namespace omcore::detail
