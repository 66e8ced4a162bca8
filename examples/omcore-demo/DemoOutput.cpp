#include "examples/omcore-demo/DemoOutput.h"

#include <nlohmann/json.hpp>

#include <variant>

#include "omcore/core/MintaraError.h"
#include "omcore/platform/SettingError.h"
#include "omcore/platform/URLError.h"
#include "omcore/storage/SQLiteError.h"

namespace omcore::demo {

void DemoOutput::line(const std::string& text) {
  if (!json_) out_ << text << '\n';
}

void DemoOutput::heading(const std::string& text) {
  if (json_) return;
  out_ << '\n' << text << '\n' << std::string(text.size(), '-') << '\n';
}

void DemoOutput::value(const JSON& json) {
  // Replace broken UTF-8 rather than throw: server texts are printed as they came.
  if (json_) out_ << json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

void DemoOutput::error(const std::string& what, const Error& error) {
  err_ << "omcore-demo: " << what << " failed: " << error.typeName() << ": " << error.description() << '\n';
  if (auto advice = whatYouCanDo(error)) err_ << "  what you can do: " << *advice << '\n';
}

std::optional<std::string> whatYouCanDo(const Error& error) {
  if (const auto* common = error.getIf<CommonError>()) {
    if (const auto* auth = std::get_if<AuthError>(&common->value)) {
      if (*auth == AuthError::invalidToken || *auth == AuthError::invalidAuthorization) {
        return "check the access token given with --token (the sample platform takes demo-token)";
      }
    }
    if (*common == CommonError::networkError(NetworkError::noNetwork) ||
        *common == CommonError::networkError(NetworkError::timeout)) {
      return "check that the platform runs and that --server names it";
    }
  }
  if (const auto* url = error.getIf<URLError>()) {
    switch (url->code) {
      case URLError::cannotFindHost:
      case URLError::cannotConnectToHost:
      case URLError::dnsLookupFailed:
      case URLError::timedOut:
      case URLError::notConnectedToInternet:
      case URLError::networkConnectionLost:
        return "check that the platform runs and that --server names it (scheme, host and port)";
      case URLError::secureConnectionFailed:
      case URLError::serverCertificateUntrusted:
      case URLError::serverCertificateHasUnknownRoot:
      case URLError::serverCertificateHasBadDate:
      case URLError::serverCertificateNotYetValid:
        return "the server's certificate is not trusted: give its CA certificate (PEM) with --ca FILE";
      default:
        break;
    }
  }
  if (const auto* setting = error.getIf<SettingError>()) {
    switch (setting->kind) {
      case SettingError::Case::fileNotFound:
      case SettingError::Case::notAFile:
      case SettingError::Case::noCertificate:
        return "--ca wants a PEM file holding the server's CA certificate";
      case SettingError::Case::folderNotCreatable:
      case SettingError::Case::folderNotWritable:
        return "name a folder you can write with --data-dir DIR";
    }
  }
  if (error.is<SQLiteError>()) {
    return "the library's database in the data folder cannot be used: name another folder with --data-dir DIR";
  }
  return std::nullopt;
}

void DemoOutput::problem(const std::string& text) { err_ << "omcore-demo: " << text << '\n'; }

}  // namespace omcore::demo
