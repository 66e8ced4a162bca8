#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/platform/Export.h"

namespace omcore {

/// The words that make up the platform's own host names, which open-URL links may use besides the
/// configured platform URL. A family host is
///
///   leading part "." [developmentPrefix] makerDomainWord [cloudSuffix] [productWord] "." top-level part
///
/// where the leading part is the marketplace word, or ends in "app", or contains the product word
/// (it may hold dots, so every sub-domain of the maker's domain counts), and the top-level part is
/// one of `topLevelDomains` exactly. Words are compared without regard to case.
struct OMCORE_API PlatformHostFamilies {
  std::string marketplaceWord = "marketplace";
  std::string productWord = "mintara";
  std::string makerDomainWord = "mintara";
  std::string developmentPrefix = "dev";
  std::string cloudSuffix = "cloud";
  std::vector<std::string> topLevelDomains = {"example", "com", "eu", "in", "com.au", "ca", "jp"};

  friend bool operator==(const PlatformHostFamilies&, const PlatformHostFamilies&) = default;
};

/// The platform hosts that open-URL handling recognises, kept in one place as host settings with
/// defaults. Safe to use from any thread.
class OMCORE_API PlatformHosts {
 public:
  PlatformHosts() = delete;

  static PlatformHostFamilies hostFamilies();
  /// Words that are empty fall back to their defaults; an empty top-level list as well.
  static void setHostFamilies(PlatformHostFamilies families);

  /// The one alternate host the platform also serves applications on; a link on it is moved onto
  /// the configured platform URL before it is classified. Default "mintara-apps.example".
  static std::string alternateHost();
  /// An empty text restores the default.
  static void setAlternateHost(std::string host);

  /// The platform web client's four style sheets that a page piece with a custom font takes into
  /// its head, in this order (deployment values; defaults on the example static host). An empty
  /// one leaves its link out.
  static std::array<std::string, 4> webClientStyleSheetURLs();
  static void setWebClientStyleSheetURLs(std::array<std::string, 4> urls);

  /// The platform's logo image, named by the page head's "og:image" meta element; empty leaves
  /// that element out.
  static std::string logoImageURL();
  static void setLogoImageURL(std::string url);

  /// The hosts the platform serves exported and uploaded report files from, compared whole and
  /// without regard to case. Default: "export.mintara.example".
  static std::vector<std::string> exportFileHosts();
  static void setExportFileHosts(std::vector<std::string> hosts);

  /// Whether `host` (a host name alone, no port) is the configured platform URL's host or a family
  /// host, compared whole and without regard to case. An empty host is none; without a
  /// configured framework only the family hosts count.
  static bool isPlatformHost(std::string_view host);
  /// Whether a URL of `scheme`, `host` and `port` (nothing: the scheme's own) is a platform origin,
  /// one the user's credentials may go to: https, and either the scheme, host and port of the
  /// configured platform URL (which must be https itself) or a family host (with `orExportHost`,
  /// also an export file host) on port 443. Hosts are compared whole without regard to case; a port
  /// not written is the scheme's own, so "https://h" and "https://h:443" are one origin. Every
  /// reader that decides whether a link it was given is loaded with the user's credentials asks
  /// this, and nothing else.
  static bool isPlatformOrigin(std::string_view scheme, std::string_view host, std::optional<int> port,
                               bool orExportHost = false);
  /// Whether `host` is one of `exportFileHosts()`, compared whole and without regard to case.
  static bool isExportFileHost(std::string_view host);
  /// Whether `host` is a family host (not the configured one), compared whole and without regard
  /// to case.
  static bool isFamilyHost(std::string_view host);

  /// Restores every default (tests).
  static void reset();

  /// An ICU pattern fragment (no anchors, no capturing groups, lower-case: use it under "(?i)")
  /// that matches exactly the family hosts.
  static std::string hostFamilyPattern();
};

}  // namespace omcore
