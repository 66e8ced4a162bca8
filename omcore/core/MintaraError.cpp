#include "omcore/core/MintaraError.h"


namespace omcore {

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

const char* userTypeName(QuvaUsageLimitModel::UserType type) {
  switch (type) {
    case QuvaUsageLimitModel::UserType::admin: return "admin";
    case QuvaUsageLimitModel::UserType::user: return "user";
    case QuvaUsageLimitModel::UserType::developer: return "developer";
  }
  return "?";
}

std::string commonPayload(const CommonError& e) {
  return std::visit([&](auto inner) { return std::string(caseName(e.kind())) + "(" + caseName(inner) + ")"; },
                    e.value);
}

}  // namespace

const char* caseName(EnvironmentError e) noexcept {
  switch (e) {
    case EnvironmentError::inPublishMode: return "inPublishMode";
  }
  return "?";
}

const char* caseName(AuthError e) noexcept {
  switch (e) {
    case AuthError::invalidAuthorization: return "invalidAuthorization";
    case AuthError::invalidToken: return "invalidToken";
    case AuthError::invalidScope: return "invalidScope";
    case AuthError::remoteIPLocked: return "remoteIPLocked";
    case AuthError::accessDenied: return "accessDenied";
  }
  return "?";
}

const char* caseName(RequestError e) noexcept {
  switch (e) {
    case RequestError::invalidURL: return "invalidURL";
    case RequestError::invalidRequest: return "invalidRequest";
  }
  return "?";
}

const char* caseName(NetworkError e) noexcept {
  switch (e) {
    case NetworkError::noNetwork: return "noNetwork";
    case NetworkError::emptyResponse: return "emptyResponse";
    case NetworkError::invalidResponse: return "invalidResponse";
    case NetworkError::timeout: return "timeout";
  }
  return "?";
}

const char* caseName(ResponseError e) noexcept {
  switch (e) {
    case ResponseError::invalidString: return "invalidString";
    case ResponseError::invalidJSON: return "invalidJSON";
    case ResponseError::invalidXML: return "invalidXML";
    case ResponseError::invalidURL: return "invalidURL";
    case ResponseError::httpRedirect: return "httpRedirect";
  }
  return "?";
}

const char* caseName(SSLError e) noexcept {
  switch (e) {
    case SSLError::commonError: return "commonError";
  }
  return "?";
}

const char* caseName(CommonError::Case c) noexcept {
  switch (c) {
    case CommonError::Case::authError: return "authError";
    case CommonError::Case::requestError: return "requestError";
    case CommonError::Case::networkError: return "networkError";
    case CommonError::Case::responseError: return "responseError";
  }
  return "?";
}

const char* caseName(ReportError::Case c) noexcept {
  switch (c) {
    case ReportError::Case::commonError: return "commonError";
    case ReportError::Case::serverError: return "serverError";
    case ReportError::Case::invalidReportType: return "invalidReportType";
    case ReportError::Case::invalidRecordValue: return "invalidRecordValue";
    case ReportError::Case::invalidTaskType: return "invalidTaskType";
  }
  return "?";
}

const char* caseName(FormError::Case c) noexcept {
  switch (c) {
    case FormError::Case::formClosed: return "formClosed";
    case FormError::Case::invalidOpenURL: return "invalidOpenURL";
    case FormError::Case::parsingError: return "parsingError";
    case FormError::Case::setValue: return "setValue";
    case FormError::Case::mediaError: return "mediaError";
    case FormError::Case::errorMessage: return "errorMessage";
    case FormError::Case::sorlaError: return "sorlaError";
    case FormError::Case::offlineError: return "offlineError";
    case FormError::Case::quvaAPIUsageLimitError: return "quvaAPIUsageLimitError";
    case FormError::Case::formCoderError: return "formCoderError";
    case FormError::Case::formDecoderError: return "formDecoderError";
    case FormError::Case::notOfflineCapable: return "notOfflineCapable";
    case FormError::Case::invalidData: return "invalidData";
  }
  return "?";
}

const char* caseName(SectionError::Case c) noexcept {
  switch (c) {
    case SectionError::Case::commonError: return "commonError";
    case SectionError::Case::notActiveUser: return "notActiveUser";
  }
  return "?";
}

const char* caseName(NotificationError::Case c) noexcept {
  switch (c) {
    case NotificationError::Case::serverError: return "serverError";
  }
  return "?";
}

const std::string* MintaraError::FormError::text() const noexcept {
  return std::visit(
      [](const auto& payload) -> const std::string* {
        if constexpr (requires { payload.text; }) {
          return &payload.text;
        } else {
          return nullptr;
        }
      },
      value);
}

std::string errorDescription(EnvironmentError e) { return std::string("MintaraError.EnvironmentError.") + caseName(e); }
std::string errorDescription(AuthError e) { return std::string("MintaraError.AuthError.") + caseName(e); }
std::string errorDescription(RequestError e) { return std::string("MintaraError.RequestError.") + caseName(e); }
std::string errorDescription(NetworkError e) { return std::string("MintaraError.NetworkError.") + caseName(e); }
std::string errorDescription(ResponseError e) { return std::string("MintaraError.ResponseError.") + caseName(e); }
std::string errorDescription(SSLError e) { return std::string("MintaraError.SSLError.") + caseName(e); }

std::string errorDescription(const CommonError& e) { return "MintaraError.CommonError." + commonPayload(e); }

std::string errorDescription(const ReportError& e) {
  std::string text = std::string("MintaraError.ReportError.") + caseName(e.kind());
  if (const auto* common = std::get_if<ReportError::CommonErrorCase>(&e.value)) {
    text += "(" + commonPayload(common->error) + ")";
  } else if (const auto* server = std::get_if<ReportError::ServerErrorCase>(&e.value)) {
    text += "(code: " + std::to_string(server->code) + ", message: " + quoted(server->message) + ")";
  }
  return text;
}

std::string errorDescription(const FormError& e) {
  std::string text = std::string("MintaraError.FormError.") + caseName(e.kind());
  if (const auto* media = std::get_if<FormError::MediaErrorCase>(&e.value)) {
    text += "(" + quoted(media->text) + ", errorMessage: " + quoted(media->errorMessage) + ")";
  } else if (const auto* quva = std::get_if<FormError::QuvaAPIUsageLimitErrorCase>(&e.value)) {
    const QuvaUsageLimitModel& limit = quva->usageLimit;
    text += "(percentageLimit: " + std::to_string(limit.percentageLimit) +
            ", apiCallsCount: " + std::to_string(limit.apiCallsCount) + ", userType: " + userTypeName(limit.userType) +
            ", pricingPageURL: " + quoted(limit.pricingPageURL) + ")";
  } else if (const std::string* payload = e.text()) {
    text += "(" + quoted(*payload) + ")";
  }
  return text;
}

std::string errorDescription(const SectionError& e) {
  std::string text = std::string("MintaraError.SectionError.") + caseName(e.kind());
  if (const auto* common = std::get_if<SectionError::CommonErrorCase>(&e.value)) {
    text += "(" + commonPayload(common->error) + ")";
  }
  return text;
}

std::string errorDescription(const NotificationError& e) {
  const auto& server = std::get<NotificationError::ServerErrorCase>(e.value);
  return std::string("MintaraError.NotificationError.") + caseName(e.kind()) + "(" + quoted(server.text) + ")";
}

}  // namespace omcore
