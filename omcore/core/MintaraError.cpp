/*
 * Builds the error values that carry payloads and turns each error kind into text for logs. A
 * factory fills the variant alternative of its case and moves the payload in, so a value is
 * complete once returned. The errorDescription overloads read the same variant back and write the
 * type's scope, the case name and, where the case has one, the payload in parentheses. A
 * CommonError inside a report or section error is written by the same helper as a bare one, so its
 * part reads alike in all three.
 */
#include "omcore/core/MintaraError.h"

#include <utility>

namespace omcore {

namespace {

// Adds the outer quotes only; quotes or line breaks inside the text are not escaped, which keeps
// payloads unchanged in the log.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Gives the outer case and then the inner one without any scope, such as "networkError(timeout)",
// so that callers can put their own prefix in front or nest it in parentheses.
std::string commonPayload(const CommonError& e) {
  return std::visit([&](auto inner) { return std::string(caseName(e.kind())) + "(" + caseName(inner) + ")"; },
                    e.value);
}

}  // namespace

// The first braces initialise the TaggedUnion base and the second item the variant. The four
// alternatives are separate enum class types that do not convert into each other, so the
// argument's type alone selects the alternative.
MintaraError::CommonError MintaraError::CommonError::authError(AuthError error) { return CommonError{{}, error}; }
MintaraError::CommonError MintaraError::CommonError::requestError(RequestError error) { return CommonError{{}, error}; }
MintaraError::CommonError MintaraError::CommonError::networkError(NetworkError error) { return CommonError{{}, error}; }
MintaraError::CommonError MintaraError::CommonError::responseError(ResponseError error) {
  return CommonError{{}, error};
}

// The error is wrapped in its case struct because the variant holds one struct per case, including
// the cases without a payload.
MintaraError::ReportError MintaraError::ReportError::commonError(CommonError error) {
  return ReportError{{}, CommonErrorCase{std::move(error)}};
}
MintaraError::ReportError MintaraError::ReportError::serverError(std::int64_t code, std::string message) {
  return ReportError{{}, ServerErrorCase{code, std::move(message)}};
}
MintaraError::ReportError MintaraError::ReportError::invalidReportType() {
  return ReportError{{}, InvalidReportTypeCase{}};
}
MintaraError::ReportError MintaraError::ReportError::invalidRecordValue() {
  return ReportError{{}, InvalidRecordValueCase{}};
}
MintaraError::ReportError MintaraError::ReportError::invalidTaskType() {
  return ReportError{{}, InvalidTaskTypeCase{}};
}

// The text cases have the same shape but are different types, as the case is a template argument.
// Naming the alias is therefore what selects the alternative; a wrong alias would still compile
// and give an error of another case.
MintaraError::FormError MintaraError::FormError::formClosed(std::string text) {
  return FormError{{}, FormClosedCase{std::move(text)}};
}
MintaraError::FormError MintaraError::FormError::invalidOpenURL(std::string text) {
  return FormError{{}, InvalidOpenURLCase{std::move(text)}};
}
MintaraError::FormError MintaraError::FormError::parsingError(std::string text) {
  return FormError{{}, ParsingErrorCase{std::move(text)}};
}
MintaraError::FormError MintaraError::FormError::setValue(std::string text) {
  return FormError{{}, SetValueCase{std::move(text)}};
}
MintaraError::FormError MintaraError::FormError::mediaError(std::string text, std::string errorMessage) {
  return FormError{{}, MediaErrorCase{std::move(text), std::move(errorMessage)}};
}
MintaraError::FormError MintaraError::FormError::errorMessage(std::string text) {
  return FormError{{}, ErrorMessageCase{std::move(text)}};
}
MintaraError::FormError MintaraError::FormError::sorlaError(std::string text) {
  return FormError{{}, SorlaErrorCase{std::move(text)}};
}
MintaraError::FormError MintaraError::FormError::offlineError(std::string text) {
  return FormError{{}, OfflineErrorCase{std::move(text)}};
}
MintaraError::FormError MintaraError::FormError::quvaAPIUsageLimitError(QuvaUsageLimitModel usageLimit) {
  return FormError{{}, QuvaAPIUsageLimitErrorCase{std::move(usageLimit)}};
}
MintaraError::FormError MintaraError::FormError::formCoderError() { return FormError{{}, FormCoderErrorCase{}}; }
MintaraError::FormError MintaraError::FormError::formDecoderError() { return FormError{{}, FormDecoderErrorCase{}}; }
MintaraError::FormError MintaraError::FormError::notOfflineCapable() { return FormError{{}, NotOfflineCapableCase{}}; }
MintaraError::FormError MintaraError::FormError::invalidData() { return FormError{{}, InvalidDataCase{}}; }

MintaraError::SectionError MintaraError::SectionError::commonError(CommonError error) {
  return SectionError{{}, CommonErrorCase{std::move(error)}};
}
MintaraError::SectionError MintaraError::SectionError::notActiveUser() { return SectionError{{}, NotActiveUserCase{}}; }

MintaraError::NotificationError MintaraError::NotificationError::serverError(std::string text) {
  return NotificationError{{}, ServerErrorCase{std::move(text)}};
}

// The result points into this object, so it is valid only while the error lives and keeps its
// value. A case counts as having text when its struct has a member called text: a new case struct
// with such a member is picked up without a change here, while the usage limit case gives nullptr.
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

// A nested error gives "MintaraError.ReportError.commonError(networkError(timeout))", and a server
// error with code 7 and message "busy" ends in serverError(code: 7, message: "busy"). The three
// invalid... cases stop after the case name.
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
  // Tested before text(), which also returns the first text of a media error: the general branch
  // would print that one and drop errorMessage.
  if (const auto* media = std::get_if<FormError::MediaErrorCase>(&e.value)) {
    text += "(" + quoted(media->text) + ", errorMessage: " + quoted(media->errorMessage) + ")";
  } else if (const auto* quva = std::get_if<FormError::QuvaAPIUsageLimitErrorCase>(&e.value)) {
    const QuvaUsageLimitModel& limit = quva->usageLimit;
    text += "(percentageLimit: " + std::to_string(limit.percentageLimit) +
            ", apiCallsCount: " + std::to_string(limit.apiCallsCount) + ", userType: " + caseName(limit.userType) +
            ", pricingPageURL: " + quoted(limit.pricingPageURL) + ")";
  } else if (const std::string* payload = e.text()) {
    // Reached by the cases with a single text, for example formClosed("late"). For the four cases
    // without a payload text() is nullptr, and the description ends with the case name.
    text += "(" + quoted(*payload) + ")";
  }
  return text;
}

std::string errorDescription(const SectionError& e) {
  std::string text = std::string("MintaraError.SectionError.") + caseName(e.kind());
  // notActiveUser has nothing to add, so only the common error gets parentheses.
  if (const auto* common = std::get_if<SectionError::CommonErrorCase>(&e.value)) {
    text += "(" + commonPayload(common->error) + ")";
  }
  return text;
}

std::string errorDescription(const NotificationError& e) {
  // The variant has one alternative, so std::get needs no test first. If a second case is added,
  // this line would throw std::bad_variant_access for it and must branch like the overloads above.
  const auto& server = std::get<NotificationError::ServerErrorCase>(e.value);
  return std::string("MintaraError.NotificationError.") + caseName(e.kind()) + "(" + quoted(server.text) + ")";
}

}  // namespace omcore
