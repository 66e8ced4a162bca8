#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// The address of one value-bearing place of a form: a top-level field, a sub-field of a name or
/// address field, a field in one row of a subform, or a sub-field of a name or address field in
/// one row of a subform. Every per-field map of the system is keyed by it.
///
/// Parts are held in Unicode's canonical composed form, so canonically equivalent link names
/// address the same place: equality and hashing compare the held texts.
///
/// The text form joins the parts with "."; a part that holds "." itself could not be read back, so
/// `stringValue()` refuses such a path.
class OMCORE_API FieldAccessPath {
 public:
  /// The cases, in the order that hashing and `caseOrderLess` use.
  enum class Case { field, compositeField, subFormField, subFormCompositeField };

  static FieldAccessPath field(std::string_view linkName);
  static FieldAccessPath compositeField(std::string_view linkName, std::string_view subFieldLinkName);
  static FieldAccessPath subFormField(std::string_view linkName, std::string_view entryId,
                                      std::string_view fieldLinkName);
  /// Note the order: the composite field's link name first, the subform's second.
  static FieldAccessPath subFormCompositeField(std::string_view linkName, std::string_view subFormLinkName,
                                               std::string_view entryId, std::string_view subFieldLinkName);

  /// Reads the text form: one to four parts split at every "." (empty parts kept, an empty text is
  /// a `field` with an empty link name). Five or more parts throw `ResponseError::invalidString`.
  explicit FieldAccessPath(std::string_view value);

  Case kind() const noexcept { return case_; }

  /// The first part of every case: the field's link name (the composite field's in the last case,
  /// the subform's in the third).
  const std::string& linkName() const noexcept { return parts_[0]; }
  /// The sub-field of the second and fourth cases; empty for the others.
  const std::string& subFieldLinkName() const noexcept;
  /// The row of the third and fourth cases; empty for the others.
  const std::string& entryId() const noexcept;
  /// The subform of the fourth case; empty for the others.
  const std::string& subFormLinkName() const noexcept;

  /// The link name of the field itself, leaving sub-fields aside: the template field's for a
  /// subform field, `linkName()` for the other cases.
  const std::string& fieldLinkName() const noexcept;

  /// The parts joined with ".". Throws `ResponseError::invalidString` when a part holds ".", since
  /// that text would read back as another path.
  std::string stringValue() const;

  /// The link name of the top-level field of the form that holds the place: the subform's for the
  /// fourth case, `linkName()` for the others.
  static std::string getLinkName(const FieldAccessPath& from);
  /// The short dotted name of the newer server interfaces: row ids dropped, a subform name leading.
  static std::string getLinkNameForV2(const FieldAccessPath& from);

  /// The ordering of paths by case alone: every `field` before every `compositeField`, and so on;
  /// two paths of one case are unordered. A stable sort with it keeps paths of one case in their
  /// order. It is deliberately not `operator<`: an ordered container keyed by it would take all
  /// paths of one case for one key.
  static bool caseOrderLess(const FieldAccessPath& a, const FieldAccessPath& b) noexcept {
    return a.case_ < b.case_;
  }

  std::size_t hashValue() const noexcept;

  friend bool operator==(const FieldAccessPath&, const FieldAccessPath&) = default;

 private:
  FieldAccessPath(Case kind, std::array<std::string, 4> parts);

  std::size_t partCount() const noexcept { return static_cast<std::size_t>(case_) + 1; }

  Case case_ = Case::field;
  std::array<std::string, 4> parts_;
};

}  // namespace omcore

template <>
struct std::hash<omcore::FieldAccessPath> {
  std::size_t operator()(const omcore::FieldAccessPath& path) const noexcept { return path.hashValue(); }
};
