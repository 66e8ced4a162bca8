#pragma once

#include <iosfwd>
#include <string>

#include "omcore/platform/Export.h"

namespace omcore {

/// One header field a request service asks for. Sent in list order, before the fixed ones.
struct OMCORE_API HTTPHeader {
  std::string name;
  std::string value;

  friend bool operator==(const HTTPHeader&, const HTTPHeader&) = default;
};

/// "name: value", for test failure messages.
OMCORE_API std::ostream& operator<<(std::ostream& out, const HTTPHeader& header);

}  // namespace omcore
