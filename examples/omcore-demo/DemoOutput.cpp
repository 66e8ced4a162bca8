/*
 * Turns a command's answer, progress, failures and library warnings into readable text or JSON,
 * and settles the exit status that goes with a failure. The failure methods end in `writeError`,
 * which alone lays out text and JSON; library errors first pass through `writeLibraryError`, where
 * `notOnThePlatform` may turn a failed request into `exitUnexpectedAnswer`. `whatYouCanDo`
 * supplies the advice, which `error` may replace with one set beforehand. Warnings enter at `note`
 * and are printed, held or kept until `releaseNotes` and `finish` decide on them. One mutex guards
 * the note lists and the writes to the error stream.
 */
#include "examples/omcore-demo/DemoOutput.h"

#include <nlohmann/json.hpp>

#include <variant>

#include "omcore/app/AppListError.h"
#include "omcore/app/SectionListError.h"
#include "omcore/collaboration/AuthorizeConnection.h"
#include "omcore/core/HTTPStatusError.h"
#include "omcore/core/MintaraError.h"
#include "omcore/platform/SettingError.h"
#include "omcore/platform/URLError.h"
#include "omcore/storage/SQLiteError.h"

namespace omcore::demo {

// The counterpart of `value`: a caller may call both without testing the mode, and just one of
// them prints.
void DemoOutput::line(const std::string& text) {
  if (!json_) out_ << text << '\n';
}

void DemoOutput::heading(const std::string& text) {
  if (json_) return;
  // The underline has one dash per byte of the text, so "Apps" gets "----".
  out_ << '\n' << text << '\n' << std::string(text.size(), '-') << '\n';
}

void DemoOutput::value(const JSON& json) {
  // Replace broken UTF-8 rather than throw: server texts are printed as they came.
  if (json_) out_ << json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

void DemoOutput::usage(const std::string& text) { out_ << text; }

void DemoOutput::about(const std::string& text) {
  // With --json the error stream is for the one error object a script reads, unless --verbose
  // asks for more: then each line is a JSON object of its own.
  if (json_ && !verbose_) return;
  // Notes can arrive on the library's threads and share this stream, so the lock keeps a whole
  // line together.
  std::lock_guard lock(mutex_);
  if (json_) {
    // An indent of -1 gives compact output, and a line break inside the text is escaped, so each
    // object stays on one line.
    err_ << JSON{{"about", text}}.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  } else {
    err_ << text << '\n';
  }
  err_.flush();
}

void DemoOutput::progress(const std::string& text, bool inPlace) {
  if (json_) return;
  std::lock_guard lock(mutex_);
  if (inPlace) {
    // Without a line feed the text could stay in the buffer, hence the flush. Nothing of the
    // earlier text is erased, so a caller whose texts get shorter has to pad them.
    out_ << '\r' << text << std::flush;
  } else {
    out_ << text << '\n' << std::flush;
  }
}

void DemoOutput::endProgress() {
  if (json_) return;
  std::lock_guard lock(mutex_);
  out_ << '\n' << std::flush;
}

// Takes `mutex_` itself, and a std::mutex cannot be locked twice by one thread, so no caller may
// hold it. The pointers are only read during the call; null means that the failure has no such
// part.
void DemoOutput::writeError(int status, const std::string& message, const Error* error,
                            const std::optional<std::string>& step, const std::optional<std::string>& advice,
                            bool usage, const JSON* fieldErrors, const JSON* openURL) {
  // The parentheses matter: with braces nlohmann would build an array holding the text instead of
  // a string.
  const auto orNull = [](const std::optional<std::string>& text) { return text ? JSON(*text) : JSON(nullptr); };
  std::lock_guard lock(mutex_);
  if (json_) {
    // One shape for every failure, so that a reader finds each member in each of them.
    const JSON object{{"message", message},
                      {"status", status},
                      {"step", orNull(step)},
                      {"type", error ? JSON(error->typeName()) : JSON(nullptr)},
                      {"description", error ? JSON(error->description()) : JSON(nullptr)},
                      {"whatYouCanDo", orNull(advice)},
                      {"help", usage ? JSON("omcore-demo --help") : JSON(nullptr)},
                      {"fieldErrors", fieldErrors ? *fieldErrors : JSON(nullptr)},
                      {"openURL", openURL ? *openURL : JSON(nullptr)}};
    err_ << JSON{{"error", object}}.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  } else {
    err_ << "omcore-demo: " << message << '\n';
    // A refusal's details belong to the failure, under its line.
    if (fieldErrors) {
      // A null or empty list runs no round. Each entry has to be a JSON object, since `value`
      // throws on other types; a missing member is printed as an empty string.
      for (const JSON& field : *fieldErrors) {
        err_ << "  " << field.value("path", std::string()) << ": " << field.value("message", std::string()) << '\n';
      }
    }
    if (openURL) {
      for (const JSON& task : *openURL) {
        err_ << "  open " << task.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
      }
    }
    if (advice) err_ << "  what you can do: " << *advice << '\n';
    if (usage) err_ << "see omcore-demo --help\n";
  }
  err_.flush();
}

void DemoOutput::adviseOnNoNetwork(std::string advice) { noNetworkAdvice_ = std::move(advice); }

void DemoOutput::adviseOnEmptyReply(std::string advice) { emptyReplyAdvice_ = std::move(advice); }

// General advice is worked out first, then replaced where the demo was told something more exact.
// With neither advice set, what `whatYouCanDo` says stands.
int DemoOutput::error(const std::string& step, const Error& error, int status) {
  std::optional<std::string> advice = whatYouCanDo(error);
  if (noNetworkAdvice_) {
    // Only the exact no-network case matches; a timeout keeps the advice to check the platform.
    if (const auto* common = error.getIf<CommonError>();
        common != nullptr && *common == CommonError::networkError(NetworkError::noNetwork)) {
      advice = noNetworkAdvice_;
    }
  }
  if (emptyReplyAdvice_) {
    // Other connection failures, such as a refused connection, keep the general advice, because
    // only a lost connection fits a server that hung up without replying.
    if (const auto* url = error.getIf<URLError>(); url != nullptr && url->code == URLError::networkConnectionLost) {
      advice = emptyReplyAdvice_;
    }
  }
  return writeLibraryError(step, error, status, advice);
}

// Passes `exitRequestFailed`, so a name the platform does not have still ends in
// `exitUnexpectedAnswer` here, with the caller's advice under it.
int DemoOutput::error(const std::string& step, const Error& error, const std::string& advice) {
  return writeLibraryError(step, error, exitRequestFailed, advice);
}

int DemoOutput::writeLibraryError(const std::string& step, const Error& error, int status,
                                  const std::optional<std::string>& advice) {
  // Any other status was chosen by the caller and is kept: an error passed with `exitSetupFailed`
  // is reported as "failed" and answers 3, even for an HTTP 404.
  if (status == exitRequestFailed) {
    // Tests whether there is a text, not whether it is empty. For step "form" and the form error
    // "No such form", the line reads "form: not there: No such form" and the status becomes 4.
    if (const auto missing = notOnThePlatform(error)) {
      writeError(exitUnexpectedAnswer, step + ": not there: " + *missing, &error, step, advice, false);
      return exitUnexpectedAnswer;
    }
  }
  writeError(status, step + " failed: " + error.typeName() + ": " + error.description(), &error, step, advice, false);
  return status;
}

int DemoOutput::fail(int status, const std::string& text) {
  writeError(status, text, nullptr, std::nullopt, std::nullopt, false);
  return status;
}

int DemoOutput::refused(const std::string& text, const JSON& fieldErrors, const JSON& openURL) {
  // Both pointers are set even for empty lists, so in JSON mode the members show the lists as
  // given rather than null.
  writeError(exitUnexpectedAnswer, text, nullptr, std::nullopt, std::nullopt, false, &fieldErrors, &openURL);
  return exitUnexpectedAnswer;
}

int DemoOutput::usageError(const std::string& reason) {
  writeError(exitUsage, reason, nullptr, std::nullopt, std::nullopt, true);
  return exitUsage;
}

void DemoOutput::note(const Diagnostic& diagnostic) {
  if (diagnostic.level != Diagnostic::Level::warning) return;
  std::lock_guard lock(mutex_);
  // Holding is tested before `verbose_`, so even a verbose run prints nothing until
  // `releaseNotes`.
  if (holding_) {
    held_.push_back(diagnostic);
  } else if (!verbose_) {
    keptUntilFinish_.push_back(diagnostic);
  } else {
    writeNote(diagnostic);
  }
}

// Looks only at the kept notes, not at `held_`; `releaseNotes` therefore has to come first if held
// notes are to appear.
void DemoOutput::finish(int status) {
  std::lock_guard lock(mutex_);
  // With --json a failure leaves the one error object alone on the error stream (--verbose prints
  // the notes as they come).
  if (status != exitSuccess && !json_) {
    for (const auto& diagnostic : keptUntilFinish_) writeNote(diagnostic);
  }
  // Cleared on success too, so that a later `finish` cannot print notes of an earlier command.
  keptUntilFinish_.clear();
}

// Does not lock: `note`, `finish` and `releaseNotes` call it with `mutex_` already held, and
// locking again would be a deadlock.
void DemoOutput::writeNote(const Diagnostic& diagnostic) {
  if (json_) {
    err_ << JSON{{"note", JSON{{"origin", diagnostic.origin}, {"message", diagnostic.message}}}}.dump(
                -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
         << '\n';
  } else {
    err_ << "omcore-demo: the library notes (" << diagnostic.origin << "): " << diagnostic.message << '\n';
  }
  err_.flush();
}

void DemoOutput::holdNotes() {
  std::lock_guard lock(mutex_);
  // A flag, not a counter: a second hold changes nothing, and the first release ends both.
  holding_ = true;
}

void DemoOutput::releaseNotes(bool print) {
  std::lock_guard lock(mutex_);
  holding_ = false;
  if (print) {
    for (auto& diagnostic : held_) {
      if (verbose_) {
        writeNote(diagnostic);
      } else {
        // Without `verbose_` releasing is not yet printing: the note joins the kept ones and
        // appears only if `finish` gets a failure in text mode. Nothing was added there while
        // holding, so the order of arrival is kept.
        keptUntilFinish_.push_back(std::move(diagnostic));
      }
    }
  }
  held_.clear();
}

namespace {

/// The platform's codes for a request that names something it does not have: in its path, a name
/// of no workspace, form, report, page or file, and an app; in its headers, an environment the app
/// does not offer and a demo user it does not have there.
constexpr std::int64_t kPlatformUnknownName = 2892;
constexpr std::int64_t kPlatformUnknownApplication = 2893;
constexpr std::int64_t kPlatformUnknownDemoUser = 2946;
constexpr std::int64_t kPlatformUnknownEnvironment = 2947;

/// Whether the platform's own text says that what was named is not there.
bool saysNotThere(const std::string& text) {
  constexpr std::string_view notFound = " not found";
  // `rfind` with position 0 tests only the start of the text. The ending needs at least one
  // character before it, which also keeps the subtraction from wrapping: "Form not found" has 14
  // characters, the ending 10, so the comparison starts at 4. Case counts, and a full stop at the
  // end prevents a match.
  return text.rfind("No such ", 0) == 0 || text.rfind("There is no ", 0) == 0 ||
         (text.size() > notFound.size() && text.compare(text.size() - notFound.size(), notFound.size(), notFound) == 0);
}

}  // namespace

bool codeSaysNotThere(std::int64_t code) {
  return code == kPlatformUnknownName || code == kPlatformUnknownApplication || code == kPlatformUnknownDemoUser ||
         code == kPlatformUnknownEnvironment;
}

// Tries one error type after another and trusts a code over wording where the error carries one.
// An empty result makes `writeLibraryError` report an ordinary failure.
std::optional<std::string> notOnThePlatform(const Error& error) {
  if (const auto* status = error.getIf<HTTPStatusError>()) {
    // Only 404 counts; any other HTTP status, 410 included, remains a failed request.
    if (status->statusCode == 404) return std::string("nothing is at that address (HTTP 404)");
    return std::nullopt;
  }
  if (const auto* report = error.getIf<ReportError>()) {
    if (const auto* server = std::get_if<ReportError::ServerErrorCase>(&report->value)) {
      if (codeSaysNotThere(server->code)) return server->message;
    }
    return std::nullopt;
  }
  if (const auto* connections = error.getIf<AuthorizeConnectionError>()) {
    if (const auto* refused = std::get_if<AuthorizeConnectionError::ErrorMessage>(&connections->value)) {
      if (codeSaysNotThere(refused->code)) return refused->message;
    }
    return std::nullopt;
  }
  // The form, app-list and section-list readers keep the platform's text alone, not its code.
  if (const auto* form = error.getIf<FormError>()) {
    if (const auto* message = std::get_if<FormError::ErrorMessageCase>(&form->value)) {
      if (saysNotThere(message->text)) return message->text;
    }
    return std::nullopt;
  }
  if (const auto* sections = error.getIf<SectionListError>()) {
    if (saysNotThere(sections->message())) return sections->message();
  }
  if (const auto* apps = error.getIf<AppListError>()) {
    if (saysNotThere(apps->message())) return apps->message();
  }
  return std::nullopt;
}

std::string countedWords(std::size_t count, const std::string& one, const std::string& many) {
  // Only exactly 1 takes the singular, so zero gives "0 rows".
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Spaces are added only after a word has begun and never twice: "_Row-Count" drops the leading
// underscore, turns the hyphen into a space, adds none before the C, and gives "row count". Only
// ASCII capitals are changed; other bytes are copied, which leaves UTF-8 intact.
std::string plainWords(std::string_view name) {
  std::string words;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '_' || c == '-') {
      if (!words.empty() && words.back() != ' ') words += ' ';
    } else if (c >= 'A' && c <= 'Z') {
      // A capital starts a word, unless it continues a run of capitals ("openURL": "open url").
      const bool afterCapital = i > 0 && name[i - 1] >= 'A' && name[i - 1] <= 'Z';
      // The capital before is looked up in `name`, since `words` is already in lower case. A digit
      // does not continue a run: "page2Title" becomes "page2 title".
      if (!words.empty() && words.back() != ' ' && !afterCapital) words += ' ';
      words += static_cast<char>(c - 'A' + 'a');
    } else {
      words += c;
    }
  }
  return words;
}

// An error that is no `SettingError` also answers `exitSetupFailed`, as do the setting cases about
// the server address and the key.
int settingFailureStatus(const Error& error) {
  if (const auto* setting = error.getIf<SettingError>()) {
    switch (setting->kind) {
      case SettingError::Case::fileNotFound:
      case SettingError::Case::notAFile:
      case SettingError::Case::noCertificate:
      case SettingError::Case::folderNotCreatable:
      case SettingError::Case::folderNotWritable:
        return exitFileUnusable;
      default:
        break;
    }
  }
  return exitSetupFailed;
}

std::optional<std::string> whatYouCanDo(const Error& error) {
  if (const auto* common = error.getIf<CommonError>()) {
    if (const auto* auth = std::get_if<AuthError>(&common->value)) {
      // Other authorization errors match none of the later tests either and end without advice.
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
    // There is no default here, so a compiler that checks switches over enums can point out a case
    // added later without advice.
    switch (setting->kind) {
      case SettingError::Case::fileNotFound:
      case SettingError::Case::notAFile:
      case SettingError::Case::noCertificate:
        return "--ca wants a PEM file holding the server's CA certificate";
      case SettingError::Case::folderNotCreatable:
      case SettingError::Case::folderNotWritable:
        return "name a folder you can write with --data-dir DIR";
      case SettingError::Case::unusableServerAddress:
        return "give --server as the platform's scheme, host and port alone, such as https://platform.example:8443";
      case SettingError::Case::unusableKey:
        break;  // its description already says what to change
    }
  }
  // Decided on the type alone: every SQLite error gets this advice, whatever its code.
  if (error.is<SQLiteError>()) {
    return "the library's database in the data folder cannot be used: name another folder with --data-dir DIR";
  }
  return std::nullopt;
}

}  // namespace omcore::demo
