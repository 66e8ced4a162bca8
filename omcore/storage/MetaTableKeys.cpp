#include "omcore/storage/MetaTableKeys.h"

#include <type_traits>
#include <utility>

namespace omcore {

MetaTableKeys MetaTableKeys::sectionList(std::string workSpaceName, std::string appLinkName,
                                         std::optional<EnvironmentInfo> environmentInfo) {
  return {SectionListCase{std::move(workSpaceName), std::move(appLinkName), std::move(environmentInfo)}};
}

MetaTableKeys MetaTableKeys::form(ComponentNames component) { return {FormCase{std::move(component)}}; }

MetaTableKeys MetaTableKeys::report(ComponentNames component) { return {ReportCase{std::move(component)}}; }

MetaTableKeys MetaTableKeys::downloadedImage(std::string path) { return {DownloadedImageCase{std::move(path)}}; }

MetaTableKeys MetaTableKeys::coderFormModel(ComponentNames component) {
  return {CoderFormModelCase{std::move(component)}};
}

MetaTableKeys MetaTableKeys::demouser(std::string first, std::string second) {
  return {DemouserCase{std::move(first), std::move(second)}};
}

namespace {

std::string componentKey(const char* prefix, const MetaTableKeys::ComponentNames& component) {
  return prefix + component.workSpaceName + "_" + component.appLinkName + "_" + component.linkName;
}

}  // namespace

std::string MetaTableKeys::uniqueKey() const {
  return std::visit(
      [](const auto& payload) -> std::string {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, SectionListCase>) {
          std::string key = "sections_v2_" + payload.workSpaceName + "_" + payload.appLinkName;
          const auto& info = payload.environmentInfo;
          if (!info || info->environment == Environment::production) return key;
          key += "_";
          key += rawValue(info->environment);
          if (info->userID) key += "_" + *info->userID;
          return key;
        } else if constexpr (std::is_same_v<T, FormCase> || std::is_same_v<T, CoderFormModelCase>) {
          return componentKey("form_", payload.component);
        } else if constexpr (std::is_same_v<T, ReportCase>) {
          return componentKey("report_", payload.component);
        } else if constexpr (std::is_same_v<T, DownloadedImageCase>) {
          return payload.path;
        } else if constexpr (std::is_same_v<T, DemouserCase>) {
          return payload.first + "_" + payload.second;
        } else if constexpr (std::is_same_v<T, PlainCase<Case::workSpace>>) {
          return "workspace";
        } else if constexpr (std::is_same_v<T, PlainCase<Case::application>>) {
          return "applications_v2";
        } else if constexpr (std::is_same_v<T, PlainCase<Case::userInfo>>) {
          return "userinfo";
        } else if constexpr (std::is_same_v<T, PlainCase<Case::portalInfo>>) {
          return "portalinfo";
        } else if constexpr (std::is_same_v<T, PlainCase<Case::crashTrace>>) {
          return "crashTrace";
        } else if constexpr (std::is_same_v<T, PlainCase<Case::crashTrack>>) {
          return "crashTrack";
        } else if constexpr (std::is_same_v<T, PlainCase<Case::premiseClientInfo>>) {
          return "premiseClientInfo";
        } else {
          static_assert(std::is_same_v<T, PlainCase<Case::premisePortalInfo>>);
          return "premisePortalInfo";
        }
      },
      value);
}

const char* caseName(MetaTableKeys::Case c) noexcept {
  switch (c) {
    case MetaTableKeys::Case::sectionList: return "sectionList";
    case MetaTableKeys::Case::form: return "form";
    case MetaTableKeys::Case::report: return "report";
    case MetaTableKeys::Case::downloadedImage: return "downloadedImage";
    case MetaTableKeys::Case::coderFormModel: return "coderFormModel";
    case MetaTableKeys::Case::demouser: return "demouser";
    case MetaTableKeys::Case::workSpace: return "workSpace";
    case MetaTableKeys::Case::application: return "application";
    case MetaTableKeys::Case::userInfo: return "userInfo";
    case MetaTableKeys::Case::portalInfo: return "portalInfo";
    case MetaTableKeys::Case::crashTrace: return "crashTrace";
    case MetaTableKeys::Case::crashTrack: return "crashTrack";
    case MetaTableKeys::Case::premiseClientInfo: return "premiseClientInfo";
    case MetaTableKeys::Case::premisePortalInfo: return "premisePortalInfo";
  }
  return "?";
}

}  // namespace omcore
