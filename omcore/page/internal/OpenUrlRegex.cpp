#include "omcore/page/internal/OpenUrlRegex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "omcore/core/internal/ICUText.h"
#include "omcore/platform/PercentEncoding.h"

namespace omcore::detail {

namespace {

// ICU counts this limit in units of about ten thousand engine steps. A real link matches or
// fails every pattern well inside it; a crafted one that would make the lazy groups backtrack for
// a very long time counts as no match instead of stalling the caller's queue.
constexpr int32_t kMatchTimeLimit = 100;

// Compiling a pattern costs far more than matching a link against it, and a page asks the same
// few patterns about every one of its components: each pattern is compiled once. A compiled
// pattern is immutable and hands out a matcher per search, so one copy serves every thread. Some
// patterns carry the configured platform address; the bound keeps a process that changes it often
// from growing without end (past it the cache starts over).
constexpr std::size_t kCompiledPatternLimit = 256;

std::shared_ptr<const icu::RegexPattern> compiledPattern(std::string_view pattern, bool dotAll) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::shared_ptr<const icu::RegexPattern>> compiled;
  std::string key(pattern);
  key += dotAll ? '\x01' : '\x00';  // a pattern compiled with other options is another entry
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (auto found = compiled.find(key); found != compiled.end()) return found->second;
  }
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  std::shared_ptr<const icu::RegexPattern> result(
      icu::RegexPattern::compile(fromUTF8(pattern), dotAll ? UREGEX_DOTALL : 0, parseError, status));
  if (U_FAILURE(status)) result.reset();  // remembered too: it fails the same way every time
  std::lock_guard<std::mutex> lock(mutex);
  if (compiled.size() >= kCompiledPatternLimit) compiled.clear();
  return compiled.emplace(std::move(key), std::move(result)).first->second;
}

/// Holds the subject text for as long as the matcher reads it, and maps UTF-16 offsets (what ICU
/// reports) back to byte offsets of the UTF-8 text.
class Search {
 public:
  Search(std::string_view pattern, std::string_view text, bool dotAll) : text_(text) {
    if (!isValidUTF8(text)) return;
    compiled_ = compiledPattern(pattern, dotAll);
    if (!compiled_) return;
    UErrorCode status = U_ZERO_ERROR;
    subject_ = fromUTF8(text);
    matcher_.reset(compiled_->matcher(subject_, status));
    if (U_FAILURE(status) || !matcher_) {
      matcher_.reset();
      return;
    }
    matcher_->setTimeLimit(kMatchTimeLimit, status);
    if (U_FAILURE(status)) {
      matcher_.reset();
      return;
    }
    // Byte offset of every UTF-16 offset that starts a character (and of the end).
    byteOffsets_.assign(static_cast<std::size_t>(subject_.length()) + 1, 0);
    int32_t unit = 0;
    std::size_t byte = 0;
    while (byte < text.size()) {
      byteOffsets_[static_cast<std::size_t>(unit)] = byte;
      UChar32 c = 0;
      int32_t i = static_cast<int32_t>(byte);
      U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
      // A supplementary character takes two units; ICU never ends a group between them, so the
      // offset of the second unit is never read.
      unit += U16_LENGTH(c);
      byte = static_cast<std::size_t>(i);
    }
    byteOffsets_[static_cast<std::size_t>(unit)] = byte;
  }

  bool usable() const { return matcher_ != nullptr; }

  std::optional<OpenUrlRegexMatch> next() {
    if (!matcher_ || failed_) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (!matcher_->find(status) || U_FAILURE(status)) {
      failed_ = U_FAILURE(status);
      return std::nullopt;
    }
    OpenUrlRegexMatch match;
    int32_t count = matcher_->groupCount();
    match.groups.resize(static_cast<std::size_t>(count) + 1);
    for (int32_t g = 0; g <= count; ++g) {
      int32_t start = matcher_->start(g, status);
      int32_t end = matcher_->end(g, status);
      if (U_FAILURE(status)) return std::nullopt;
      if (start < 0) continue;  // did not take part
      OpenUrlRegexMatch::Group group;
      group.begin = byteOffsets_[static_cast<std::size_t>(start)];
      group.end = byteOffsets_[static_cast<std::size_t>(end)];
      group.text = std::string(text_.substr(group.begin, group.end - group.begin));
      match.groups[static_cast<std::size_t>(g)] = std::move(group);
    }
    return match;
  }

 private:
  std::string_view text_;
  std::shared_ptr<const icu::RegexPattern> compiled_;
  icu::UnicodeString subject_;  // declared before the matcher, so it outlives it
  std::unique_ptr<icu::RegexMatcher> matcher_;
  std::vector<std::size_t> byteOffsets_;
  bool failed_ = false;
};

}  // namespace

std::string OpenUrlRegexMatch::text(std::size_t group) const {
  if (group >= groups.size() || !groups[group]) return {};
  return groups[group]->text;
}

bool OpenUrlRegexMatch::matchedSomething(std::size_t group) const {
  return group < groups.size() && groups[group] && !groups[group]->text.empty();
}

std::optional<OpenUrlRegexMatch> openUrlFirstMatch(std::string_view pattern, std::string_view text, bool dotAll) {
  Search search(pattern, text, dotAll);
  return search.next();
}

std::vector<OpenUrlRegexMatch> openUrlAllMatches(std::string_view pattern, std::string_view text, bool dotAll) {
  Search search(pattern, text, dotAll);
  std::vector<OpenUrlRegexMatch> matches;
  while (auto match = search.next()) matches.push_back(std::move(*match));
  return matches;
}

std::string openUrlRegexLiteral(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    bool plain = u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace omcore::detail
