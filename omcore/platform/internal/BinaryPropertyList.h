#pragma once
// The structural check of a binary property list ("bplist00") made before libplist reads it.
// Internal to the library.

#include <cstddef>
#include <optional>

#include "omcore/platform/Data.h"
#include "omcore/platform/PropertyList.h"

namespace omcore::detail {

/// A binary property list expands to at most this many values (keys included). Objects may be
/// shared, so a small file can describe a tree of billions of values; libplist would build it.
inline constexpr std::size_t kMaximumBinaryPropertyListValues = std::size_t{1} << 18;

/// Why libplist must not be given `bytes` (a list that starts with "bplist00"), or nothing when
/// every object it would read is sound. libplist asserts (and so ends the process) on some damage,
/// reads some objects outside where they may lie and changes some texts silently, so everything
/// it would read is checked here first: the trailer, the offset table, every object reachable
/// from the top one (its kind, its length, its bytes inside the object area), every reference,
/// nesting, cycles and the size of the expanded tree.
///
/// Errors: `malformed` for damage, `unsupportedValue` for a key or string holding U+0000, an
/// archiver UID, a set, or a date outside what the reader can represent, `tooDeep` for nesting
/// deeper than `maximumPropertyListDepth`, `tooLarge` for more than
/// `kMaximumBinaryPropertyListValues` values.
std::optional<PropertyListError> checkBinaryPropertyList(const Data& bytes);

}  // namespace omcore::detail
