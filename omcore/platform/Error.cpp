#include "omcore/platform/Error.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <new>

#include "omcore/platform/DispatchQueue.h"

namespace omcore::exported {

Error errorFromCurrentException() {
  try {
    throw;
  } catch (const Error& error) {
    return error;
  } catch (const std::bad_alloc&) {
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
  std::free(name);
  return result;
}

}  // namespace omcore::exported

namespace omcore::detail {

void rethrowIfNotAFailure() { static_cast<void>(exported::errorFromCurrentException()); }

}  // namespace omcore::detail
