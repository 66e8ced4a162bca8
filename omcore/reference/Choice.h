#pragma once

#include <string>

#include "omcore/platform/Export.h"

namespace omcore {

/// One option of a choice: the key that is stored and the text that is shown. The calling-code
/// table uses it for a region (key "in", value "+91"), the country table for a country (key "in",
/// value "India").
struct OMCORE_API Choice {
  std::string key;
  std::string value;

  friend bool operator==(const Choice&, const Choice&) = default;
};

}  // namespace omcore
