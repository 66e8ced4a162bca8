#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/reference/Choice.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// One region of the calling-code table.
struct OMCORE_API PhoneCode {
  /// "+" and the calling code's digits, e.g. "+91".
  std::string code{};
  /// The region's English name, often followed by its own name in parentheses.
  std::string displayName{};
  /// The region key: two lower-case letters, e.g. "in".
  std::string key{};

  /// key = `key`, value = `code`, both with HTML character references decoded.
  Choice choice() const;

  friend bool operator==(const PhoneCode&, const PhoneCode&) = default;
};

/// The regions whose English names start with one letter, in table order.
struct OMCORE_API PhoneCodeGroup {
  std::string letter;
  std::vector<PhoneCode> phoneCodes;

  friend bool operator==(const PhoneCodeGroup&, const PhoneCodeGroup&) = default;
};

/// The calling code `parse` found in a stored number, and the rest of the text.
struct OMCORE_API ParsedPhoneNumber {
  std::optional<Choice> callingCode;
  std::string phoneNumber;

  friend bool operator==(const ParsedPhoneNumber&, const ParsedPhoneNumber&) = default;
};

/// The calling-code table built into the library (243 regions in 26 groups by the initial letter
/// of their English names: "A" to "Z" without "X", then "Å"), and the phone-number operations
/// around it. Numbers are checked and formatted by the phone-number library (one shared instance,
/// with its own metadata).
///
/// A number is *accepted* for a region when the library parses it for that region and the parsed
/// number is a possible number (its length fits the calling code). The library reports no number
/// type without deciding validity, so possibility is the test that stands for "parsed with type
/// detection skipped".
///
/// Several regions share some calling codes (1, 7, 39, 44, 47, 61, 212, 262, 358, 590, 599). Every
/// operation that goes from a calling code to a region tries the code's main region first (1 us,
/// 7 ru, 39 it, 44 gb, 47 no, 61 au, 212 ma, 262 re, 358 fi, 590 gp, 599 cw), then the others in
/// table order, so the answer is the same in every run.
///
/// Comparisons of keys and codes are exact: region keys are lower case and calling codes carry "+",
/// so "IN" or "91" find nothing. Nothing here fails; a missing answer is nothing, or the input
/// returned unchanged. Every operation is safe from any thread; the tables are built once, on
/// first use.
class OMCORE_API PhoneCodeAssetHelper {
 public:
  PhoneCodeAssetHelper() = delete;

  /// The table as groups, in ascending text order of their letters ("A" … "Z", then "Å").
  static const std::vector<PhoneCodeGroup>& phoneCodeList();

  /// `phoneCodeList()` narrowed to the given region keys; nothing or an empty list gives the whole
  /// list. A group is kept only when it holds one of the keys; its entries then stand in the order
  /// of the argument.
  static std::vector<PhoneCodeGroup> phoneCodes(const std::optional<std::vector<std::string>>& for_);

  /// One choice per table entry, in table order: key = the region key, value = "+" and the code.
  static const std::vector<Choice>& phoneCodeChoiceList();

  /// The choice of the region key.
  static std::optional<Choice> choiceForRegion(std::string_view region);
  /// The choice of the calling code ("+44"); for a shared code, its main region.
  static std::optional<Choice> choiceForCallingCode(std::string_view callingCode);
  /// Among the regions of the calling code (main region first), the first that accepts the
  /// number; when none does, the first of them; nothing when no region has the code.
  static std::optional<Choice> choiceForCallingCode(std::string_view callingCode, std::string_view phoneNumberWithCode);

  /// The table entry whose key (HTML references decoded) is the choice's key; its value is not
  /// compared.
  static std::optional<PhoneCode> phoneCode(const std::optional<Choice>& forChoice);

  /// The region key of a calling code ("+91" → "in"); for a shared code, its main region.
  static std::optional<std::string> region(std::string_view for_);
  /// The calling code of a region key ("gb" → "+44").
  static std::optional<std::string> callingCode(std::string_view for_);

  /// Whether the region accepts the number.
  static bool isValidForRegion(std::string_view phoneNumberWithCode, std::string_view region);
  /// Whether one of the regions of the calling code ("+91") accepts the number.
  static bool isValidForCountryCode(std::string_view phoneNumberWithCode, std::string_view countryCode);

  /// The number in E.164 form ("+" and digits) when the region accepts it, else the input unchanged.
  static std::string normaliseForRegion(std::string_view phoneNumberWithCode, std::string_view region);
  /// `normaliseForRegion` with the region of the calling code (its main region for a shared code);
  /// the input unchanged when no region has the code.
  static std::string normaliseForCallingCode(std::string_view phoneNumberWithCode, std::string_view callingCode);

  /// The text after the calling code that a number starts with: "+" and then the code's digits,
  /// which may stand apart ("+1 876 555 1234" after "+1876" is " 555 1234"). Nothing when the
  /// number does not start with "+" and those digits, or the code is not "+" and digits.
  static std::optional<std::string> numberAfterCallingCode(std::string_view phoneNumber, std::string_view callingCode);

  /// Splits a stored number "+<code><rest>" into the region and the rest. The candidates are the
  /// regions whose code's digits begin the number's digits (the ASCII digits alone, so blanks or
  /// dashes inside the code hide nothing: "+1 876 …" is Jamaica's), longest code first, main
  /// region first within a code. The first candidate that accepts the whole text wins; when none
  /// does, the first candidate. The rest is the text with every occurrence of "+" and the
  /// winner's digits removed when the text starts with them; otherwise (the code's digits stand
  /// apart) the text after the code's last digit. Nothing else is stripped (a blank after the code
  /// stays). A text that does not start with "+", or whose digits begin with no code, gives no
  /// choice and the text unchanged.
  static ParsedPhoneNumber parse(std::string_view phoneNumber);
};

}  // namespace omcore
