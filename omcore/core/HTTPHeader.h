#pragma once

#include <iosfwd>
#include <string>

namespace omcore {

/// One header field a request service asks for. Sent in list order, before the fixed ones.
struct HTTPHeader {
  std::string name;
  std::string value;

  friend bool operator==(const HTTPHeader&, const HTTPHeader&) = default;
};

/// "name: value", for test failure messages.
std::ostream& operator<<(std::ostream& out, const HTTPHeader& header);

}  // namespace omcore
