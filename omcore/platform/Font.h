#pragma once

#include <string>

#include "omcore/platform/Export.h"

namespace omcore {

/// A font as the server describes it for a form or report: a family name (empty for the
/// system's font), a point size and the bold and italic traits. Rendering is the host's business.
struct OMCORE_API Font {
  std::string name;
  double size = 17;
  bool bold = false;
  bool italic = false;

  static Font systemFont(double size) { return Font{{}, size, false, false}; }
  static Font boldSystemFont(double size) { return Font{{}, size, true, false}; }
  static Font italicSystemFont(double size) { return Font{{}, size, false, true}; }

  bool isSystemFont() const { return name.empty(); }

  friend bool operator==(const Font&, const Font&) = default;
};

}  // namespace omcore
