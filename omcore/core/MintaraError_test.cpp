/*
 * Pins down how the library's error types compare, unwrap and print, both directly and once
 * carried in the general Error. Equality is checked at three levels: the type, the case, and the
 * payload where a case has one. Some kinds are plain enums, while others hold a variant in value
 * and report the case held through kind(). The description checks tie type name, case name and
 * payload into one exact text, and a table pins the case names that text is built from. The tests
 * share no state, so they can run in any order.
 */
#include "omcore/core/MintaraError.h"

#include <gtest/gtest.h>

#include "omcore/core/OfflineError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {
namespace {

TEST(MintaraError, HostCodeComparesCarriedErrorsInOneExpression) {
  Error timeout = CommonError::networkError(NetworkError::timeout);
  EXPECT_TRUE(timeout.is<CommonError>());
  EXPECT_TRUE(timeout == CommonError::networkError(NetworkError::timeout));
  EXPECT_FALSE(timeout == CommonError::networkError(NetworkError::noNetwork));
  EXPECT_FALSE(timeout == NetworkError::timeout);  // the bare kind is another type

  // A plain enum value goes into Error with no wrapper, so the carried type is ResponseError
  // itself.
  Error invalidJSON = ResponseError::invalidJSON;
  EXPECT_TRUE(invalidJSON == ResponseError::invalidJSON);
  EXPECT_FALSE(invalidJSON == ResponseError::invalidXML);
  // The same invalidJSON inside a CommonError is a CommonError, so the two stay unequal although
  // they name one failure. Code matching a carried error has to test for the form it was stored
  // in.
  EXPECT_FALSE(invalidJSON == CommonError::responseError(ResponseError::invalidJSON));

  Error publish = EnvironmentError::inPublishMode;
  EXPECT_TRUE(publish == EnvironmentError::inPublishMode);
  EXPECT_EQ(publish.description(), "MintaraError.EnvironmentError.inPublishMode");
}

TEST(MintaraError, CommonErrorCasesOfDifferentKindsDiffer) {
  // Both wrap the first case of their kind, so the raw case numbers are equal.
  CommonError auth = CommonError::authError(AuthError::invalidAuthorization);
  CommonError request = CommonError::requestError(RequestError::invalidURL);
  EXPECT_NE(auth, request);
  EXPECT_FALSE(Error(auth) == Error(request));
  // Both enums have a case spelled invalidURL. A comparison by case name alone would call these
  // equal, so the wrapped type has to take part.
  EXPECT_NE(CommonError::requestError(RequestError::invalidURL), CommonError::responseError(ResponseError::invalidURL));
  EXPECT_EQ(auth, CommonError::authError(AuthError::invalidAuthorization));
}

TEST(MintaraError, CommonErrorTellsKindThenCase) {
  CommonError e = CommonError::responseError(ResponseError::httpRedirect);
  EXPECT_EQ(e.kind(), CommonError::Case::responseError);
  // The variant is asked by type, which works because each wrapped enum is a distinct type. The
  // assertion ends the test on null, so the next line can dereference the result.
  ASSERT_NE(std::get_if<ResponseError>(&e.value), nullptr);
  EXPECT_EQ(*std::get_if<ResponseError>(&e.value), ResponseError::httpRedirect);
  // Asking for a type the variant does not hold gives null rather than throwing.
  EXPECT_EQ(std::get_if<NetworkError>(&e.value), nullptr);
  // The wrapped error adds only its case name in parentheses. Its type name, ResponseError, is
  // left out.
  EXPECT_EQ(errorDescription(e), "MintaraError.CommonError.responseError(httpRedirect)");
}

TEST(MintaraError, PayloadsTakePartInEquality) {
  EXPECT_EQ(FormError::errorMessage("Name is required"), FormError::errorMessage("Name is required"));
  EXPECT_NE(FormError::errorMessage("Name is required"), FormError::errorMessage("other"));
  // Same text, different case.
  EXPECT_NE(FormError::errorMessage("x"), FormError::formClosed("x"));
  // These two cases carry the same text too, so a comparison that looked at payloads alone would
  // fail here.
  EXPECT_NE(FormError::parsingError("x"), FormError::offlineError("x"));
  // The first payload is equal and only the second differs, which shows that equality does not
  // stop at the first one.
  EXPECT_NE(FormError::mediaError("photo", "too large"), FormError::mediaError("photo", "wrong type"));
  EXPECT_EQ(ReportError::serverError(2945, "No records"), ReportError::serverError(2945, "No records"));
  EXPECT_NE(ReportError::serverError(2945, "No records"), ReportError::serverError(2946, "No records"));
  // Neither case has a payload, so the case alone must tell them apart.
  EXPECT_NE(ReportError::invalidReportType(), ReportError::invalidTaskType());
  EXPECT_NE(NotificationError::serverError("a"), NotificationError::serverError("b"));

  // The limits differ in one member, apiCallsCount, 400 against 401. Their inequality shows that
  // the structured payload is compared down to that member, not just by case.
  QuvaUsageLimitModel limit{80, 400, QuvaUsageLimitModel::UserType::admin, "https://example.invalid/pricing"};
  QuvaUsageLimitModel otherLimit = limit;
  otherLimit.apiCallsCount = 401;
  EXPECT_EQ(FormError::quvaAPIUsageLimitError(limit), FormError::quvaAPIUsageLimitError(limit));
  EXPECT_NE(FormError::quvaAPIUsageLimitError(limit), FormError::quvaAPIUsageLimitError(otherLimit));

  // The payload still counts after the value is put into Error: "Quantity" and "Price" under the
  // same setValue case differ.
  Error carried = FormError::setValue("Quantity");
  EXPECT_TRUE(carried == FormError::setValue("Quantity"));
  EXPECT_FALSE(carried == FormError::setValue("Price"));
}

// One CommonError is placed in two owners. The outer type is what Error records, so neither owner
// equals the other or the bare CommonError, yet the inner error can be read back unchanged.
TEST(MintaraError, WrappedCommonErrorsKeepTheirOwnerType) {
  CommonError common = CommonError::authError(AuthError::accessDenied);
  Error report = ReportError::commonError(common);
  Error section = SectionError::commonError(common);
  EXPECT_TRUE(report.is<ReportError>());
  EXPECT_FALSE(report == section);
  EXPECT_FALSE(report == common);
  // std::get throws if the variant holds another alternative, so this line checks the case as well
  // as the inner value.
  EXPECT_EQ(std::get<ReportError::CommonErrorCase>(report.as<ReportError>().value).error, common);
  // Nesting shows as nested parentheses: the owner's type and case, then the CommonError case,
  // then the AuthError case.
  EXPECT_EQ(section.description(), "MintaraError.SectionError.commonError(authError(accessDenied))");
}

TEST(MintaraError, SSLCommonErrorCarriesNothing) {
  // Checked at compile time: giving SSLError a payload would turn it into a class and stop the
  // build here, before a test runs.
  static_assert(std::is_enum_v<SSLError>, "SSLError.commonError has no payload");
  Error ssl = SSLError::commonError;
  EXPECT_TRUE(ssl == SSLError::commonError);
  // ReportError has a case of the same name that does carry an error. The differing types keep the
  // two apart.
  EXPECT_FALSE(ssl == ReportError::commonError(CommonError::networkError(NetworkError::noNetwork)));
  EXPECT_EQ(ssl.description(), "MintaraError.SSLError.commonError");
}

// Checks cases from the start, middle and end of the lists, since a Case enum that drifted out of
// step with the stored alternatives would give wrong answers from some point onwards.
TEST(MintaraError, KindFollowsDeclarationOrder) {
  EXPECT_EQ(FormError::formClosed("").kind(), FormError::Case::formClosed);
  EXPECT_EQ(FormError::quvaAPIUsageLimitError({}).kind(), FormError::Case::quvaAPIUsageLimitError);
  EXPECT_EQ(FormError::invalidData().kind(), FormError::Case::invalidData);
  // Counting from zero, formClosed is 0, quvaAPIUsageLimitError is 8 and invalidData is 12. Adding
  // or removing a case ahead of invalidData moves this number, so it must be updated with the
  // list.
  EXPECT_EQ(static_cast<int>(FormError::Case::invalidData), 12);
  EXPECT_EQ(ReportError::invalidTaskType().kind(), ReportError::Case::invalidTaskType);
  EXPECT_EQ(SectionError::notActiveUser().kind(), SectionError::Case::notActiveUser);
}

// text() gives a pointer to the text, or null when the case has none. For mediaError it yields
// "photo", not "too large". quvaAPIUsageLimitError yields null even though its model contains a
// pricing URL, because text inside a structured payload does not count.
TEST(MintaraError, FormErrorTextIsTheFirstTextPayload) {
  struct Row {
    FormError error;
    const char* text;  // nullptr: the case carries no text
  };
  const Row rows[] = {
      {FormError::formClosed("closed"), "closed"},
      {FormError::invalidOpenURL("#Form:x"), "#Form:x"},
      {FormError::sorlaError("s"), "s"},
      {FormError::mediaError("photo", "too large"), "photo"},
      {FormError::quvaAPIUsageLimitError({}), nullptr},
      {FormError::formCoderError(), nullptr},
      {FormError::notOfflineCapable(), nullptr},
  };
  for (const Row& row : rows) {
    // Adds the case name to failure messages, since every row fails on the same source lines.
    SCOPED_TRACE(caseName(row.error.kind()));
    const std::string* text = row.error.text();
    if (row.text == nullptr) {
      EXPECT_EQ(text, nullptr);
    } else {
      // A null here ends the whole test, leaving the remaining rows unchecked, but it prevents the
      // dereference below.
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(*text, row.text);
    }
  }
}

// Text payloads are quoted, while numbers and enum names are not. Labels vary by case: serverError
// of ReportError labels both values, mediaError labels only its second, and a lone text has no
// label.
TEST(MintaraError, DescriptionsNameTypeCaseAndPayload) {
  EXPECT_EQ(Error(ReportError::serverError(5, "boom")).description(),
            "MintaraError.ReportError.serverError(code: 5, message: \"boom\")");
  EXPECT_EQ(Error(FormError::mediaError("a.png", "too big")).description(),
            "MintaraError.FormError.mediaError(\"a.png\", errorMessage: \"too big\")");
  EXPECT_EQ(Error(FormError::invalidData()).description(), "MintaraError.FormError.invalidData");
  EXPECT_EQ(Error(NotificationError::serverError("down")).description(),
            "MintaraError.NotificationError.serverError(\"down\")");
  // The model is written out member by member in declaration order, so 90 becomes percentageLimit
  // and 12 becomes apiCallsCount.
  EXPECT_EQ(Error(FormError::quvaAPIUsageLimitError({90, 12, QuvaUsageLimitModel::UserType::developer, "u"}))
                .description(),
            "MintaraError.FormError.quvaAPIUsageLimitError(percentageLimit: 90, apiCallsCount: 12, "
            "userType: developer, pricingPageURL: \"u\")");
  EXPECT_EQ(Error(AuthError::remoteIPLocked).description(), "MintaraError.AuthError.remoteIPLocked");
}

TEST(ErrorCaseNames, EveryCaseIsNamedAsDeclared) {
  // The descriptions hosts log are built from these names: each one is pinned here.
  struct Row {
    const char* name;
    const char* expected;
  };
  // Plain enums are passed to caseName directly, while kinds with payloads go through their nested
  // Case enum. The rows are written by hand, so a new case is covered only once it gets a row
  // here.
  const Row rows[] = {
      {caseName(EnvironmentError::inPublishMode), "inPublishMode"},
      {caseName(AuthError::invalidAuthorization), "invalidAuthorization"},
      {caseName(AuthError::invalidToken), "invalidToken"},
      {caseName(AuthError::invalidScope), "invalidScope"},
      {caseName(AuthError::remoteIPLocked), "remoteIPLocked"},
      {caseName(AuthError::accessDenied), "accessDenied"},
      {caseName(RequestError::invalidURL), "invalidURL"},
      {caseName(RequestError::invalidRequest), "invalidRequest"},
      {caseName(NetworkError::noNetwork), "noNetwork"},
      {caseName(NetworkError::emptyResponse), "emptyResponse"},
      {caseName(NetworkError::invalidResponse), "invalidResponse"},
      {caseName(NetworkError::timeout), "timeout"},
      {caseName(ResponseError::invalidString), "invalidString"},
      {caseName(ResponseError::invalidJSON), "invalidJSON"},
      {caseName(ResponseError::invalidXML), "invalidXML"},
      {caseName(ResponseError::invalidURL), "invalidURL"},
      {caseName(ResponseError::httpRedirect), "httpRedirect"},
      {caseName(SSLError::commonError), "commonError"},
      {caseName(CommonError::Case::authError), "authError"},
      {caseName(CommonError::Case::requestError), "requestError"},
      {caseName(CommonError::Case::networkError), "networkError"},
      {caseName(CommonError::Case::responseError), "responseError"},
      {caseName(ReportError::Case::commonError), "commonError"},
      {caseName(ReportError::Case::serverError), "serverError"},
      {caseName(ReportError::Case::invalidReportType), "invalidReportType"},
      {caseName(ReportError::Case::invalidRecordValue), "invalidRecordValue"},
      {caseName(ReportError::Case::invalidTaskType), "invalidTaskType"},
      {caseName(FormError::Case::formClosed), "formClosed"},
      {caseName(FormError::Case::invalidOpenURL), "invalidOpenURL"},
      {caseName(FormError::Case::parsingError), "parsingError"},
      {caseName(FormError::Case::setValue), "setValue"},
      {caseName(FormError::Case::mediaError), "mediaError"},
      {caseName(FormError::Case::errorMessage), "errorMessage"},
      {caseName(FormError::Case::sorlaError), "sorlaError"},
      {caseName(FormError::Case::offlineError), "offlineError"},
      {caseName(FormError::Case::quvaAPIUsageLimitError), "quvaAPIUsageLimitError"},
      {caseName(FormError::Case::formCoderError), "formCoderError"},
      {caseName(FormError::Case::formDecoderError), "formDecoderError"},
      {caseName(FormError::Case::notOfflineCapable), "notOfflineCapable"},
      {caseName(FormError::Case::invalidData), "invalidData"},
      {caseName(SectionError::Case::commonError), "commonError"},
      {caseName(SectionError::Case::notActiveUser), "notActiveUser"},
      {caseName(NotificationError::Case::serverError), "serverError"},
      {caseName(ParsingError::Case::valueNotFound), "valueNotFound"},
      {caseName(ParsingError::Case::valueTypeMismatch), "valueTypeMismatch"},
      {caseName(ParserGeneralError::Case::importantKeyNotFound), "importantKeyNotFound"},
      {caseName(ParserGeneralError::Case::keyNotFound), "keyNotFound"},
      {caseName(ParserGeneralError::Case::invalidValue), "invalidValue"},
      {caseName(OfflineError::createTableErrorForReport), "createTableErrorForReport"},
      {caseName(OfflineError::reportNotFoundOffline), "reportNotFoundOffline"},
      {caseName(OfflineError::noRecordFound), "noRecordFound"},
      {caseName(OfflineError::invalidRow), "invalidRow"},
  };
  // Both sides are C strings, so EXPECT_STREQ compares their characters. EXPECT_EQ would compare
  // the pointers.
  for (const Row& row : rows) EXPECT_STREQ(row.name, row.expected);
}

// ParsingError, ParserGeneralError and OfflineError print without the "MintaraError." prefix that
// the other kinds have. A case without a payload, such as invalidValue, ends after its name with
// no parentheses.
TEST(ErrorCaseNames, DescriptionsOfTheOtherKindsKeepTheirForm) {
  EXPECT_EQ(Error(ParsingError::valueTypeMismatch("code")).description(), "ParsingError.valueTypeMismatch(\"code\")");
  EXPECT_EQ(Error(ParserGeneralError::importantKeyNotFound("fields")).description(),
            "ParserGeneralError.importantKeyNotFound(\"fields\")");
  EXPECT_EQ(Error(ParserGeneralError::invalidValue()).description(), "ParserGeneralError.invalidValue");
  EXPECT_EQ(Error(OfflineError::invalidRow).description(), "OfflineError.invalidRow");
  EXPECT_EQ(Error(CommonError::authError(AuthError::invalidScope)).description(),
            "MintaraError.CommonError.authError(invalidScope)");
  EXPECT_EQ(Error(ReportError::commonError(CommonError::requestError(RequestError::invalidRequest))).description(),
            "MintaraError.ReportError.commonError(requestError(invalidRequest))");
  EXPECT_EQ(Error(FormError::formClosed("closed")).description(), "MintaraError.FormError.formClosed(\"closed\")");
}

// getIf takes the case as a template argument and returns a pointer to that case's payload, or
// null when another case is held.
TEST(ErrorCaseNames, GetIfReadsThePayloadOfTheCaseHeld) {
  const FormError media = FormError::mediaError("photo", "too large");
  ASSERT_NE(media.getIf<FormError::Case::mediaError>(), nullptr);
  EXPECT_EQ(media.getIf<FormError::Case::mediaError>()->errorMessage, "too large");
  // errorMessage and formClosed share a payload shape; the case tells them apart.
  EXPECT_EQ(FormError::formClosed("x").getIf<FormError::Case::errorMessage>(), nullptr);
  // The payload is read from a temporary, which lives until the full comparison is done. Keeping
  // the pointer for a later statement would leave it dangling.
  EXPECT_EQ(ParsingError::valueNotFound("id").getIf<ParsingError::Case::valueNotFound>()->key, "id");
}

}  // namespace
}  // namespace omcore
