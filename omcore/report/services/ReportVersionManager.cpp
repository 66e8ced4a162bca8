/*
 * Orders version texts by walking both at once and comparing runs of digits as numbers, and
 * answers each feature gate by ordering the library's fixed version against the gate's minimum.
 * The gates go through passes(), directly or by negation, so changing version() can shift several
 * of them together.
 */
#include "omcore/report/services/ReportVersionManager.h"

namespace omcore {

namespace {

bool isVersionDigit(char c) { return c >= '0' && c <= '9'; }

// The run of digits at `at`, without its leading zeros; `at` moves past the run.
std::string_view versionDigitRun(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && isVersionDigit(text[at])) ++at;
  // The last digit stays even when it is a zero, so "0" and "000" both give "0" and compare equal.
  std::string_view run = text.substr(start, at - start);
  while (run.size() > 1 && run.front() == '0') run.remove_prefix(1);
  return run;
}

}  // namespace

std::strong_ordering compareNumerically(std::string_view a, std::string_view b) noexcept {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (isVersionDigit(a[i]) && isVersionDigit(b[j])) {
      const auto left = versionDigitRun(a, i);
      const auto right = versionDigitRun(b, j);
      // Without leading zeros the longer run is the larger number, so nothing is converted and no
      // length can overflow: "10" beats "4" on size alone.
      if (left.size() != right.size()) return left.size() <=> right.size();
      if (const auto order = left.compare(right); order != 0) return order <=> 0;
      continue;
    }
    const auto left = static_cast<unsigned char>(a[i]);
    const auto right = static_cast<unsigned char>(b[j]);
    if (left != right) return left <=> right;
    ++i;
    ++j;
  }
  // At least one text is used up here, so the one with characters left is greater: "2.4.1" against
  // "2.4" leaves 2 to 0.
  return (a.size() - i) <=> (b.size() - j);
}

std::string_view ReportVersionManager::version() noexcept { return "2.4"; }

bool ReportVersionManager::passes(std::string_view version, std::string_view minimum) noexcept {
  return compareNumerically(version, minimum) != std::strong_ordering::less;
}

bool ReportVersionManager::supportNumberFormatting() noexcept { return passes(version(), "2.4"); }

bool ReportVersionManager::supportCurrencyRawDataParsing() noexcept { return !supportNumberFormatting(); }

bool ReportVersionManager::supportsOfflineCursorFetch() noexcept { return passes(version(), "2.2"); }

bool ReportVersionManager::supportAutoFilterSeperation() noexcept { return passes(version(), "2.3"); }

bool ReportVersionManager::supportUDServerDownload() noexcept { return passes(version(), "2.4"); }

}  // namespace omcore
