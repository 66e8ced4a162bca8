#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/platform/Diagnostics.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/JSON.h"

namespace omcore::demo {

/// Exit statuses of the demo: alike failures exit alike in every subcommand.
enum ExitStatus : int {
  exitSuccess = 0,
  exitRequestFailed = 1,  ///< the library answered an error (printed with its type and case)
  exitUsage = 2,          ///< the command line's shape cannot be used (arguments, option values, an
                          ///< option of another subcommand)
  exitSetupFailed = 3,    ///< the demo could not set itself up: the sample platform, a setting the
                          ///< library refuses that is no file, the library's start-up
  exitUnexpectedAnswer = 4,  ///< what was asked for is not there: a name that names nothing (a
                             ///< workspace, app, component, draft, approval, file, button, subform
                             ///< row, column, record, field, region, country), an empty file field,
                             ///< bytes that are no image or PDF, a refused audit entry
  exitFileUnusable = 5,   ///< a file or folder the command line names cannot be used: missing, a
                          ///< folder where a file is wanted, unreadable, not what it should hold,
                          ///< or not writable (--out, --ca, --data-dir)
  exitPartlyDone = 6,     ///< done in part: the platform saved some of the records an update of
                          ///< several records named and refused the others, without saying which
};

/// Where the demo writes: readable text, or (with --json) one JSON document per value, on the
/// output stream, which holds only the answer; where the answer came from, failures and the
/// library's notes on the error stream, as text or (with --json) one JSON object per line.
/// Thread-safe for the notes, which come from the library's threads.
class DemoOutput {
 public:
  /// `verbose`: the library's warnings are printed as they come, and in JSON mode the lines about
  /// the run (`about`) too; otherwise warnings are kept and printed only when a command fails in
  /// text mode (`finish`), so a run that works shows only its answer, and in JSON mode the error
  /// stream of a failure holds the one error object alone.
  DemoOutput(std::ostream& out, std::ostream& err, bool json, bool verbose = false)
      : out_(out), err_(err), json_(json), verbose_(verbose) {}

  bool isJSON() const { return json_; }

  /// A line of text (nothing in JSON mode, where only values are printed).
  void line(const std::string& text);
  /// A heading: the line and an underline.
  void heading(const std::string& text);
  /// A value as JSON (pretty-printed, in JSON mode only).
  void value(const JSON& json);
  /// A progress line (nothing in JSON mode): with `inPlace` the line is written over the one before
  /// (a carriage return, no line feed; `endProgress` ends it), otherwise as a line of its own. Safe
  /// from any thread.
  void progress(const std::string& text, bool inPlace);
  /// Ends a progress line written in place.
  void endProgress();
  /// Text that is printed in either mode (the usage).
  void usage(const std::string& text);
  /// A line about the run rather than its answer (the platform, the data folder), on the error
  /// stream; in JSON mode only when `verbose`, as {"about": text} on a line of its own.
  void about(const std::string& text);

  /// A failure the library answered: "omcore-demo: <step> failed: <type>: <case>", e.g.
  /// "omcore-demo: workspaces failed: omcore::MintaraError::CommonError:
  /// MintaraError.CommonError.authError(invalidToken)", and under it, when the demo knows,
  /// "  what you can do: <advice>" (see `whatYouCanDo`). Where the platform said that what was
  /// asked for is not there (`notOnThePlatform`) and `status` is the default, it is
  /// "omcore-demo: <step>: not there: <what the platform said>" and `exitUnexpectedAnswer`.
  /// In JSON mode the one error object (see `fail`). Answers the status.
  int error(const std::string& step, const Error& error, int status = exitRequestFailed);
  /// `error`, with `advice` as what the user can do instead of what `whatYouCanDo` says (a
  /// failure the demo knows more about than the error: a host that is not the platform's).
  int error(const std::string& step, const Error& error, const std::string& advice);
  /// What the user can do about a failure for want of a network from now on, in place of checking
  /// the platform (the demo was told that there is none).
  void adviseOnNoNetwork(std::string advice);
  /// What the user can do about a connection the server closed without a reply, in place of
  /// checking that the platform runs (the server was named with plain http, and may speak HTTPS).
  void adviseOnEmptyReply(std::string advice);
  /// A failure the demo finds itself: "omcore-demo: <text>". In JSON mode every failure is one
  /// object of one shape, {"error": {"message", "status", "step", "type", "description",
  /// "whatYouCanDo", "help", "fieldErrors", "openURL"}}: "message" the line as printed without
  /// "omcore-demo: ", the step, the library error's type and case and the advice for a library
  /// error (else null), "help" where the usage is for a usage error (else null), "fieldErrors" the
  /// field errors and "openURL" the open-URL tasks of a refused submit (else null). Answers
  /// `status`.
  int fail(int status, const std::string& text);
  /// A submit the platform refused (`exitUnexpectedAnswer`), a failure as any other:
  /// "omcore-demo: <text>" and under it a line per field error ("  <path>: <message>") and per
  /// open-URL task ("  open <task>"), or in JSON mode the one error object with `fieldErrors`
  /// ([{"path", "message"}]) and `openURL` ([{"url", "window"}]) in it. Nothing goes to the output
  /// stream.
  int refused(const std::string& text, const JSON& fieldErrors, const JSON& openURL);
  /// A command line that cannot be used: its reason and where the usage is, not the usage itself.
  int usageError(const std::string& reason);

  /// A note of the library (its diagnostics sink): a warning is printed as
  /// "omcore-demo: the library notes (<origin>): <message>"; a trace is dropped. While notes are
  /// held they are kept instead; without `verbose` they are kept until `finish`.
  void note(const Diagnostic& diagnostic);
  /// The command ended with `status`: the notes kept back are printed when it failed in text mode,
  /// else dropped.
  void finish(int status);
  /// Holds the notes from now on (while a step runs whose failure says it all).
  void holdNotes();
  /// Ends holding: the held notes are printed when `print`, else dropped.
  void releaseNotes(bool print);

 private:
  void writeNote(const Diagnostic& diagnostic);  // with mutex_ held
  void writeError(int status, const std::string& message, const Error* error, const std::optional<std::string>& step,
                  const std::optional<std::string>& advice, bool usage, const JSON* fieldErrors = nullptr,
                  const JSON* openURL = nullptr);
  int writeLibraryError(const std::string& step, const Error& error, int status, const std::optional<std::string>& advice);

  std::ostream& out_;
  std::ostream& err_;
  bool json_;
  bool verbose_;
  std::mutex mutex_;  // the error stream, the held and kept notes
  bool holding_ = false;
  std::vector<Diagnostic> held_;
  std::vector<Diagnostic> keptUntilFinish_;  // without verbose: printed only if the command fails
  std::optional<std::string> noNetworkAdvice_;  // set before any request, read on the main thread
  std::optional<std::string> emptyReplyAdvice_;  // likewise
};

/// "1 row", "3 rows": a count with the noun that agrees with it.
std::string countedWords(std::size_t count, const std::string& one, const std::string& many);

/// A name of words run together ("decisionBox", "success_message") as lower-case words
/// ("decision box", "success message"), for names the demo has no better words for.
std::string plainWords(std::string_view name);

/// What the user of the demo can do about `error`, for the failures a first run meets: a token the
/// platform refuses, a server that cannot be reached, a certificate that is not trusted, a setting
/// that cannot work (the CA file, the data folder) and a database that cannot be opened. Nothing for
/// the others, whose own text says it all.
std::optional<std::string> whatYouCanDo(const Error& error);

/// What the platform said, where `error` says that what a request named is not there: an HTTP
/// 404; a report request's server error or a connection request's refusal with the platform's
/// code for a name that names nothing (2892), an app it does not have (2893), a demo user the app
/// does not have in the selected environment (2946) or an environment it does not offer (2947);
/// the server's own text where the library keeps only that text (a form's, an app list's or a
/// section list's error message) and it says so ("No such ...", "There is no ...", "... not
/// found"). Nothing for every other failure.
std::optional<std::string> notOnThePlatform(const Error& error);

/// Whether the platform's error code says that what a request named is not there: a name in its
/// path that names nothing (2892), an app (2893), a demo user of the selected environment (2946) or
/// an environment (2947) the app does not have.
bool codeSaysNotThere(std::int64_t code);

/// The exit status of a setting the library refused: a file or folder that cannot be used
/// (`exitFileUnusable`), any other setting `exitSetupFailed`. Decided on the error's type and
/// case alone.
int settingFailureStatus(const Error& error);

}  // namespace omcore::demo
