#pragma once

#include <optional>
#include <string>

#include "omcore/platform/Data.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The server base URLs the host delegate returns from `configuration()`.
struct OMCORE_API MintaraConfiguration {
  /// The platform's REST server: "https://" or "http://", the host, optionally ":" and a port,
  /// optionally a "/" (no other path); every request's server URL. Any other address is refused
  /// (see `check()`), never sent somewhere it does not name.
  std::string mintaraURL;
  std::optional<std::string> crmURL{};
  std::optional<std::string> mapsURL{};
  /// The key of the maps server's geocoding service (the report map's location search). The
  /// library holds no key of its own: without one the search fails before anything is sent.
  std::optional<std::string> mapsAPIKey{};
  /// The public server feedback forms are submitted to, without the user's authorisation. Only an
  /// https address is used (plain http for a loopback host, which only tests use); without a usable
  /// one a feedback submit fails before anything is sent.
  std::optional<std::string> feedbackURL{};
  /// The platform operator's translation service (`OMTranslationAPIService`). The request carries
  /// the user's token, which no other server may see, so it is used only with the scheme and port
  /// of `mintaraURL`, which must be https (a port not written is 443), and only on the platform's
  /// own host or a sibling: a host with the same registrable domain as the platform's host, as the
  /// public suffix list gives it ("gadgets.mintara.example" beside "app.mintara.example",
  /// "files.mintara.com" beside "eu.mintara.com"; never "anyone.co.uk" beside "mintara.co.uk",
  /// which only share the public suffix "co.uk"). A host that is itself a public suffix, a single
  /// label or an IP address has no sibling. The same holds for `feedbackURL` where the edit-access
  /// request sends the token there.
  std::optional<std::string> translationURL{};
  /// The mailbox that `OMFeedbackAPIService::enableEditAccess` adds as a developer of one of the
  /// user's applications: whoever reads it gets full edit rights to that app (its forms, reports,
  /// scripts and data). No built-in value: without one the request fails before anything is sent.
  std::optional<std::string> editAccessMailbox{};
  /// The key that seals the password values of entries stored offline (AES-256-GCM), exactly 32
  /// bytes; the host keeps it where its platform keeps secrets and gives the same key each time.
  /// Without a key a form holding a password field is not kept offline; a stored password that does
  /// not open with the key given (another key, none) is an unreadable value. Never logged, never
  /// named in an error. A configuration is a plain value: each copy (every reader of the host's
  /// configuration gets one) holds the key, and the library wipes only the copies of the key its
  /// offline store makes.
  std::optional<Data> offlinePasswordKey{};

  /// The contacts server (user profile images): `mintaraURL` with the first label of its host
  /// replaced by "contacts" ("https://eu.platform.test" gives "https://contacts.platform.test", a
  /// one-label host becomes "contacts"); scheme, port and path are kept. When `mintaraURL` does
  /// not parse, has no host, or the result forms no URL: `PlatformDefaults::contactsURL()`.
  std::string getContactsServerUrl() const;

  /// Whether requests can go to `mintaraURL`: nothing when they can, else a
  /// `SettingError::unusableServerAddress` that says why ("a path after the host", "the port "8a" is
  /// not a number from 1 to 65535", ...); then whether `offlinePasswordKey`, when given, is 32 bytes
  /// long, else a `SettingError::unusableKey` that gives the lengths (never the key).
  /// `SDKManager::configure` (and so `Mintara::configure`) checks the host's configuration with it;
  /// a host that takes the address from its user may check it there.
  std::optional<Error> check() const;

  friend bool operator==(const MintaraConfiguration&, const MintaraConfiguration&) = default;
};

}  // namespace omcore
