/*
 * Pulls anchor attributes and image sources out of HTML with regular expressions, without building
 * a document tree, and returns a new map or string.
 */
#include "omcore/page/html/HTMLUtil.h"

#include "omcore/page/internal/OpenUrlRegex.h"

namespace omcore {

namespace {

// Group 2, the inner text, stays unset for an unclosed anchor and also for "<a href='x'></a>",
// where the empty alternative matches first.
constexpr std::string_view kAnchorPattern = R"(<a(.*?)(?:\/)?(?:$|>(?:(?:|(.*?))<\/a>)?))";
constexpr std::string_view kAnchorAttributePattern = R"((?:\s*)?(.*?)(?:\s*)?=(?:\s*)?(?:'|")(.*?)(?:'|")(?:\s*)?)";
constexpr std::string_view kImageSourcePattern = R"(<img[^>]*?src ?= ?(?:'|")([^>]*?)(?:'|")[^>]*?>(?:<\/img>)?)";

}  // namespace

std::optional<std::map<std::string, std::string>> HTMLUtil::getDictionary(std::string_view fromAnchor) {
  auto anchor = detail::openUrlFirstMatch(kAnchorPattern, fromAnchor, false);
  if (!anchor) return std::nullopt;
  std::map<std::string, std::string> result;
  if (anchor->groups.size() > 1 && anchor->groups[1]) {
    for (const auto& pair : detail::openUrlAllMatches(kAnchorAttributePattern, anchor->text(1), false)) {
      result[pair.text(1)] = pair.text(2);
    }
  }
  // Stored after the attributes, so the inner text replaces an attribute that is itself called
  // linkname.
  if (anchor->groups.size() > 2 && anchor->groups[2]) result["linkname"] = anchor->text(2);
  return result;
}

std::string HTMLUtil::extractSourcePath(std::string_view from) {
  std::string result;
  std::size_t copied = 0;
  for (const auto& match : detail::openUrlAllMatches(kImageSourcePattern, from, false)) {
    const auto& whole = match.groups[0];
    if (!whole) continue;
    // In "a<img src='p.png'></img>b" the match spans offsets 1 to 24: "a" is copied, then p.png,
    // and copying resumes at "b".
    result.append(from.substr(copied, whole->begin - copied));
    result += match.text(1);
    copied = whole->end;
  }
  result.append(from.substr(copied));
  return result;
}

}  // namespace omcore
