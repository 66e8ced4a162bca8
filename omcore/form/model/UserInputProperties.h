#pragma once

#include <cstdint>
#include <optional>

#include "omcore/platform/Export.h"

namespace omcore {

/// Which codes a scanner-enabled field reads.
enum class CodeScannerType { none, bar, qr, qrBar };

/// The camera a capture starts with.
enum class CameraPosition { primary = 1, secondary = 2 };

OMCORE_API std::int64_t rawValue(CameraPosition position) noexcept;
/// 1 or 2; nothing for any other integer.
OMCORE_API std::optional<CameraPosition> cameraPositionFromRawValue(std::int64_t rawValue) noexcept;

/// How the camera behaves when a field captures with it.
struct OMCORE_API CameraProperties {
  bool timer = false;
  bool submitAfterScan = false;
  bool showGallery = false;
  bool showOnLoad = false;
  CameraPosition defaultCamera = CameraPosition::primary;
  std::int64_t previewDuration = 0;
  bool switchCamera = false;
  bool hasPreviewTimer = false;
  bool hasPreview = false;

  friend bool operator==(const CameraProperties&, const CameraProperties&) = default;
};

/// The scanner settings of text, URL and AR fields.
struct OMCORE_API UserInputProperties {
  CodeScannerType codeScannerType = CodeScannerType::none;
  /// The user may only scan, not type.
  bool disableManualInput = false;
  CameraProperties cameraProperties;

  friend bool operator==(const UserInputProperties&, const UserInputProperties&) = default;
};

/// The family of field kinds that take scanner input (single and multi line kinds, rich text, URL).
/// It holds their `userInputProperties` and answers the scanner and camera settings from it.
class OMCORE_API UserInputPropertiesProtocol {
 public:
  UserInputProperties userInputProperties;

  UserInputPropertiesProtocol() = default;
  explicit UserInputPropertiesProtocol(UserInputProperties properties) : userInputProperties(properties) {}
  virtual ~UserInputPropertiesProtocol();

  CodeScannerType codeScannerType() const noexcept { return userInputProperties.codeScannerType; }
  bool disableManualInput() const noexcept { return userInputProperties.disableManualInput; }
  bool timer() const noexcept { return userInputProperties.cameraProperties.timer; }
  bool submitAfterScan() const noexcept { return userInputProperties.cameraProperties.submitAfterScan; }
  bool showGallery() const noexcept { return userInputProperties.cameraProperties.showGallery; }
  bool showOnLoad() const noexcept { return userInputProperties.cameraProperties.showOnLoad; }
  CameraPosition defaultCamera() const noexcept { return userInputProperties.cameraProperties.defaultCamera; }
  std::int64_t previewDuration() const noexcept { return userInputProperties.cameraProperties.previewDuration; }
  bool switchCamera() const noexcept { return userInputProperties.cameraProperties.switchCamera; }
  bool hasPreviewTimer() const noexcept { return userInputProperties.cameraProperties.hasPreviewTimer; }
  bool hasPreview() const noexcept { return userInputProperties.cameraProperties.hasPreview; }

 protected:
  UserInputPropertiesProtocol(const UserInputPropertiesProtocol&) = default;
  UserInputPropertiesProtocol& operator=(const UserInputPropertiesProtocol&) = default;
  UserInputPropertiesProtocol(UserInputPropertiesProtocol&&) = default;
  UserInputPropertiesProtocol& operator=(UserInputPropertiesProtocol&&) = default;
};

}  // namespace omcore
