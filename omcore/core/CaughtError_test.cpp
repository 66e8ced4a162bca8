/*
 * Throws values of many types and checks what the conversion to Error makes of them. Each case
 * goes through one helper that throws, catches everything and converts inside the handler, where
 * the current exception is still available. The result is compared with the original value, so
 * losing either the type or the case fails the test.
 */
#include "omcore/core/CaughtError.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "omcore/core/MintaraError.h"
#include "omcore/core/OfflineError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/ServerError.h"
#include "omcore/markup/XMLNode.h"

namespace omcore {
namespace {

template <class E>
Error thrown(E value) {
  try {
    // The exception has the static type E, so the conversion has to recognise that type itself.
    throw value;
  } catch (...) {
    return errorFromCurrentException();
  }
}

TEST(CaughtError, ThrownLibraryErrorsKeepTypeAndCase) {
  EXPECT_TRUE(thrown(ParsingError::valueNotFound("id")) == ParsingError::valueNotFound("id"));
  EXPECT_TRUE(thrown(ResponseError::invalidJSON) == ResponseError::invalidJSON);
  // The nested AuthError must stay inside its CommonError and not surface as the error itself.
  EXPECT_TRUE(thrown(CommonError::authError(AuthError::invalidToken)) ==
              CommonError::authError(AuthError::invalidToken));
  EXPECT_TRUE(thrown(OfflineError::noRecordFound) == OfflineError::noRecordFound);
  EXPECT_TRUE(thrown(ParserGeneralError::importantKeyNotFound("fields")) ==
              ParserGeneralError::importantKeyNotFound("fields"));
  EXPECT_TRUE(thrown(ServerError{1, "x"}) == (ServerError{1, "x"}));
  EXPECT_TRUE(thrown(FormError::errorMessage("m")) == FormError::errorMessage("m"));
  EXPECT_TRUE(thrown(SSLError::commonError) == SSLError::commonError);
  EXPECT_TRUE((thrown(OMLKit::XMLParseError{"bad", 1, 2}) == OMLKit::XMLParseError{"bad", 1, 2}));
}

TEST(CaughtError, ErrorsThrownAsErrorPassUnchanged) {
  Error original = SectionError::notActiveUser();
  EXPECT_TRUE(thrown(original) == original);
}

TEST(CaughtError, OtherExceptionsBecomeGenericErrors) {
  EXPECT_TRUE(thrown(std::runtime_error("disk full")) == GenericError{"disk full"});
  // An int is no std::exception, so it lands in the final catch-all clause.
  EXPECT_TRUE(thrown(42).is<GenericError>());
  EXPECT_TRUE(errorFromException(nullptr).is<GenericError>());
}

}  // namespace
}  // namespace omcore
