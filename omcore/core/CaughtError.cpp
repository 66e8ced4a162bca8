#include "omcore/core/CaughtError.h"

#include "omcore/core/ConfigurationError.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/OfflineError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/ServerError.h"
#include "omcore/markup/XMLNode.h"
#include "omcore/platform/Promise.h"

namespace omcore {

namespace {

// Each level rethrows inside the try of the level before it, so an exception of a listed type
// propagates outwards until it reaches its own catch clause.
template <class... E>
struct Catcher;

template <>
struct Catcher<> {
  [[noreturn]] static Error rethrow(std::exception_ptr exception) { std::rethrow_exception(exception); }
};

template <class First, class... Rest>
struct Catcher<First, Rest...> {
  static Error rethrow(std::exception_ptr exception) {
    try {
      return Catcher<Rest...>::rethrow(exception);
    } catch (const First& e) {
      return e;
    }
  }
};

}  // namespace

Error errorFromException(std::exception_ptr exception) {
  if (!exception) return GenericError{"no exception"};
  try {
    return Catcher<EnvironmentError, AuthError, RequestError, NetworkError, ResponseError, CommonError, ReportError,
                   FormError, SectionError, SSLError, NotificationError, ServerError, OfflineError, ParsingError,
                   ParserGeneralError, OMLKit::XMLParseError, ConfigurationError>::rethrow(exception);
  } catch (const Error& e) {
    return e;
  } catch (const std::exception& e) {
    return GenericError{e.what()};
  } catch (...) {
    return GenericError{"unknown exception"};
  }
}

Error errorFromCurrentException() { return errorFromException(std::current_exception()); }

namespace {
// A block of a promise chain that throws one of the types above (a parser's ParsingError, say)
// rejects with that error, type and case kept, rather than with an anonymous one.
[[maybe_unused]] const bool translatorInstalled = (detail::setExceptionTranslator(&errorFromException), true);
}  // namespace

}  // namespace omcore
