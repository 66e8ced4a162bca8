// HTML to styled text: rich-text values of records and pages come from anyone who can edit them.

#include <cstdint>
#include <string_view>

#include "omcore/core/StyledText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (auto text = omcore::StyledText::fromHTML(std::string_view(reinterpret_cast<const char*>(data), size))) {
    (void)text->string();
  }
  return 0;
}
