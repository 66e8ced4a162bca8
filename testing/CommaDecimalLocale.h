#pragma once

#include <string>

namespace omcore::testing {

/// For its scope, the calling thread formats and reads numbers as a host with a German locale
/// does: "," is the decimal separator and "." groups thousands (LC_NUMERIC only; `printf`,
/// `strtod` and the C++ streams' C functions follow it). An installed locale with a comma is taken
/// when there is one; otherwise one is compiled once per process with the system's `localedef`
/// into a temporary folder (a few lines defining LC_NUMERIC alone).
///
/// Where neither works `active()` is false and `reason()` says why; tests then skip with that
/// reason rather than pass unchecked.
class ScopedCommaDecimalLocale {
 public:
  ScopedCommaDecimalLocale();
  ~ScopedCommaDecimalLocale();
  ScopedCommaDecimalLocale(const ScopedCommaDecimalLocale&) = delete;
  ScopedCommaDecimalLocale& operator=(const ScopedCommaDecimalLocale&) = delete;

  bool active() const { return previous_ != nullptr; }
  const std::string& reason() const { return reason_; }

 private:
  void* previous_ = nullptr;  // the thread's locale before (a locale_t)
  std::string reason_;
};

}  // namespace omcore::testing
