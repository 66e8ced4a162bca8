#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "omcore/platform/Export.h"

namespace omcore {

/// The options of a lookup field as the server sends them for offline use: the header line's
/// names in order, and one list of field texts per data line, in line order. A row need not have
/// as many fields as there are headers.
struct OMCORE_API CSVModel {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> values;

  friend bool operator==(const CSVModel&, const CSVModel&) = default;
};

/// Reads the server's option text, a narrow form of CSV:
///
/// - lines end at LF or CR LF; blank lines are skipped;
/// - the first line holds the header names, separated by commas, taken as they stand (no quotes
///   removed, no trimming); empty names are dropped;
/// - every further line is a list of fields, each in double quotes, separated by commas; inside a
///   field a backslash escapes the character after it ("\\" is a backslash, "\"" a quote), and a
///   backslash at the end of a line is dropped. A field ends only at an unescaped quote, comma,
///   quote, so a comma inside a field stays in it. A line of fewer than two characters holds no
///   field and is skipped; a line missing its quotes still loses its first and last character.
///
/// Reading never fails: no line gives headers [] and values [[]] (one row without fields), a
/// header line alone gives values [].
struct OMCORE_API CSVParser {
  CSVParser() = delete;

  static CSVModel parse(std::string_view text);
  /// Independent copies of `subStrings`, in order.
  static std::vector<std::string> convertStringFrom(const std::vector<std::string_view>& subStrings);
  /// The text `parse` reads back as `model`, when the model is plain: every header non-empty and
  /// without comma, CR or LF, every row with at least one field, no field holding CR or LF.
  /// Headers are joined with commas, each field is quoted with "\" and """ escaped; lines end in LF.
  static std::string format(const CSVModel& model);
};

}  // namespace omcore
