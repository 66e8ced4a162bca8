/*
 * Holds a field path as a case plus up to four text parts, whose meaning depends on the case. The
 * factories and the parsing constructor both pass each part through canonicalComposed, so a path
 * comes out the same whichever way it was made. The getters map a part's role to its index, and
 * give an empty text where the case has no such part.
 */
#include "omcore/form/model/FieldAccessPath.h"

#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/core/StringExtensions.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

// The getters return references, so the empty answer needs storage that outlives the call.
const std::string& emptyPathPart() {
  static const std::string empty;
  return empty;
}

// Takes at most four parts, the size of the array; places not given stay empty.
std::array<std::string, 4> composedParts(std::initializer_list<std::string_view> parts) {
  std::array<std::string, 4> result;
  std::size_t index = 0;
  for (std::string_view part : parts) result[index++] = String::canonicalComposed(part);
  return result;
}

}  // namespace

FieldAccessPath::FieldAccessPath(Case kind, std::array<std::string, 4> parts) : case_(kind), parts_(std::move(parts)) {}

FieldAccessPath FieldAccessPath::field(std::string_view linkName) {
  return FieldAccessPath(Case::field, composedParts({linkName}));
}

FieldAccessPath FieldAccessPath::compositeField(std::string_view linkName, std::string_view subFieldLinkName) {
  return FieldAccessPath(Case::compositeField, composedParts({linkName, subFieldLinkName}));
}

FieldAccessPath FieldAccessPath::subFormField(std::string_view linkName, std::string_view entryId,
                                              std::string_view fieldLinkName) {
  return FieldAccessPath(Case::subFormField, composedParts({linkName, entryId, fieldLinkName}));
}

// Here linkName is the field inside the subform and the subform comes second, whereas in
// subFormField linkName is the subform itself. Every getter that picks an index depends on this
// difference.
FieldAccessPath FieldAccessPath::subFormCompositeField(std::string_view linkName, std::string_view subFormLinkName,
                                                       std::string_view entryId, std::string_view subFieldLinkName) {
  return FieldAccessPath(Case::subFormCompositeField,
                         composedParts({linkName, subFormLinkName, entryId, subFieldLinkName}));
}

FieldAccessPath::FieldAccessPath(std::string_view value) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = value.find('.', start);
    // Empty pieces are kept: an empty text gives one empty part, and "a." gives "a" and an empty
    // second part.
    pieces.push_back(value.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    if (pieces.size() == 5) break;  // five parts already: no need to split the rest
    start = dot + 1;
  }
  if (pieces.size() > 4) throw Error(ResponseError::invalidString);
  // The number of parts alone decides the case, so the enumerators must stay ordered by part
  // count, starting at 0: "a.b.c" has three pieces and becomes value 2.
  case_ = static_cast<Case>(pieces.size() - 1);
  for (std::size_t index = 0; index < pieces.size(); ++index) parts_[index] = String::canonicalComposed(pieces[index]);
}

const std::string& FieldAccessPath::subFieldLinkName() const noexcept {
  switch (case_) {
    case Case::compositeField: return parts_[1];
    case Case::subFormCompositeField: return parts_[3];
    default: return emptyPathPart();
  }
}

const std::string& FieldAccessPath::entryId() const noexcept {
  switch (case_) {
    case Case::subFormField: return parts_[1];
    case Case::subFormCompositeField: return parts_[2];
    default: return emptyPathPart();
  }
}

const std::string& FieldAccessPath::subFormLinkName() const noexcept {
  return case_ == Case::subFormCompositeField ? parts_[1] : emptyPathPart();
}

const std::string& FieldAccessPath::fieldLinkName() const noexcept {
  return case_ == Case::subFormField ? parts_[2] : parts_[0];
}

std::string FieldAccessPath::stringValue() const {
  std::string text;
  for (std::size_t index = 0; index < partCount(); ++index) {
    // A dot inside a part would read back as a separator, so "a.b" as a single field name throws
    // instead of turning into a two-part path.
    if (parts_[index].find('.') != std::string::npos) throw Error(ResponseError::invalidString);
    if (index > 0) text += '.';
    text += parts_[index];
  }
  return text;
}

// Gives the name to look up at the top level of the form: the subform for both subform cases,
// otherwise the field itself.
std::string FieldAccessPath::getLinkName(const FieldAccessPath& from) {
  return from.case_ == Case::subFormCompositeField ? from.parts_[1] : from.parts_[0];
}

std::string FieldAccessPath::getLinkNameForV2(const FieldAccessPath& from) {
  const auto& p = from.parts_;
  switch (from.case_) {
    case Case::field: return p[0];
    case Case::compositeField: return p[0] + "." + p[1];
    case Case::subFormField: return p[0] + "." + p[2];
    // The subform is moved to the front and the entry id dropped: parts "addr", "Items", "7",
    // "city" give "Items.addr.city", the same for every row.
    case Case::subFormCompositeField: return p[1] + "." + p[0] + "." + p[3];
  }
  return p[0];
}

std::size_t FieldAccessPath::hashValue() const noexcept {
  // The case goes in first, so a composite path a, b and a field named "a.b" hash from different
  // inputs.
  std::size_t seed = std::hash<int>{}(static_cast<int>(case_));
  for (std::size_t index = 0; index < partCount(); ++index) {
    // Mixing in the running seed makes the order of the parts count, so a, b and b, a take
    // different routes.
    seed ^= std::hash<std::string>{}(parts_[index]) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  }
  return seed;
}

}  // namespace omcore
