#pragma once
// Pages for the HTML pipeline's tests and benchmarks (no test framework needed).

#include <string>

namespace omcore::testing {

/// A page of `count` inline component placeholders ("F0", "F1", …), each followed by a line of
/// text, after a page header table. Two tags a placeholder: past 10,000 placeholders the reader's
/// bound of 20,000 tags sends the page to the old chain.
inline std::string pageOfPlaceholders(int count) {
  std::string page = "<html><head><title>T</title></head><body><table id='om-htmlpage-header'><tr><td>h</td></tr></table>";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    page += "<div elName='om-component' om_mobileView='inline' formLinkName='F" + n + "'>loading</div>text " + n + "\n";
  }
  return page + "</body></html>";
}

}  // namespace omcore::testing
