#pragma once

#include <optional>
#include <string>
#include <variant>

#include "omcore/core/Environment.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The keys of the metadata cache (table "om_mintara_meta"). Each case names one kind of stored
/// reply; `uniqueKey()` is the row's key text. The parts of a key are joined as they are, nothing
/// escaped or normalised (values are bound, so any text is a safe key), as stored files have them.
/// Names hold "_" too, so two owners' names can join to one text: the table keeps each row's owner
/// beside its key and reads a row only for the key that stored it (see `MintaraMetaTable`).
///
/// Like the library's error kinds: a nested `Case` enum in declaration order, one factory per case
/// named as the case, and the payloads in a `std::variant` of `...Case` structs.
struct OMCORE_API MetaTableKeys {
  /// The names of a component that its keys use (owner, app link name and its own link name).
  struct ComponentNames {
    std::string workSpaceName;
    std::string appLinkName;
    std::string linkName;
    friend bool operator==(const ComponentNames&, const ComponentNames&) = default;
  };

  enum class Case {
    sectionList,
    form,
    report,
    downloadedImage,
    coderFormModel,
    demouser,
    workSpace,
    application,
    userInfo,
    portalInfo,
    crashTrace,
    crashTrack,
    premiseClientInfo,
    premisePortalInfo,
  };

  struct SectionListCase {
    /// The names of the app given to the section-list service.
    std::string workSpaceName;
    std::string appLinkName;
    /// The environment and demo user the list was asked for.
    std::optional<EnvironmentInfo> environmentInfo;
    friend bool operator==(const SectionListCase&, const SectionListCase&) = default;
  };
  struct FormCase {
    ComponentNames component;
    friend bool operator==(const FormCase&, const FormCase&) = default;
  };
  struct ReportCase {
    ComponentNames component;
    friend bool operator==(const ReportCase&, const ReportCase&) = default;
  };
  struct DownloadedImageCase {
    std::string path;
    friend bool operator==(const DownloadedImageCase&, const DownloadedImageCase&) = default;
  };
  struct CoderFormModelCase {
    ComponentNames component;
    friend bool operator==(const CoderFormModelCase&, const CoderFormModelCase&) = default;
  };
  struct DemouserCase {
    std::string first;
    std::string second;
    friend bool operator==(const DemouserCase&, const DemouserCase&) = default;
  };
  /// The cases without payload.
  template <Case C>
  struct PlainCase {
    friend bool operator==(const PlainCase&, const PlainCase&) = default;
  };

  std::variant<SectionListCase, FormCase, ReportCase, DownloadedImageCase, CoderFormModelCase, DemouserCase,
               PlainCase<Case::workSpace>, PlainCase<Case::application>, PlainCase<Case::userInfo>,
               PlainCase<Case::portalInfo>, PlainCase<Case::crashTrace>, PlainCase<Case::crashTrack>,
               PlainCase<Case::premiseClientInfo>, PlainCase<Case::premisePortalInfo>>
      value;

  /// An application's sections, per environment and demo user: "sections_v2_" + workspace (the
  /// app's owner) + "_" + app link name; outside production followed by "_" + the environment's raw
  /// value and, with a demo user, "_" + its id. Production and no environment give the same key.
  static MetaTableKeys sectionList(std::string workSpaceName, std::string appLinkName,
                                   std::optional<EnvironmentInfo> environmentInfo);
  /// "form_" + owner + "_" + app link name + "_" + link name.
  static MetaTableKeys form(ComponentNames component);
  /// "report_" + owner + "_" + app link name + "_" + link name.
  static MetaTableKeys report(ComponentNames component);
  /// The image's path or URL text itself.
  static MetaTableKeys downloadedImage(std::string path);
  /// The same text as `form` for the same component.
  static MetaTableKeys coderFormModel(ComponentNames component);
  /// first + "_" + second (an app link name and an environment name).
  static MetaTableKeys demouser(std::string first, std::string second);
  static MetaTableKeys workSpace();          ///< "workspace"
  static MetaTableKeys application();        ///< "applications_v2"
  static MetaTableKeys userInfo();           ///< "userinfo"
  static MetaTableKeys portalInfo();         ///< "portalinfo"
  static MetaTableKeys crashTrace();         ///< "crashTrace"
  static MetaTableKeys crashTrack();         ///< "crashTrack"
  static MetaTableKeys premiseClientInfo();  ///< "premiseClientInfo"
  static MetaTableKeys premisePortalInfo();  ///< "premisePortalInfo"

  Case kind() const noexcept { return static_cast<Case>(value.index()); }

  /// The key text of the row.
  std::string uniqueKey() const;

  friend bool operator==(const MetaTableKeys&, const MetaTableKeys&) = default;
};

OMCORE_API const char* caseName(MetaTableKeys::Case c) noexcept;

}  // namespace omcore
