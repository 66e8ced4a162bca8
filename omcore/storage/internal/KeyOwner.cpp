/*
 * Turns an owner into one line of text and back. Writer and reader share one form of part, so the
 * reader takes parts off the front until the text is empty: the first is the kind, the rest,
 * possibly none, are names in order. As a length says where a part ends, names may hold colons,
 * digits or zero bytes.
 */
#include "omcore/storage/internal/KeyOwner.h"

#include <charconv>

namespace omcore::detail {

namespace {

void appendStoredPart(std::string& text, std::string_view part) {
  text += std::to_string(part.size());
  text += ':';
  text += part;
}

/// Reads one "<length>:<bytes>" part from the front of `text`; nothing when it is not one.
std::optional<std::string> takeStoredPart(std::string_view& text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::size_t length = 0;
  const auto* first = text.data();
  const auto* last = text.data() + colon;
  // A length too large for size_t comes back as an error instead of wrapping, and a space before
  // the digits is refused.
  const auto [end, error] = std::from_chars(first, last, length);
  // Only the digits the writer makes: no sign, no leading zero but a lone "0".
  if (error != std::errc{} || end != last || (colon > 1 && text.front() == '0')) return std::nullopt;
  // The colon lies inside the text, so the subtraction cannot wrap: "5:form" leaves 6 - 1 - 1 = 4
  // bytes, fewer than 5.
  if (length > text.size() - colon - 1) return std::nullopt;
  std::string part(text.substr(colon + 1, length));
  text.remove_prefix(colon + 1 + length);
  return part;
}

}  // namespace

std::string KeyOwner::description() const {
  std::string text = kind;
  text += ' ';
  for (std::size_t index = 0; index < names.size(); ++index) {
    if (index > 0) text += '/';
    text += names[index];
  }
  return text;
}

std::string KeyOwner::storedText() const {
  std::string text;
  appendStoredPart(text, kind);
  for (const auto& name : names) appendStoredPart(text, name);
  return text;
}

std::optional<KeyOwner> KeyOwner::fromStoredText(std::string_view text) {
  auto kind = takeStoredPart(text);
  if (!kind) return std::nullopt;
  KeyOwner owner{std::move(*kind), {}};
  while (!text.empty()) {
    auto name = takeStoredPart(text);
    if (!name) return std::nullopt;
    owner.names.push_back(std::move(*name));
  }
  return owner;
}

}  // namespace omcore::detail
