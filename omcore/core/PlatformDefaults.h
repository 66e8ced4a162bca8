#pragma once

#include <string>

#include "omcore/platform/Export.h"

namespace omcore {

/// The fixed service URLs the framework uses when nothing else names them: the contacts service
/// (user profile images) and the CRM, maps, feedback and translation services of the default configuration. All of them
/// live under one platform domain, a host setting with a neutral placeholder as its default.
/// Safe to use from any thread.
class OMCORE_API PlatformDefaults {
 public:
  /// "mintara.example" unless the host sets another.
  static std::string platformDomain();
  /// An empty text restores the default.
  static void setPlatformDomain(std::string domain);

  /// "https://contacts." + platformDomain()
  static std::string contactsURL();
  /// "https://crm." + platformDomain()
  static std::string crmURL();
  /// "https://maps." + platformDomain()
  static std::string mapsURL();
  /// "https://app." + platformDomain(): the public server of feedback forms, their uploads and
  /// the edit-access request.
  static std::string feedbackURL();
  /// "https://gadgets." + platformDomain(): the translation service.
  static std::string translationURL();
};

}  // namespace omcore
