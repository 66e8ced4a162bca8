#include "omcore/core/MintaraError.h"

namespace omcore {

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string commonPayload(const CommonError& e) {
  return std::visit([&](auto inner) { return std::string(caseName(e.kind())) + "(" + caseName(inner) + ")"; },
                    e.value);
}

}  // namespace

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
            ", apiCallsCount: " + std::to_string(limit.apiCallsCount) + ", userType: " + caseName(limit.userType) +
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
