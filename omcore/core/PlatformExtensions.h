#pragma once

#include <concepts>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "omcore/platform/Color.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Font.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Location.h"

namespace omcore {

/// Names of the notifications about the offline entry queue, as posted on
/// `NotificationCenter::defaultCenter()`. The offline services post the first three; the host may
/// register for all six.
struct OMCORE_API NotificationNames {
  /// A synchronisation of the stored offline entries starts.
  static constexpr const char* offlineEntriesSubmitting = "OfflineEntriesSubmitting";
  /// That synchronisation has ended.
  static constexpr const char* offlineEntriesEnded = "OfflineEntriesSubmitted";
  /// The stored offline entries changed.
  static constexpr const char* offlineEntriesChanged = "OfflineEntriesChanged";
  static constexpr const char* offlineEntriesSubmissionFailed = "OfflineEntriesSubmissionFailed";
  static constexpr const char* offlineEntriesAdded = "OfflineEntriesAdded";
  static constexpr const char* offlineEntriesDeleted = "OfflineEntriesDeleted";
};

// ---------------------------------------------------------------------------------------------
// Files

/// The name of the library's own folder inside the Documents directory.
inline constexpr const char* OMCoreFramework = "OMCoreFramework";

/// The Documents directory (`FileLocations::documentsDirectory()`, created if missing).
OMCORE_API std::filesystem::path documentUrl();

// ---------------------------------------------------------------------------------------------
// Bytes and collections

/// The MD5 digest of the bytes as 32 lower-case hexadecimal digits.
OMCORE_API std::string md5(const Data& data);

/// Parses `data` as JSON (any top-level value is read) and answers it when it is an object.
/// Throws `ResponseError::invalidJSON` when the bytes are not JSON or the top level is not an
/// object; the parser's own error is not passed on.
OMCORE_API JSON toJsonDict(const Data& data);

/// True when the collection (bytes, list, map, text) holds at least one element.
template <class C>
  requires requires(const C& c) {
    { c.empty() } -> std::convertible_to<bool>;
  }
bool isNotEmpty(const C& collection) {
  return !collection.empty();
}

// ---------------------------------------------------------------------------------------------
// Fonts: each keeps the family and the point size.

/// The font itself when it is already bold, else the same font with the bold trait added.
OMCORE_API Font getBoldFont(const Font& font);
/// The font itself when it is already italic, else the same font with the italic trait added.
OMCORE_API Font getItalicFont(const Font& font);
/// The font itself when it is bold and italic, else the same font with whichever is missing added.
OMCORE_API Font getBoldItalicFont(const Font& font);

// ---------------------------------------------------------------------------------------------
// Colours

/// Six upper-case hexadecimal digits for red, green and blue ("FF8000"), without "#" and without
/// alpha. Each channel c becomes the integer part of c × 255 (so 0.5 gives 7F), clamped to
/// 0...255. Absent when a channel is not a finite number.
OMCORE_API std::optional<std::string> hexString(const Color& color);

/// The colour of a text "#RRGGBB": the text must contain "#" and be exactly 7 characters
/// (grapheme clusters) long; hexadecimal digits are read from the second character on, as many as
/// follow, and absent when there is none. Of the value read, bits 16-23 are red, 8-15 green and
/// 0-7 blue, each divided by 255; `alpha` is taken unchanged.
OMCORE_API std::optional<Color> colorFromHexString(std::string_view hexString, double alpha);

// ---------------------------------------------------------------------------------------------
// Locations

/// {"lat": <latitude>, "lon": <longitude>} in degrees, pretty-printed ("{\n  \"lat\" : 12.5,\n
/// \"lon\" : 7.25\n}"). Numbers are written in their shortest form that reads back to the same
/// value; a coordinate that is not finite is written as null.
OMCORE_API std::string toJsonString(const Location& location);

/// The location a JSON text describes: the top level must be an object whose values are all
/// numbers (true and false are not) and which holds "lat" and "lon". Anything else gives nothing.
OMCORE_API std::optional<Location> locationFromJsonString(std::string_view jsonString);

}  // namespace omcore
