#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "omcore/platform/Error.h"
#include "omcore/platform/JSON.h"

namespace omcore::demo {

/// Where the demo writes: readable text, or (with --json) one JSON document per value, on the
/// output stream; errors always as text on the error stream.
class DemoOutput {
 public:
  DemoOutput(std::ostream& out, std::ostream& err, bool json) : out_(out), err_(err), json_(json) {}

  bool isJSON() const { return json_; }

  /// A line of text (nothing in JSON mode, where only values are printed).
  void line(const std::string& text);
  /// A heading: the line and an underline.
  void heading(const std::string& text);
  /// A value as JSON (pretty-printed, in JSON mode only).
  void value(const JSON& json);

  /// "omcore-demo: <what> failed: <type>: <case>", e.g.
  /// "omcore-demo: workspaces failed: omcore::MintaraError::CommonError:
  /// MintaraError.CommonError.authError(invalidToken)", and under it, when the demo knows,
  /// "  what you can do: <advice>" (see `whatYouCanDo`).
  void error(const std::string& what, const Error& error);
  /// "omcore-demo: <text>".
  void problem(const std::string& text);

 private:
  std::ostream& out_;
  std::ostream& err_;
  bool json_;
};

/// What the user of the demo can do about `error`, for the failures a first run meets: a token the
/// platform refuses, a server that cannot be reached, a certificate that is not trusted, a setting
/// that cannot work (the CA file, the data folder) and a database that cannot be opened. Nothing for
/// the others, whose own text says it all.
std::optional<std::string> whatYouCanDo(const Error& error);

}  // namespace omcore::demo
