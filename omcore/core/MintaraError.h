#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "omcore/core/QuvaUsageLimitModel.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/TaggedUnion.h"

namespace omcore {

/// The library's own failures. `MintaraError` is only a scope: the error types live inside it and
/// are also reachable at namespace level (`omcore::CommonError`, `omcore::FormError`, ...).
///
/// None of these types invents a message: the only texts they hold are payloads, taken from the
/// server's reply or handed in by the code that raises them. Every type travels unchanged inside
/// `omcore::Error` and compares by case and payload:
///
///     err == CommonError::networkError(NetworkError::timeout)
///     err == ResponseError::invalidJSON
///     err.is<FormError>() && err.as<FormError>().kind() == FormError::Case::errorMessage
///
/// Plain kinds are `enum class`. Kinds whose cases carry payloads are small structs over
/// `TaggedUnion`: a nested `Case` enum (cases in declaration order, `kind()` tells which one is
/// held), one static factory per case named as the case, and a public `std::variant` `value` whose
/// alternatives are the nested `...Case` structs, for `std::get_if` / `std::visit` (or
/// `getIf<Case::x>()`). `caseName` names the case of any of them.
struct OMCORE_API MintaraError {
  MintaraError() = delete;

  enum class EnvironmentError { inPublishMode };

  enum class AuthError { invalidAuthorization, invalidToken, invalidScope, remoteIPLocked, accessDenied };

  enum class RequestError { invalidURL, invalidRequest };

  enum class NetworkError { noNetwork, emptyResponse, invalidResponse, timeout };

  enum class ResponseError { invalidString, invalidJSON, invalidXML, invalidURL, httpRedirect };

  struct CommonError;
  struct ReportError;
  struct FormError;
  struct SectionError;

  /// The only case carries nothing, unlike the `commonError` cases of `ReportError` and
  /// `SectionError`.
  enum class SSLError { commonError };

  struct NotificationError;
};

/// The transport's error: exactly one case of one of the four basic kinds. The variant's
/// alternatives are those kinds themselves, so `std::get_if<NetworkError>(&e.value)` reads the case.
struct OMCORE_API MintaraError::CommonError : TaggedUnion<CommonError> {
  enum class Case { authError, requestError, networkError, responseError };

  std::variant<AuthError, RequestError, NetworkError, ResponseError> value;

  static CommonError authError(AuthError error);
  static CommonError requestError(RequestError error);
  static CommonError networkError(NetworkError error);
  static CommonError responseError(ResponseError error);

  friend bool operator==(const CommonError&, const CommonError&) = default;
};

struct OMCORE_API MintaraError::ReportError : TaggedUnion<ReportError> {
  enum class Case { commonError, serverError, invalidReportType, invalidRecordValue, invalidTaskType };

  struct CommonErrorCase {
    CommonError error;
    friend bool operator==(const CommonErrorCase&, const CommonErrorCase&) = default;
  };
  struct ServerErrorCase {
    std::int64_t code = 0;
    std::string message;
    friend bool operator==(const ServerErrorCase&, const ServerErrorCase&) = default;
  };
  struct InvalidReportTypeCase {
    friend bool operator==(const InvalidReportTypeCase&, const InvalidReportTypeCase&) = default;
  };
  struct InvalidRecordValueCase {
    friend bool operator==(const InvalidRecordValueCase&, const InvalidRecordValueCase&) = default;
  };
  struct InvalidTaskTypeCase {
    friend bool operator==(const InvalidTaskTypeCase&, const InvalidTaskTypeCase&) = default;
  };

  std::variant<CommonErrorCase, ServerErrorCase, InvalidReportTypeCase, InvalidRecordValueCase, InvalidTaskTypeCase>
      value;

  static ReportError commonError(CommonError error);
  static ReportError serverError(std::int64_t code, std::string message);
  static ReportError invalidReportType();
  static ReportError invalidRecordValue();
  static ReportError invalidTaskType();

  friend bool operator==(const ReportError&, const ReportError&) = default;
};

struct OMCORE_API MintaraError::FormError : TaggedUnion<FormError> {
  enum class Case {
    formClosed,
    invalidOpenURL,
    parsingError,
    setValue,
    mediaError,
    errorMessage,
    sorlaError,
    offlineError,
    quvaAPIUsageLimitError,
    formCoderError,
    formDecoderError,
    notOfflineCapable,
    invalidData,
  };

  /// The cases that carry one text share this shape; the variant index tells them apart.
  template <Case C>
  struct TextCase {
    std::string text;
    friend bool operator==(const TextCase&, const TextCase&) = default;
  };
  template <Case C>
  struct EmptyCase {
    friend bool operator==(const EmptyCase&, const EmptyCase&) = default;
  };

  using FormClosedCase = TextCase<Case::formClosed>;
  using InvalidOpenURLCase = TextCase<Case::invalidOpenURL>;
  using ParsingErrorCase = TextCase<Case::parsingError>;
  using SetValueCase = TextCase<Case::setValue>;
  struct MediaErrorCase {
    std::string text;
    std::string errorMessage;
    friend bool operator==(const MediaErrorCase&, const MediaErrorCase&) = default;
  };
  using ErrorMessageCase = TextCase<Case::errorMessage>;
  using SorlaErrorCase = TextCase<Case::sorlaError>;
  using OfflineErrorCase = TextCase<Case::offlineError>;
  struct QuvaAPIUsageLimitErrorCase {
    QuvaUsageLimitModel usageLimit;
    friend bool operator==(const QuvaAPIUsageLimitErrorCase&, const QuvaAPIUsageLimitErrorCase&) = default;
  };
  using FormCoderErrorCase = EmptyCase<Case::formCoderError>;
  using FormDecoderErrorCase = EmptyCase<Case::formDecoderError>;
  using NotOfflineCapableCase = EmptyCase<Case::notOfflineCapable>;
  using InvalidDataCase = EmptyCase<Case::invalidData>;

  std::variant<FormClosedCase, InvalidOpenURLCase, ParsingErrorCase, SetValueCase, MediaErrorCase, ErrorMessageCase,
               SorlaErrorCase, OfflineErrorCase, QuvaAPIUsageLimitErrorCase, FormCoderErrorCase, FormDecoderErrorCase,
               NotOfflineCapableCase, InvalidDataCase>
      value;

  static FormError formClosed(std::string text);
  static FormError invalidOpenURL(std::string text);
  static FormError parsingError(std::string text);
  static FormError setValue(std::string text);
  static FormError mediaError(std::string text, std::string errorMessage);
  static FormError errorMessage(std::string text);
  static FormError sorlaError(std::string text);
  static FormError offlineError(std::string text);
  static FormError quvaAPIUsageLimitError(QuvaUsageLimitModel usageLimit);
  static FormError formCoderError();
  static FormError formDecoderError();
  static FormError notOfflineCapable();
  static FormError invalidData();

  /// The first text payload of the case held (the message of the text cases, the first text of
  /// `mediaError`), or nullptr for cases without text.
  const std::string* text() const noexcept;

  friend bool operator==(const FormError&, const FormError&) = default;
};

struct OMCORE_API MintaraError::SectionError : TaggedUnion<SectionError> {
  enum class Case { commonError, notActiveUser };

  struct CommonErrorCase {
    CommonError error;
    friend bool operator==(const CommonErrorCase&, const CommonErrorCase&) = default;
  };
  struct NotActiveUserCase {
    friend bool operator==(const NotActiveUserCase&, const NotActiveUserCase&) = default;
  };

  std::variant<CommonErrorCase, NotActiveUserCase> value;

  static SectionError commonError(CommonError error);
  static SectionError notActiveUser();

  friend bool operator==(const SectionError&, const SectionError&) = default;
};

struct OMCORE_API MintaraError::NotificationError : TaggedUnion<NotificationError> {
  enum class Case { serverError };

  struct ServerErrorCase {
    std::string text;
    friend bool operator==(const ServerErrorCase&, const ServerErrorCase&) = default;
  };

  std::variant<ServerErrorCase> value;

  static NotificationError serverError(std::string text);

  friend bool operator==(const NotificationError&, const NotificationError&) = default;
};

using EnvironmentError = MintaraError::EnvironmentError;
using AuthError = MintaraError::AuthError;
using RequestError = MintaraError::RequestError;
using NetworkError = MintaraError::NetworkError;
using ResponseError = MintaraError::ResponseError;
using CommonError = MintaraError::CommonError;
using ReportError = MintaraError::ReportError;
using FormError = MintaraError::FormError;
using SectionError = MintaraError::SectionError;
using SSLError = MintaraError::SSLError;
using NotificationError = MintaraError::NotificationError;

/// Developer-facing texts for logs, e.g. "MintaraError.CommonError.networkError(timeout)". They
/// are not user-facing messages: a payload text appears in them unchanged.
OMCORE_API std::string errorDescription(EnvironmentError e);
OMCORE_API std::string errorDescription(AuthError e);
OMCORE_API std::string errorDescription(RequestError e);
OMCORE_API std::string errorDescription(NetworkError e);
OMCORE_API std::string errorDescription(ResponseError e);
OMCORE_API std::string errorDescription(SSLError e);
OMCORE_API std::string errorDescription(const CommonError& e);
OMCORE_API std::string errorDescription(const ReportError& e);
OMCORE_API std::string errorDescription(const FormError& e);
OMCORE_API std::string errorDescription(const SectionError& e);
OMCORE_API std::string errorDescription(const NotificationError& e);

}  // namespace omcore
