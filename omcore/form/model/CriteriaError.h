#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// A criteria text that cannot be read, or a criteria tree that cannot be rendered into SQL.
/// Thrown wrapped in `omcore::Error`. It lives beside the condition nodes so that the form reader,
/// which keeps a field without condition when its criteria do not read, can report it. The parse cases say where reading stopped (`position`, in
/// user-perceived characters from 0); the render cases have no position.
struct OMCORE_API CriteriaError {
  enum class Kind {
    // Reading a criteria text.
    /// A token the grammar requires at this place (a ")" after a group, the "(" of a method) is
    /// missing.
    tokenNotFound,
    /// The token after "in", "last" / "next" / "this", a count, or "is" ("is not") is none of
    /// those the form accepts.
    notAValidToken,
    /// A comparison, "(" or "!" was expected (at the start, after "&&", "||", "!" or "(", or after
    /// a comparison that has no value).
    operandExpected,
    /// The text goes on after a complete criterion ("12 == 5 )").
    unexpectedToken,
    /// A character the language has no use for (a quote, a comma, a minus sign, ...).
    unexpectedCharacter,
    /// A count or compared number that is not a whole number in range, or a decimal that does not
    /// read as one.
    invalidNumber,
    /// Groups and negations nest deeper than `maximumNesting`, or the text holds more than
    /// `maximumComparisons` comparisons.
    tooComplex,
    /// The text is longer than `maximumLength` bytes; it is refused before it is read.
    tooLong,
    // Rendering a tree.
    /// A `between` date condition without its end date.
    betweenWithoutEndDate,
    /// A date text that the field's date pattern does not read.
    invalidDate,
    /// A relative date so far away that it leaves the years 1 to 9999.
    dateOutOfRange,
    /// A host-written condition text that could break the fragment around it (a ";", a
    /// parameter marker, a comment, unbalanced quotes or brackets).
    invalidQuery,
  };

  // The bounds keep every text that reads within what SQLite accepts of the fragment it renders,
  // with room for the statement around it: each "(" or "!" costs SQLite's parser stack (100
  // entries) up to six entries where it follows a pending OR and AND, and each comparison one level
  // of expression depth (at most 1,000).
  /// How deep "(" and "!" may nest in one criteria text.
  static constexpr int maximumNesting = 10;
  /// How many comparisons one criteria text may hold.
  static constexpr int maximumComparisons = 500;
  /// How many bytes one criteria text may hold.
  static constexpr std::size_t maximumLength = 32768;

  Kind kind = Kind::tokenNotFound;
  /// Where reading stopped: the index of the offending token's first character; -1 when rendering.
  std::int64_t position = -1;
  /// What was found or refused, for logs ("end of text", "\"days\"", a date text, ...).
  std::string message;

  /// Whether the criteria text itself is malformed (as opposed to the tree not rendering).
  bool isParseError() const noexcept { return kind <= Kind::tooLong; }

  /// Compares kind and position; the message is only for reading.
  friend bool operator==(const CriteriaError& a, const CriteriaError& b) {
    return a.kind == b.kind && a.position == b.position;
  }
};

/// "CriteriaError.tokenNotFound at 7: expected \")\", found end of text" and the like, for logs.
OMCORE_API std::string errorDescription(const CriteriaError& error);

/// The text a failed criteria reading leaves in a log. A criteria text compares fields with values
/// taken from records, and the messages quote it: with `withValues` false only the error's case and
/// position are written ("CriteriaError.unexpectedCharacter at 6"), and an error of another type
/// (from a reader installed by someone else) gives only its type name. With `withValues` true, the
/// error's whole description.
OMCORE_API std::string criteriaFailureLogText(const Error& error, bool withValues);

}  // namespace omcore
