#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// The kind of user interface the host presents; the server tailors layouts to it. The numbers
/// are those the phone platform gives the same kinds.
enum class UserInterfaceIdiom : int { unspecified = -1, phone = 0, pad = 1, tv = 2, car = 3, desktop = 5 };

/// "phone", "pad", ...
OMCORE_API std::string_view rawValue(UserInterfaceIdiom idiom);
OMCORE_API std::optional<UserInterfaceIdiom> userInterfaceIdiomFromRawValue(std::string_view text);

/// What the library tells the server about the device it runs on. Each value is detected from
/// the system unless the host sets its own:
///   systemName     NAME from os-release (/etc/os-release, else /usr/lib/os-release), else uname's system name
///   systemVersion  VERSION_ID from os-release, else uname's release
///   model          the machine's product name (DMI), else uname's machine ("x86_64")
///   name           the host name
///   userInterfaceIdiom  phone unless the host says otherwise
/// All functions are safe to call from any thread.
class OMCORE_API DeviceInfo {
 public:
  static std::string systemName();
  static std::string systemVersion();
  static std::string model();
  static std::string name();
  static UserInterfaceIdiom userInterfaceIdiom();

  /// Nothing: go back to the detected value.
  static void setSystemName(std::optional<std::string> value);
  static void setSystemVersion(std::optional<std::string> value);
  static void setModel(std::optional<std::string> value);
  static void setName(std::optional<std::string> value);
  static void setUserInterfaceIdiom(UserInterfaceIdiom idiom);
  /// Forgets every value the host set.
  static void resetToDefaults();
};

}  // namespace omcore
