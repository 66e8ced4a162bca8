#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "omcore/app/Component.h"
#include "omcore/app/ComponentType.h"
#include "omcore/core/Date.h"
#include "omcore/core/Environment.h"
#include "omcore/app/OpenUrlTask.h"
#include "omcore/platform/Export.h"

namespace omcore {

struct OfflineComponentRecord;

namespace detail {
struct OfflineComponentRows;
}  // namespace detail

/// One registration of a component kept offline, as the registry hands it out. Only the library
/// builds one (from a stored row); a host reads every field and may change `type`, `openUrlInfo` and
/// `environmentInfo`.
class OMCORE_API OfflineComponent final : public ComponentProtocol {
 public:
  OfflineComponent(const OfflineComponent&) = default;
  OfflineComponent(OfflineComponent&&) = default;
  OfflineComponent& operator=(const OfflineComponent&) = default;
  OfflineComponent& operator=(OfflineComponent&&) = default;

  std::string workSpaceName() const override;
  std::string appLinkName() const override;
  std::string linkName() const override;
  std::optional<std::string> appDisplayname() const override;
  std::string displayName() const override;
  /// Always false.
  bool notificationEnabled() const override { return false; }
  ComponentType type() const override { return type_; }
  std::optional<ComponentOpenUrlInfo> openUrlInfo() const override;
  std::optional<EnvironmentInfo> environmentInfo() const override;

  /// The registration's id in the registry.
  std::int64_t id() const noexcept { return id_; }
  /// When the component was last added (1970-01-01 when the stored time is not a number).
  Date lastSyncTime() const noexcept { return lastSyncTime_; }
  /// False once the component was marked as not offline-capable, until it is added again.
  bool isOfflineCaptable() const noexcept { return isOfflineCaptable_; }
  /// The host's UI text, as stored.
  const std::optional<std::string>& uiJson() const noexcept { return uiJson_; }
  /// The stored meta; the listings never fill it.
  const std::optional<std::string>& metaJson() const noexcept { return metaJson_; }

  void setType(ComponentType type) noexcept { type_ = type; }
  void setOpenUrlInfo(std::optional<ComponentOpenUrlInfo> openUrlInfo);
  void setEnvironmentInfo(std::optional<EnvironmentInfo> environmentInfo);

 private:
  friend struct detail::OfflineComponentRows;
  /// The kind is the component type of the stored raw value, or `form` when it names none.
  explicit OfflineComponent(const OfflineComponentRecord& record);

  ComponentType type_;
  std::optional<ComponentOpenUrlInfo> openUrlInfo_;
  std::int64_t id_;
  std::string workSpaceName_;
  std::string appLinkName_;
  std::optional<std::string> appDisplayname_;
  std::string linkName_;
  std::string displayName_;
  Date lastSyncTime_;
  bool isOfflineCaptable_;
  std::optional<std::string> uiJson_;
  std::optional<std::string> metaJson_;
  std::optional<EnvironmentInfo> environmentInfo_;
};

}  // namespace omcore
