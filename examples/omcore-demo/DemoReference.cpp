// The subcommands over the library's built-in reference tables: they need no platform.

#include <nlohmann/json.hpp>

#include "examples/omcore-demo/DemoCommands.h"
#include "omcore/reference/CountryAssetHelper.h"
#include "omcore/reference/PhoneCodeAssetHelper.h"

namespace omcore::demo {
namespace {

JSON textOrNull(const std::optional<std::string>& text) { return text ? JSON(*text) : JSON(nullptr); }

}  // namespace

// Settles the region first, then looks up, validates and normalises the number for it. Only a
// region the table does not know is a failure; a number that is not valid still exits with success
// and says so in the output.
int runPhone(const DemoOptions& options, DemoOutput& output) {
  const std::string& number = options.phoneNumber;
  std::optional<std::string> region = options.region;
  std::optional<std::string> nationalNumber;
  if (region) {
    if (!PhoneCodeAssetHelper::choiceForRegion(*region)) {
      return output.fail(exitUnexpectedAnswer, "phone: the calling-code table has no region " + *region + " (region keys are such as in or gb)");
    }
  } else {
    // Without a region the number names its own: "+" and a calling code.
    auto parsed = PhoneCodeAssetHelper::parse(number);
    // For "+1 876 555 1234" the region becomes jm and the rest of the number " 555 1234", its
    // leading blank kept. When no calling code is found, region stays unset and the lookups below
    // are skipped.
    if (parsed.callingCode) {
      region = parsed.callingCode->key;
      nationalNumber = parsed.phoneNumber;
    }
  }

  std::optional<std::string> callingCode;
  std::optional<std::string> regionName;
  std::optional<std::string> e164;
  bool valid = false;
  if (region) {
    callingCode = PhoneCodeAssetHelper::callingCode(*region);
    if (auto entry = PhoneCodeAssetHelper::phoneCode(PhoneCodeAssetHelper::choiceForRegion(*region))) {
      regionName = entry->displayName;
    }
    valid = PhoneCodeAssetHelper::isValidForRegion(number, *region);
    // Normalised only once the number has passed validation, so a number that is not valid has no
    // E.164 form.
    if (valid) e164 = PhoneCodeAssetHelper::normaliseForRegion(number, *region);
  }

  output.heading("Phone number");
  output.line("  number: " + number);
  output.line("  region: " + (region ? *region + (regionName ? " (" + *regionName + ")" : "") : "unknown"));
  output.line("  calling code: " + callingCode.value_or("unknown"));
  // Quoted so that a leading blank stays visible. The line is missing when the region was given as
  // an option, because the number is not parsed then.
  if (nationalNumber) output.line("  after the calling code: \"" + *nationalNumber + "\"");
  output.line("  E.164: " + e164.value_or("(none: not a possible number for the region)"));
  output.line(std::string("  valid: ") + (valid ? "yes" : "no"));
  output.value(JSON{{"number", number},
                    {"region", textOrNull(region)},
                    {"regionName", textOrNull(regionName)},
                    {"callingCode", textOrNull(callingCode)},
                    {"nationalNumber", textOrNull(nationalNumber)},
                    {"e164", textOrNull(e164)},
                    {"isValid", valid}});
  return exitSuccess;
}

// Tries the text as a code first and as a name second, and matchedBy records which one succeeded.
int runCountry(const DemoOptions& options, DemoOutput& output) {
  const std::string& text = options.countryText;
  std::string matchedBy = "code";
  auto country = CountryAssetHelper::getCountryPairForKey(text);
  if (!country) {
    matchedBy = "name";
    country = CountryAssetHelper::getCountryPairForValue(text);
  }
  if (!country) {
    // The JSON answer, with a null country and no matchedBy, is handed over before the failure is
    // reported.
    output.value(JSON{{"text", text}, {"country", nullptr}});
    return output.fail(exitUnexpectedAnswer, "country: no country has the code or name \"" + text + "\"");
  }
  output.heading("Country");
  output.line("  " + country->key + ": " + country->value + " (matched by " + matchedBy + ")");
  output.value(JSON{{"text", text}, {"country", JSON{{"key", country->key}, {"value", country->value}}},
                    {"matchedBy", matchedBy}});
  return exitSuccess;
}

}  // namespace omcore::demo
