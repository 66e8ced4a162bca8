/*
 * Turns a typed cache key into the text of its row and into the owner kept beside that row. The
 * factories only wrap their arguments in one alternative of the variant; keyParts() visits it and
 * is the one place that knows prefixes and names. uniqueKey() joins those parts into text, while
 * metaKeyOwner() keeps the names apart, which tells two keys with the same text from each other.
 * Rows on disk are found by these texts, so a changed prefix or name order makes earlier rows
 * unreachable.
 */
#include "omcore/storage/MetaTableKeys.h"

#include <type_traits>
#include <utility>
#include <vector>

#include "omcore/storage/internal/MetaCache.h"

namespace omcore {

MetaTableKeys MetaTableKeys::sectionList(std::string workSpaceName, std::string appLinkName,
                                         std::optional<EnvironmentInfo> environmentInfo) {
  // The environment is kept as given and folded only when the text is built. A key for production
  // and a key without environment therefore compare unequal, yet they address the same row.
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

// Each plain case is a type of its own, since the enum value is the template argument. That keeps
// the variant's alternatives distinct and lets kind() work from the index alone.
MetaTableKeys MetaTableKeys::workSpace() { return {PlainCase<Case::workSpace>{}}; }

MetaTableKeys MetaTableKeys::application() { return {PlainCase<Case::application>{}}; }

MetaTableKeys MetaTableKeys::userInfo() { return {PlainCase<Case::userInfo>{}}; }

MetaTableKeys MetaTableKeys::portalInfo() { return {PlainCase<Case::portalInfo>{}}; }

MetaTableKeys MetaTableKeys::crashTrace() { return {PlainCase<Case::crashTrace>{}}; }

MetaTableKeys MetaTableKeys::crashTrack() { return {PlainCase<Case::crashTrack>{}}; }

MetaTableKeys MetaTableKeys::premiseClientInfo() { return {PlainCase<Case::premiseClientInfo>{}}; }

MetaTableKeys MetaTableKeys::premisePortalInfo() { return {PlainCase<Case::premisePortalInfo>{}}; }

namespace {

/// What a key is made of: the text it starts with, and the names joined to it with "_".
struct KeyParts {
  std::string prefix;
  std::vector<std::string> names;
};

KeyParts componentParts(const char* prefix, const MetaTableKeys::ComponentNames& component) {
  return {prefix, {component.workSpaceName, component.appLinkName, component.linkName}};
}

KeyParts keyParts(const MetaTableKeys& key) {
  using Case = MetaTableKeys::Case;
  return std::visit(
      [](const auto& payload) -> KeyParts {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, MetaTableKeys::SectionListCase>) {
          KeyParts parts{"sections_v2_", {payload.workSpaceName, payload.appLinkName}};
          const auto& info = payload.environmentInfo;
          // Leaves before the user is looked at, so a demo user counts only outside production:
          // "acme", "crm" with production and user "7" gives "sections_v2_acme_crm", while stage
          // with user "u1" gives "sections_v2_acme_crm_stage_u1".
          if (!info || info->environment == Environment::production) return parts;
          parts.names.emplace_back(rawValue(info->environment));
          if (info->userID) parts.names.push_back(*info->userID);
          return parts;
        } else if constexpr (std::is_same_v<T, MetaTableKeys::FormCase> ||
                             std::is_same_v<T, MetaTableKeys::CoderFormModelCase>) {
          return componentParts("form_", payload.component);
        } else if constexpr (std::is_same_v<T, MetaTableKeys::ReportCase>) {
          return componentParts("report_", payload.component);
        } else if constexpr (std::is_same_v<T, MetaTableKeys::DownloadedImageCase>) {
          // The path goes in as a name, not as the prefix, so that it becomes part of the owner.
          // An image at "userinfo" has the same text as the user info key but a different owner.
          return {"", {payload.path}};
        } else if constexpr (std::is_same_v<T, MetaTableKeys::DemouserCase>) {
          return {"", {payload.first, payload.second}};
        } else if constexpr (std::is_same_v<T, MetaTableKeys::PlainCase<Case::workSpace>>) {
          return {"workspace", {}};
        } else if constexpr (std::is_same_v<T, MetaTableKeys::PlainCase<Case::application>>) {
          return {"applications_v2", {}};
        } else if constexpr (std::is_same_v<T, MetaTableKeys::PlainCase<Case::userInfo>>) {
          return {"userinfo", {}};
        } else if constexpr (std::is_same_v<T, MetaTableKeys::PlainCase<Case::portalInfo>>) {
          return {"portalinfo", {}};
        } else if constexpr (std::is_same_v<T, MetaTableKeys::PlainCase<Case::crashTrace>>) {
          return {"crashTrace", {}};
        } else if constexpr (std::is_same_v<T, MetaTableKeys::PlainCase<Case::crashTrack>>) {
          return {"crashTrack", {}};
        } else if constexpr (std::is_same_v<T, MetaTableKeys::PlainCase<Case::premiseClientInfo>>) {
          return {"premiseClientInfo", {}};
        } else {
          // A new alternative without a branch of its own lands here and stops the build, instead
          // of silently taking this key's text.
          static_assert(std::is_same_v<T, MetaTableKeys::PlainCase<Case::premisePortalInfo>>);
          return {"premisePortalInfo", {}};
        }
      },
      key.value);
}

}  // namespace

std::string MetaTableKeys::uniqueKey() const {
  auto parts = keyParts(*this);
  std::string key = std::move(parts.prefix);
  for (std::size_t index = 0; index < parts.names.size(); ++index) {
    // The separator goes only between names, because a prefix that needs one already ends in "_".
    // A key without names is its prefix alone.
    if (index > 0) key += "_";
    key += parts.names[index];
  }
  return key;
}

namespace detail {

KeyOwner metaKeyOwner(const MetaTableKeys& key) {
  // The add-form fetch stores under `form` what the snapshot reader reads under `coderFormModel`.
  const auto kind = key.kind() == MetaTableKeys::Case::coderFormModel ? MetaTableKeys::Case::form : key.kind();
  // The names stay a list here: {"acme", "sales", "orders_2024"} and {"acme", "sales_orders",
  // "2024"} join to one text but are two owners. The case name is part of the owner as well, so a
  // form and a report of the same names differ.
  return KeyOwner{caseName(kind), keyParts(key).names};
}

// Below two names nothing was joined, so the text cannot be split in another way. Plain cases have
// none and an image has one; sections and demo users have at least two, components three.
bool metaKeyTextTellsOwner(const MetaTableKeys& key) { return keyParts(key).names.size() < 2; }

}  // namespace detail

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
  // Reached only by a value cast from outside the enum.
  return "?";
}

}  // namespace omcore
