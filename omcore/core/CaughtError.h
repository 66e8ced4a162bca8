#pragma once

#include <exception>

#include "omcore/platform/Error.h"

namespace omcore {

/// The library's parsers throw their error values themselves (`throw ParsingError::valueNotFound(key)`,
/// `throw ResponseError::invalidJSON`), so callers inside the library can catch exactly the type
/// they expect. Where a failure leaves the library (a rejected promise, a `Result` failure) it must
/// be an `Error`; this turns a caught exception into one, keeping its type and case:
///
///   - an `Error` thrown as such, unchanged;
///   - every error type of omcore/core and the markup kit's `XMLParseError`, wrapped;
///   - any other std::exception as `GenericError{what()}`;
///   - anything else as `GenericError{"unknown exception"}`.
///
/// Error types added elsewhere should either be thrown wrapped in `Error` or be added here.
Error errorFromException(std::exception_ptr exception);

/// `errorFromException(std::current_exception())`, for use inside a catch block.
Error errorFromCurrentException();

}  // namespace omcore
