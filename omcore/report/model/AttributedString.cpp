/*
 * Holds styled text as a list of runs and merges new attributes into each of them.
 */
#include "omcore/report/model/AttributedString.h"

#include <algorithm>

namespace omcore {

AttributedString::AttributedString(std::string text, TextAttributeMap attributes) {
  // An empty text makes no run, so its attributes are dropped too.
  if (!text.empty()) runs_.push_back(Run{std::move(text), std::move(attributes)});
}

AttributedString::AttributedString(std::vector<Run> runs) : runs_(std::move(runs)) {}

std::string AttributedString::string() const {
  std::string text;
  for (const auto& run : runs_) text += run.text;
  return text;
}

void AttributedString::addAttributes(const TextAttributeMap& attributes) {
  for (auto& run : runs_) {
    for (const auto& attribute : attributes) {
      // Replacing in place keeps an attribute's position and avoids a second entry for its key.
      const auto same = std::find_if(run.attributes.begin(), run.attributes.end(),
                                     [&](const TextAttribute& held) { return held.key == attribute.key; });
      if (same != run.attributes.end()) {
        same->value = attribute.value;
      } else {
        run.attributes.push_back(attribute);
      }
    }
  }
}

}  // namespace omcore
