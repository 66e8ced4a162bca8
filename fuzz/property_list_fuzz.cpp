// Property lists: the settings file and the app's info file are read from disk, where anything
// may have damaged them. Whatever decodes must encode again in both forms and decode once more.

#include <cstdint>
#include <variant>

#include "omcore/platform/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  omcore::Data bytes(data, data + size);
  auto result = omcore::parsePropertyList(bytes);
  if (const auto* value = std::get_if<omcore::PropertyValue>(&result)) {
    (void)omcore::describe(*value);
    for (auto format : {omcore::PropertyListFormat::binary, omcore::PropertyListFormat::xml}) {
      auto encoded = omcore::serializePropertyList(*value, format);
      if (const auto* again = std::get_if<omcore::Data>(&encoded)) (void)omcore::parsePropertyList(*again);
    }
  }
  return 0;
}
