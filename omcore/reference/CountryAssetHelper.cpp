/*
 * Holds the country table as constants and answers lookups by code or by name from it. Two lists
 * are derived from the table on first use: the choices handed to callers, with the names as
 * written, and a folded copy used for comparing. A lookup folds its argument the same way, finds
 * the first equal entry in the folded copy and returns the choice at the same index. Both lists
 * must therefore keep the table's order and length.
 */
#include "omcore/reference/CountryAssetHelper.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <array>
#include <string>

#include "omcore/core/StringExtensions.h"
#include "omcore/core/internal/ICUText.h"

namespace omcore {

namespace {

// One table row. The views point at string literals, which last as long as the program, so a row
// owns nothing.
struct CountryRow {
  std::string_view code;
  std::string_view name;
};

// 242 of the 249 ISO 3166-1 codes (without aq, bv, gs, hm, pn, tf and um), ordered by code. Names
// are common English names, written as UTF-8 text; no name holds "&".
constexpr std::array<CountryRow, 242> kCountryRows{{
    {"ad", "Andorra"},
    {"ae", "United Arab Emirates"},
    {"af", "Afghanistan"},
    {"ag", "Antigua and Barbuda"},
    {"ai", "Anguilla"},
    {"al", "Albania"},
    {"am", "Armenia"},
    {"ao", "Angola"},
    {"ar", "Argentina"},
    {"as", "American Samoa"},
    {"at", "Austria"},
    {"au", "Australia"},
    {"aw", "Aruba"},
    {"ax", "Åland Islands"},
    {"az", "Azerbaijan"},
    {"ba", "Bosnia and Herzegovina"},
    {"bb", "Barbados"},
    {"bd", "Bangladesh"},
    {"be", "Belgium"},
    {"bf", "Burkina Faso"},
    {"bg", "Bulgaria"},
    {"bh", "Bahrain"},
    {"bi", "Burundi"},
    {"bj", "Benin"},
    {"bl", "Saint Barthélemy"},
    {"bm", "Bermuda"},
    {"bn", "Brunei"},
    {"bo", "Bolivia"},
    {"bq", "Caribbean Netherlands"},
    {"br", "Brazil"},
    {"bs", "Bahamas"},
    {"bt", "Bhutan"},
    {"bw", "Botswana"},
    {"by", "Belarus"},
    {"bz", "Belize"},
    {"ca", "Canada"},
    {"cc", "Cocos"},
    {"cd", "Democratic Republic of the Congo"},
    {"cf", "Central African Republic"},
    {"cg", "Republic of the Congo"},
    {"ch", "Switzerland"},
    {"ci", "Ivory Coast"},
    {"ck", "Cook Islands"},
    {"cl", "Chile"},
    {"cm", "Cameroon"},
    {"cn", "China"},
    {"co", "Colombia"},
    {"cr", "Costa Rica"},
    {"cu", "Cuba"},
    {"cv", "Cape Verde"},
    {"cw", "Curaçao"},
    {"cx", "Christmas Island"},
    {"cy", "Cyprus"},
    {"cz", "Czech Republic"},
    {"de", "Germany"},
    {"dj", "Djibouti"},
    {"dk", "Denmark"},
    {"dm", "Dominica"},
    {"do", "Dominican Republic"},
    {"dz", "Algeria"},
    {"ec", "Ecuador"},
    {"ee", "Estonia"},
    {"eg", "Egypt"},
    {"eh", "Western Sahara"},
    {"er", "Eritrea"},
    {"es", "Spain"},
    {"et", "Ethiopia"},
    {"fi", "Finland"},
    {"fj", "Fiji"},
    {"fk", "Falkland Islands"},
    {"fm", "Micronesia"},
    {"fo", "Faroe Islands"},
    {"fr", "France"},
    {"ga", "Gabon"},
    {"gb", "United Kingdom"},
    {"gd", "Grenada"},
    {"ge", "Georgia"},
    {"gf", "French Guiana"},
    {"gg", "Guernsey"},
    {"gh", "Ghana"},
    {"gi", "Gibraltar"},
    {"gl", "Greenland"},
    {"gm", "Gambia"},
    {"gn", "Guinea"},
    {"gp", "Guadeloupe"},
    {"gq", "Equatorial Guinea"},
    {"gr", "Greece"},
    {"gt", "Guatemala"},
    {"gu", "Guam"},
    {"gw", "Guinea-Bissau"},
    {"gy", "Guyana"},
    {"hk", "Hong Kong"},
    {"hn", "Honduras"},
    {"hr", "Croatia"},
    {"ht", "Haiti"},
    {"hu", "Hungary"},
    {"id", "Indonesia"},
    {"ie", "Ireland"},
    {"il", "Israel"},
    {"im", "Isle of Man"},
    {"in", "India"},
    {"io", "British Indian Ocean Territory"},
    {"iq", "Iraq"},
    {"ir", "Iran"},
    {"is", "Iceland"},
    {"it", "Italy"},
    {"je", "Jersey"},
    {"jm", "Jamaica"},
    {"jo", "Jordan"},
    {"jp", "Japan"},
    {"ke", "Kenya"},
    {"kg", "Kyrgyzstan"},
    {"kh", "Cambodia"},
    {"ki", "Kiribati"},
    {"km", "Comoros"},
    {"kn", "Saint Kitts and Nevis"},
    {"kp", "North Korea"},
    {"kr", "South Korea"},
    {"kw", "Kuwait"},
    {"ky", "Cayman Islands"},
    {"kz", "Kazakhstan"},
    {"la", "Laos"},
    {"lb", "Lebanon"},
    {"lc", "Saint Lucia"},
    {"li", "Liechtenstein"},
    {"lk", "Sri Lanka"},
    {"lr", "Liberia"},
    {"ls", "Lesotho"},
    {"lt", "Lithuania"},
    {"lu", "Luxembourg"},
    {"lv", "Latvia"},
    {"ly", "Libya"},
    {"ma", "Morocco"},
    {"mc", "Monaco"},
    {"md", "Moldova"},
    {"me", "Montenegro"},
    {"mf", "Saint Martin"},
    {"mg", "Madagascar"},
    {"mh", "Marshall Islands"},
    {"mk", "Macedonia"},
    {"ml", "Mali"},
    {"mm", "Myanmar"},
    {"mn", "Mongolia"},
    {"mo", "Macau"},
    {"mp", "Northern Mariana Islands"},
    {"mq", "Martinique"},
    {"mr", "Mauritania"},
    {"ms", "Montserrat"},
    {"mt", "Malta"},
    {"mu", "Mauritius"},
    {"mv", "Maldives"},
    {"mw", "Malawi"},
    {"mx", "Mexico"},
    {"my", "Malaysia"},
    {"mz", "Mozambique"},
    {"na", "Namibia"},
    {"nc", "New Caledonia"},
    {"ne", "Niger"},
    {"nf", "Norfolk Island"},
    {"ng", "Nigeria"},
    {"ni", "Nicaragua"},
    {"nl", "Netherlands"},
    {"no", "Norway"},
    {"np", "Nepal"},
    {"nr", "Nauru"},
    {"nu", "Niue"},
    {"nz", "New Zealand"},
    {"om", "Oman"},
    {"pa", "Panama"},
    {"pe", "Peru"},
    {"pf", "French Polynesia"},
    {"pg", "Papua New Guinea"},
    {"ph", "Philippines"},
    {"pk", "Pakistan"},
    {"pl", "Poland"},
    {"pm", "Saint Pierre and Miquelon"},
    {"pr", "Puerto Rico"},
    {"ps", "Palestine"},
    {"pt", "Portugal"},
    {"pw", "Palau"},
    {"py", "Paraguay"},
    {"qa", "Qatar"},
    {"re", "Réunion"},
    {"ro", "Romania"},
    {"rs", "Serbia"},
    {"ru", "Russia"},
    {"rw", "Rwanda"},
    {"sa", "Saudi Arabia"},
    {"sb", "Solomon Islands"},
    {"sc", "Seychelles"},
    {"sd", "Sudan"},
    {"se", "Sweden"},
    {"sg", "Singapore"},
    {"sh", "Saint Helena"},
    {"si", "Slovenia"},
    {"sj", "Svalbard and Jan Mayen"},
    {"sk", "Slovakia"},
    {"sl", "Sierra Leone"},
    {"sm", "San Marino"},
    {"sn", "Senegal"},
    {"so", "Somalia"},
    {"sr", "Suriname"},
    {"ss", "South Sudan"},
    {"st", "São Tomé and Príncipe"},
    {"sv", "El Salvador"},
    {"sx", "Sint Maarten"},
    {"sy", "Syria"},
    {"sz", "Swaziland"},
    {"tc", "Turks and Caicos Islands"},
    {"td", "Chad"},
    {"tg", "Togo"},
    {"th", "Thailand"},
    {"tj", "Tajikistan"},
    {"tk", "Tokelau"},
    {"tl", "Timor-Leste"},
    {"tm", "Turkmenistan"},
    {"tn", "Tunisia"},
    {"to", "Tonga"},
    {"tr", "Türkiye"},
    {"tt", "Trinidad and Tobago"},
    {"tv", "Tuvalu"},
    {"tw", "Taiwan"},
    {"tz", "Tanzania"},
    {"ua", "Ukraine"},
    {"ug", "Uganda"},
    {"us", "United States"},
    {"uy", "Uruguay"},
    {"uz", "Uzbekistan"},
    {"va", "Vatican City"},
    {"vc", "Saint Vincent and the Grenadines"},
    {"ve", "Venezuela"},
    {"vg", "British Virgin Islands"},
    {"vi", "U.S. Virgin Islands"},
    {"vn", "Vietnam"},
    {"vu", "Vanuatu"},
    {"wf", "Wallis and Futuna"},
    {"ws", "Samoa"},
    {"ye", "Yemen"},
    {"yt", "Mayotte"},
    {"za", "South Africa"},
    {"zm", "Zambia"},
    {"zw", "Zimbabwe"},
}};

// The form both sides of a lookup are compared in: lower-cased with the root locale's full case
// mapping, then in normalisation form C, so canonically equivalent texts compare equal.
std::string comparisonForm(std::string_view text) {
  icu::UnicodeString value = detail::fromUTF8(text);
  // Root-locale casing maps "I" to "i" whatever the device's locale is. Under Turkish rules it
  // would become a dotless "ı", and "INDIA" would no longer match "india".
  value.toLower(icu::Locale::getRoot());
  // ICU reports failures through this variable and its functions return early when handed a failed
  // status, so it has to start as U_ZERO_ERROR.
  UErrorCode status = U_ZERO_ERROR;
  // The normaliser is a shared instance that belongs to ICU and must not be deleted.
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_SUCCESS(status)) {
    // Composing comes after lower-casing: "U" followed by U+0308 first becomes "u" plus U+0308 and
    // then the single "ü", which is what the folded name of Türkiye holds.
    icu::UnicodeString normalized = nfc->normalize(value, status);
    if (U_SUCCESS(status)) return detail::toUTF8(normalized);
  }
  // Reached when ICU cannot supply or apply the normaliser. Case is still ignored then, but
  // composed and decomposed spellings of one text compare as different.
  return detail::toUTF8(value);
}

// The comparison forms of one row. They are owned strings because they are computed, unlike the
// views in the table.
struct FoldedCountry {
  std::string code;
  std::string name;
};

// Folds the whole table on the first call and keeps the result, so that a lookup has just its own
// argument to fold. Entry i comes from row i of kCountryRows, a position firstMatch relies on.
const std::vector<FoldedCountry>& foldedCountries() {
  // C++ initialises a function-local static once, and threads that arrive meanwhile wait for the
  // lambda to finish, so none of them sees a partly filled vector.
  static const std::vector<FoldedCountry> folded = [] {
    std::vector<FoldedCountry> result;
    result.reserve(kCountryRows.size());
    for (const auto& row : kCountryRows) result.push_back(FoldedCountry{comparisonForm(row.code), comparisonForm(row.name)});
    return result;
  }();
  return folded;
}

// Scans one folded column, picked by the member pointer, which lets the code and name lookups
// share this loop. For example, "INDIA" folds to "india", equals the name in the row of "in", and
// gives (in, India) with the spelling of the table. An empty argument folds to an empty text,
// which no row holds, so it finds nothing.
std::optional<Choice> firstMatch(std::string_view argument, std::string FoldedCountry::*field) {
  const std::string wanted = comparisonForm(argument);
  const auto& folded = foldedCountries();
  for (std::size_t i = 0; i < folded.size(); ++i) {
    // The index carries over because both lists are filled from kCountryRows in order with no row
    // skipped. Sorting or filtering just one of them would return the wrong country.
    if (folded[i].*field == wanted) return CountryAssetHelper::countryList()[i];
  }
  return std::nullopt;
}

}  // namespace

// Callers get a reference to one shared list, built on the first call. The Choice constructor used
// here decodes character references; the names pass through unchanged because none holds "&", a
// rule that new rows have to keep.
const std::vector<Choice>& CountryAssetHelper::countryList() {
  static const std::vector<Choice> list = [] {
    std::vector<Choice> result;
    result.reserve(kCountryRows.size());
    for (const auto& row : kCountryRows) {
      result.push_back(Choice(row.code, row.name));
    }
    return result;
  }();
  return list;
}

// Compares with the code column alone, so "India" finds nothing here.
std::optional<Choice> CountryAssetHelper::getCountryPairForKey(std::string_view forKey) {
  return firstMatch(forKey, &FoldedCountry::code);
}

// The whole name has to match: "Congo" finds nothing, although two names contain it.
std::optional<Choice> CountryAssetHelper::getCountryPairForValue(std::string_view forValue) {
  return firstMatch(forValue, &FoldedCountry::name);
}

}  // namespace omcore
