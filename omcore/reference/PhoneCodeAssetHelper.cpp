/*
 * Answers questions about regions and calling codes from a fixed table, and uses libphonenumber to
 * check, format and split phone numbers. Two lists are built from the table on first use and then
 * shared: one grouped by letter for display, one flat for lookups. Lookups by calling code go
 * through `regionsOfCallingCode`, which puts the main region first, so the first entry is the
 * default answer. Whether a number fits is decided in `acceptedNumber` alone. Nothing else is
 * remembered between calls, so the functions can be called in any order.
 */
#include "omcore/reference/PhoneCodeAssetHelper.h"

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <map>

#include "omcore/core/StringExtensions.h"

namespace omcore {

namespace {

// One region of the table. The views point at string literals, which live as long as the program,
// so a row owns nothing.
struct PhoneCodeRow {
  // Text and not a single char, because "Å" takes two bytes in UTF-8.
  std::string_view group;
  std::string_view key;
  std::string_view displayName;
  // Without the plus sign; both list builders put "+" in front, and every lookup by code expects
  // it there.
  int code;
};

// The calling-code table, in table order: groups by the initial letter of the English name, the
// regions of a group alphabetically (Kosovo before Kiribati). Calling codes are the E.164 country
// codes; members of the North American Numbering Plan other than the United States, Canada,
// Puerto Rico and the Dominican Republic carry 1 and their area code. Native names written right
// to left end with U+200E LEFT-TO-RIGHT MARK, so the closing parenthesis stays in place.
constexpr std::array<PhoneCodeRow, 243> kPhoneCodeRows{{
    {"A", "af", "Afghanistan (افغانستان\u200E)", 93},
    {"A", "al", "Albania (Shqipëri)", 355},
    {"A", "dz", "Algeria (الجزائر\u200E)", 213},
    {"A", "as", "American Samoa", 1684},
    {"A", "ad", "Andorra", 376},
    {"A", "ao", "Angola", 244},
    {"A", "ai", "Anguilla", 1264},
    {"A", "ag", "Antigua and Barbuda", 1268},
    {"A", "ar", "Argentina", 54},
    {"A", "am", "Armenia (Հայաստան)", 374},
    {"A", "aw", "Aruba", 297},
    {"A", "au", "Australia", 61},
    {"A", "at", "Austria (Österreich)", 43},
    {"A", "az", "Azerbaijan (Azərbaycan)", 994},

    {"B", "bs", "Bahamas", 1242},
    {"B", "bh", "Bahrain (البحرين\u200E)", 973},
    {"B", "bd", "Bangladesh (বাংলাদেশ)", 880},
    {"B", "bb", "Barbados", 1246},
    {"B", "by", "Belarus (Беларусь)", 375},
    {"B", "be", "Belgium (België)", 32},
    {"B", "bz", "Belize", 501},
    {"B", "bj", "Benin (Bénin)", 229},
    {"B", "bm", "Bermuda", 1441},
    {"B", "bt", "Bhutan (འབྲུག)", 975},
    {"B", "bo", "Bolivia", 591},
    {"B", "ba", "Bosnia and Herzegovina (Босна и Херцеговина)", 387},
    {"B", "bw", "Botswana", 267},
    {"B", "br", "Brazil (Brasil)", 55},
    {"B", "io", "British Indian Ocean Territory", 246},
    {"B", "vg", "British Virgin Islands", 1284},
    {"B", "bn", "Brunei", 673},
    {"B", "bg", "Bulgaria (България)", 359},
    {"B", "bf", "Burkina Faso", 226},
    {"B", "bi", "Burundi (Uburundi)", 257},

    {"C", "kh", "Cambodia (កម្ពុជា)", 855},
    {"C", "cm", "Cameroon (Cameroun)", 237},
    {"C", "ca", "Canada", 1},
    {"C", "cv", "Cape Verde (Kabu Verdi)", 238},
    {"C", "bq", "Caribbean Netherlands", 599},
    {"C", "ky", "Cayman Islands", 1345},
    {"C", "cf", "Central African Republic (République centrafricaine)", 236},
    {"C", "td", "Chad (Tchad)", 235},
    {"C", "cl", "Chile", 56},
    {"C", "cn", "China (中国)", 86},
    {"C", "cx", "Christmas Island", 61},
    {"C", "cc", "Cocos (Keeling) Islands", 61},
    {"C", "co", "Colombia", 57},
    {"C", "km", "Comoros (جزر القمر\u200E)", 269},
    {"C", "cd", "Congo (DRC) (Jamhuri ya Kidemokrasia ya Kongo)", 243},
    {"C", "cg", "Congo (Republic) (Congo-Brazzaville)", 242},
    {"C", "ck", "Cook Islands", 682},
    {"C", "cr", "Costa Rica", 506},
    {"C", "ci", "Côte d\u2019Ivoire", 225},
    {"C", "hr", "Croatia (Hrvatska)", 385},
    {"C", "cu", "Cuba", 53},
    {"C", "cw", "Curaçao", 599},
    {"C", "cy", "Cyprus (Κύπρος)", 357},
    {"C", "cz", "Czech Republic (Česká republika)", 420},

    {"D", "dk", "Denmark (Danmark)", 45},
    {"D", "dj", "Djibouti", 253},
    {"D", "dm", "Dominica", 1767},
    {"D", "do", "Dominican Republic (República Dominicana)", 1},

    {"E", "ec", "Ecuador", 593},
    {"E", "eg", "Egypt (مصر\u200E)", 20},
    {"E", "sv", "El Salvador", 503},
    {"E", "gq", "Equatorial Guinea (Guinea Ecuatorial)", 240},
    {"E", "er", "Eritrea", 291},
    {"E", "ee", "Estonia (Eesti)", 372},
    {"E", "et", "Ethiopia", 251},

    {"F", "fk", "Falkland Islands (Islas Malvinas)", 500},
    {"F", "fo", "Faroe Islands (Føroyar)", 298},
    {"F", "fj", "Fiji", 679},
    {"F", "fi", "Finland (Suomi)", 358},
    {"F", "fr", "France", 33},
    {"F", "gf", "French Guiana (Guyane française)", 594},
    {"F", "pf", "French Polynesia (Polynésie française)", 689},

    {"G", "ga", "Gabon", 241},
    {"G", "gm", "Gambia", 220},
    {"G", "ge", "Georgia (საქართველო)", 995},
    {"G", "de", "Germany (Deutschland)", 49},
    {"G", "gh", "Ghana (Gaana)", 233},
    {"G", "gi", "Gibraltar", 350},
    {"G", "gr", "Greece (Ελλάδα)", 30},
    {"G", "gl", "Greenland (Kalaallit Nunaat)", 299},
    {"G", "gd", "Grenada", 1473},
    {"G", "gp", "Guadeloupe", 590},
    {"G", "gu", "Guam", 1671},
    {"G", "gt", "Guatemala", 502},
    {"G", "gg", "Guernsey", 44},
    {"G", "gn", "Guinea (Guinée)", 224},
    {"G", "gw", "Guinea-Bissau (Guiné Bissau)", 245},
    {"G", "gy", "Guyana", 592},

    {"H", "ht", "Haiti", 509},
    {"H", "hn", "Honduras", 504},
    {"H", "hk", "Hong Kong (香港)", 852},
    {"H", "hu", "Hungary (Magyarország)", 36},

    {"I", "is", "Iceland (Ísland)", 354},
    {"I", "in", "India (भारत)", 91},
    {"I", "id", "Indonesia", 62},
    {"I", "ir", "Iran (ایران\u200E)", 98},
    {"I", "iq", "Iraq (العراق\u200E)", 964},
    {"I", "ie", "Ireland", 353},
    {"I", "im", "Isle of Man", 44},
    {"I", "il", "Israel (ישראל\u200E)", 972},
    {"I", "it", "Italy (Italia)", 39},

    {"J", "jm", "Jamaica", 1876},
    {"J", "jp", "Japan (日本)", 81},
    {"J", "je", "Jersey", 44},
    {"J", "jo", "Jordan (الأردن\u200E)", 962},

    {"K", "kz", "Kazakhstan (Казахстан)", 7},
    {"K", "ke", "Kenya", 254},
    {"K", "xk", "Kosovo", 383},
    {"K", "ki", "Kiribati", 686},
    {"K", "kw", "Kuwait (الكويت\u200E)", 965},
    {"K", "kg", "Kyrgyzstan (Кыргызстан)", 996},

    {"L", "la", "Laos (ລາວ)", 856},
    {"L", "lv", "Latvia (Latvija)", 371},
    {"L", "lb", "Lebanon (لبنان\u200E)", 961},
    {"L", "ls", "Lesotho", 266},
    {"L", "lr", "Liberia", 231},
    {"L", "ly", "Libya (ليبيا\u200E)", 218},
    {"L", "li", "Liechtenstein", 423},
    {"L", "lt", "Lithuania (Lietuva)", 370},
    {"L", "lu", "Luxembourg", 352},

    {"M", "mo", "Macau (澳門)", 853},
    {"M", "mk", "Macedonia (FYROM) (Македонија)", 389},
    {"M", "mg", "Madagascar (Madagasikara)", 261},
    {"M", "mw", "Malawi", 265},
    {"M", "my", "Malaysia", 60},
    {"M", "mv", "Maldives", 960},
    {"M", "ml", "Mali", 223},
    {"M", "mt", "Malta", 356},
    {"M", "mh", "Marshall Islands", 692},
    {"M", "mq", "Martinique", 596},
    {"M", "mr", "Mauritania (موريتانيا\u200E)", 222},
    {"M", "mu", "Mauritius (Moris)", 230},
    {"M", "yt", "Mayotte", 262},
    {"M", "mx", "Mexico (México)", 52},
    {"M", "fm", "Micronesia", 691},
    {"M", "md", "Moldova (Republica Moldova)", 373},
    {"M", "mc", "Monaco", 377},
    {"M", "mn", "Mongolia (Монгол)", 976},
    {"M", "me", "Montenegro (Crna Gora)", 382},
    {"M", "ms", "Montserrat", 1664},
    {"M", "ma", "Morocco (المغرب\u200E)", 212},
    {"M", "mz", "Mozambique (Moçambique)", 258},
    {"M", "mm", "Myanmar (Burma) (မြန်မာ)", 95},

    {"N", "na", "Namibia (Namibië)", 264},
    {"N", "nr", "Nauru", 674},
    {"N", "np", "Nepal (नेपाल)", 977},
    {"N", "nl", "Netherlands (Nederland)", 31},
    {"N", "nc", "New Caledonia (Nouvelle-Calédonie)", 687},
    {"N", "nz", "New Zealand", 64},
    {"N", "ni", "Nicaragua", 505},
    {"N", "ne", "Niger (Nijar)", 227},
    {"N", "ng", "Nigeria", 234},
    {"N", "nu", "Niue", 683},
    {"N", "nf", "Norfolk Island", 672},
    {"N", "kp", "North Korea (조선 민주주의 인민 공화국)", 850},
    {"N", "mp", "Northern Mariana Islands", 1670},
    {"N", "no", "Norway (Norge)", 47},

    {"O", "om", "Oman (عُمان\u200E)", 968},

    {"P", "pk", "Pakistan (پاکستان\u200E)", 92},
    {"P", "pw", "Palau", 680},
    {"P", "ps", "Palestine (فلسطين\u200E)", 970},
    {"P", "pa", "Panama (Panamá)", 507},
    {"P", "pg", "Papua New Guinea", 675},
    {"P", "py", "Paraguay", 595},
    {"P", "pe", "Peru (Perú)", 51},
    {"P", "ph", "Philippines", 63},
    {"P", "pl", "Poland (Polska)", 48},
    {"P", "pt", "Portugal", 351},
    {"P", "pr", "Puerto Rico", 1},

    {"Q", "qa", "Qatar (قطر\u200E)", 974},

    {"R", "re", "Réunion (La Réunion)", 262},
    {"R", "ro", "Romania (România)", 40},
    {"R", "ru", "Russia (Россия)", 7},
    {"R", "rw", "Rwanda", 250},

    {"S", "bl", "Saint Barthélemy (Saint-Barthélemy)", 590},
    {"S", "sh", "Saint Helena", 290},
    {"S", "kn", "Saint Kitts and Nevis", 1869},
    {"S", "lc", "Saint Lucia", 1758},
    {"S", "mf", "Saint Martin (Saint-Martin (partie française))", 590},
    {"S", "pm", "Saint Pierre and Miquelon (Saint-Pierre-et-Miquelon)", 508},
    {"S", "vc", "Saint Vincent and the Grenadines", 1784},
    {"S", "ws", "Samoa", 685},
    {"S", "sm", "San Marino", 378},
    {"S", "st", "São Tomé and Príncipe (São Tomé e Príncipe)", 239},
    {"S", "sa", "Saudi Arabia (المملكة العربية السعودية\u200E)", 966},
    {"S", "sn", "Senegal (Sénégal)", 221},
    {"S", "rs", "Serbia (Србија)", 381},
    {"S", "sc", "Seychelles", 248},
    {"S", "sl", "Sierra Leone", 232},
    {"S", "sg", "Singapore", 65},
    {"S", "sx", "Sint Maarten", 1721},
    {"S", "sk", "Slovakia (Slovensko)", 421},
    {"S", "si", "Slovenia (Slovenija)", 386},
    {"S", "sb", "Solomon Islands", 677},
    {"S", "so", "Somalia (Soomaaliya)", 252},
    {"S", "za", "South Africa", 27},
    {"S", "kr", "South Korea (대한민국)", 82},
    {"S", "ss", "South Sudan (جنوب السودان\u200E)", 211},
    {"S", "es", "Spain (España)", 34},
    {"S", "lk", "Sri Lanka (ශ්\u200Dරී ලංකාව)", 94},
    {"S", "sd", "Sudan (السودان\u200E)", 249},
    {"S", "sr", "Suriname", 597},
    {"S", "sj", "Svalbard and Jan Mayen", 47},
    {"S", "sz", "Swaziland", 268},
    {"S", "se", "Sweden (Sverige)", 46},
    {"S", "ch", "Switzerland (Schweiz)", 41},
    {"S", "sy", "Syria (سوريا\u200E)", 963},

    {"T", "tw", "Taiwan (台灣)", 886},
    {"T", "tj", "Tajikistan", 992},
    {"T", "tz", "Tanzania", 255},
    {"T", "th", "Thailand (ไทย)", 66},
    {"T", "tl", "Timor-Leste", 670},
    {"T", "tg", "Togo", 228},
    {"T", "tk", "Tokelau", 690},
    {"T", "to", "Tonga", 676},
    {"T", "tt", "Trinidad and Tobago", 1868},
    {"T", "tn", "Tunisia (تونس\u200E)", 216},
    {"T", "tr", "Turkey (Türkiye)", 90},
    {"T", "tm", "Turkmenistan", 993},
    {"T", "tc", "Turks and Caicos Islands", 1649},
    {"T", "tv", "Tuvalu", 688},

    {"U", "vi", "U.S. Virgin Islands", 1340},
    {"U", "ug", "Uganda", 256},
    {"U", "ua", "Ukraine (Україна)", 380},
    {"U", "ae", "United Arab Emirates (الإمارات العربية المتحدة\u200E)", 971},
    {"U", "gb", "United Kingdom", 44},
    {"U", "us", "United States", 1},
    {"U", "uy", "Uruguay", 598},
    {"U", "uz", "Uzbekistan (Oʻzbekiston)", 998},

    {"V", "vu", "Vanuatu", 678},
    {"V", "va", "Vatican City (Città del Vaticano)", 39},
    {"V", "ve", "Venezuela", 58},
    {"V", "vn", "Vietnam (Việt Nam)", 84},

    {"W", "wf", "Wallis and Futuna (Wallis-et-Futuna)", 681},
    {"W", "eh", "Western Sahara (الصحراء الغربية\u200E)", 212},

    {"Y", "ye", "Yemen (اليمن\u200E)", 967},

    {"Z", "zm", "Zambia", 260},
    {"Z", "zw", "Zimbabwe", 263},

    {"Å", "ax", "Åland Islands", 358},
}};

// The region that answers for a calling code several regions share, whatever their table order.
const std::map<std::string, std::string, std::less<>>& mainRegions() {
  // The keys carry the plus sign because they are compared with `Choice::value`. Each code that
  // the table gives to more than one region has an entry. A new row that shares a code needs one
  // as well, otherwise plain table order picks the answer.
  static const std::map<std::string, std::string, std::less<>> regions{
      {"+1", "us"},  {"+7", "ru"},   {"+39", "it"},  {"+44", "gb"},  {"+47", "no"},  {"+61", "au"},
      {"+212", "ma"}, {"+262", "re"}, {"+358", "fi"}, {"+590", "gp"}, {"+599", "cw"},
  };
  return regions;
}

// False for a region that has its code to itself: India with "+91" is not in the map. That does no
// harm, since the answer is only used to order regions of the same code.
bool isMainRegion(const Choice& choice) {
  auto found = mainRegions().find(choice.value);
  return found != mainRegions().end() && found->second == choice.key;
}

i18n::phonenumbers::PhoneNumberUtil& phoneNumberParser() {
  // The library's instance is created once, thread-safely, and never released.
  static i18n::phonenumbers::PhoneNumberUtil* const instance = i18n::phonenumbers::PhoneNumberUtil::GetInstance();
  return *instance;
}

// The library names regions in upper case; the table's keys are ASCII.
std::string libraryRegion(std::string_view region) {
  std::string upper(region);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// The number as the library reads it for the region, when it reads it and the number is possible.
std::optional<i18n::phonenumbers::PhoneNumber> acceptedNumber(std::string_view number, std::string_view region) {
  // The region serves as the library's default country, for numbers written without an
  // international prefix. A possible number is a weaker demand than a valid one: the library looks
  // at its length, not at whether such a number is in use.
  auto& util = phoneNumberParser();
  i18n::phonenumbers::PhoneNumber parsed;
  if (util.Parse(std::string(number), libraryRegion(region), &parsed) != i18n::phonenumbers::PhoneNumberUtil::NO_PARSING_ERROR) {
    return std::nullopt;
  }
  if (!util.IsPossibleNumber(parsed)) return std::nullopt;
  return parsed;
}

bool regionAccepts(std::string_view number, std::string_view region) { return acceptedNumber(number, region).has_value(); }

// The choices of a calling code: its main region first, then the others in table order.
std::vector<Choice> regionsOfCallingCode(std::string_view callingCode) {
  // For "+1" the table yields ca, do, pr, us, and the partition turns that into us, ca, do, pr. It
  // has to be the stable one, or the order of the rest would be open. An unknown code gives an
  // empty vector, which callers must check before taking the front.
  std::vector<Choice> regions;
  for (const auto& choice : PhoneCodeAssetHelper::phoneCodeChoiceList()) {
    if (choice.value == callingCode) regions.push_back(choice);
  }
  std::stable_partition(regions.begin(), regions.end(), isMainRegion);
  return regions;
}

// `std::isdigit` is undefined for negative values, which the bytes of non-ASCII text can be where
// char is signed; the range test holds for any byte.
bool isASCIIDigit(char c) { return c >= '0' && c <= '9'; }

// Copies the stretches between the finds, so "+91 98 +91" without "+91" is " 98 ". The search runs
// over the untouched input, so a piece that would only form by joining two stretches is not
// removed.
std::string removingEvery(std::string text, std::string_view piece) {
  // An empty piece is found at every position without moving `start`, so the loop below would
  // never end.
  if (piece.empty()) return text;
  std::string result;
  std::size_t start = 0;
  while (true) {
    auto found = text.find(piece, start);
    if (found == std::string::npos) break;
    result.append(text, start, found - start);
    start = found + piece.size();
  }
  result.append(text, start, std::string::npos);
  return result;
}

}  // namespace

// `code` already has its plus sign, so the result matches the entries of `phoneCodeChoiceList()`.
Choice PhoneCode::choice() const {
  return Choice(key, code);
}

// Built once, on the first call, and guarded by the language against two threads starting
// together. The reference stays good for the rest of the program. Inside a group the regions keep
// their table order.
const std::vector<PhoneCodeGroup>& PhoneCodeAssetHelper::phoneCodeList() {
  static const std::vector<PhoneCodeGroup> list = [] {
    // std::map orders the letters by their UTF-8 bytes: "A" … "Z", then "Å".
    std::map<std::string, std::vector<PhoneCode>> groups;
    for (const auto& row : kPhoneCodeRows) {
      // Indexing creates the group when its letter first turns up.
      groups[std::string(row.group)].push_back(
          PhoneCode{"+" + std::to_string(row.code), std::string(row.displayName), std::string(row.key)});
    }
    std::vector<PhoneCodeGroup> result;
    // The codes can be moved because the map is thrown away afterwards; the letter is a map key,
    // hence const, and is copied.
    for (auto& [letter, codes] : groups) result.push_back(PhoneCodeGroup{letter, std::move(codes)});
    return result;
  }();
  return list;
}

std::vector<PhoneCodeGroup> PhoneCodeAssetHelper::phoneCodes(const std::optional<std::vector<std::string>>& for_) {
  if (!for_ || for_->empty()) return phoneCodeList();
  std::vector<PhoneCodeGroup> result;
  for (const auto& group : phoneCodeList()) {
    PhoneCodeGroup kept{group.letter, {}};
    for (const auto& key : *for_) {
      for (const auto& code : group.phoneCodes) {
        if (code.key == key) kept.phoneCodes.push_back(code);
      }
    }
    // A letter with no match is left out, so the result has no empty groups.
    if (!kept.phoneCodes.empty()) result.push_back(std::move(kept));
  }
  return result;
}

// The same rows without groups, in table order. That order matters beyond display: it settles
// which region comes first when several share a code and none of them is the main one.
const std::vector<Choice>& PhoneCodeAssetHelper::phoneCodeChoiceList() {
  static const std::vector<Choice> list = [] {
    std::vector<Choice> result;
    result.reserve(kPhoneCodeRows.size());
    for (const auto& row : kPhoneCodeRows) result.push_back(Choice{std::string(row.key), "+" + std::to_string(row.code)});
    return result;
  }();
  return list;
}

// The match is exact and the keys are lower case, so "in" is found and "IN" is not.
std::optional<Choice> PhoneCodeAssetHelper::choiceForRegion(std::string_view region) {
  for (const auto& choice : phoneCodeChoiceList()) {
    if (choice.key == region) return choice;
  }
  return std::nullopt;
}

// The plus sign is part of the code: "+44" gives gb, although gg comes earlier in the table, while
// "44" gives nothing.
std::optional<Choice> PhoneCodeAssetHelper::choiceForCallingCode(std::string_view callingCode) {
  auto regions = regionsOfCallingCode(callingCode);
  if (regions.empty()) return std::nullopt;
  return regions.front();
}

// Lets the number choose among regions that share a code. The first region that accepts it wins,
// tried from the main region on. If none does, as with a half-typed number, the main region
// answers, so a code in the table always yields a choice.
std::optional<Choice> PhoneCodeAssetHelper::choiceForCallingCode(std::string_view callingCode,
                                                                 std::string_view phoneNumberWithCode) {
  auto regions = regionsOfCallingCode(callingCode);
  if (regions.empty()) return std::nullopt;
  for (const auto& candidate : regions) {
    if (regionAccepts(phoneNumberWithCode, candidate.key)) return candidate;
  }
  return regions.front();
}

// Only the key of the choice is compared; its calling code plays no part, so a choice with a
// different code still finds the region's own entry.
std::optional<PhoneCode> PhoneCodeAssetHelper::phoneCode(const std::optional<Choice>& forChoice) {
  if (!forChoice) return std::nullopt;
  for (const auto& group : phoneCodeList()) {
    for (const auto& code : group.phoneCodes) {
      if (String::decodingHTMLEntities(code.key) == forChoice->key) return code;
    }
  }
  return std::nullopt;
}

// Not the inverse of `callingCode`: "je" gives "+44", and "+44" gives back "gb", the main region.
std::optional<std::string> PhoneCodeAssetHelper::region(std::string_view for_) {
  auto choice = choiceForCallingCode(for_);
  if (!choice) return std::nullopt;
  return choice->key;
}

std::optional<std::string> PhoneCodeAssetHelper::callingCode(std::string_view for_) {
  auto choice = choiceForRegion(for_);
  if (!choice) return std::nullopt;
  return choice->value;
}

bool PhoneCodeAssetHelper::isValidForRegion(std::string_view phoneNumberWithCode, std::string_view region) {
  return regionAccepts(phoneNumberWithCode, region);
}

// One accepting region is enough. A code that is not in the table has no candidates, so every
// number is refused for it.
bool PhoneCodeAssetHelper::isValidForCountryCode(std::string_view phoneNumberWithCode, std::string_view countryCode) {
  for (const auto& candidate : regionsOfCallingCode(countryCode)) {
    if (regionAccepts(phoneNumberWithCode, candidate.key)) return true;
  }
  return false;
}

// Gives the E.164 form, so "(650) 253-0000" for "us" becomes "+16502530000". A number that is not
// accepted comes back exactly as it was, so the result alone does not tell whether it was
// formatted; callers that need to know must ask `isValidForRegion`.
std::string PhoneCodeAssetHelper::normaliseForRegion(std::string_view phoneNumberWithCode, std::string_view region) {
  auto parsed = acceptedNumber(phoneNumberWithCode, region);
  if (!parsed) return std::string(phoneNumberWithCode);
  std::string formatted;
  phoneNumberParser().Format(*parsed, i18n::phonenumbers::PhoneNumberUtil::E164, &formatted);
  return formatted;
}

// The main region stands in for the code, so "+44" formats as for gb. With an unknown code the
// number is returned untouched.
std::string PhoneCodeAssetHelper::normaliseForCallingCode(std::string_view phoneNumberWithCode,
                                                          std::string_view callingCode) {
  auto choice = choiceForCallingCode(callingCode);
  if (!choice) return std::string(phoneNumberWithCode);
  return normaliseForRegion(phoneNumberWithCode, choice->key);
}

// Walks both texts together and lets separators stand between the digits of the code. For "+1 876
// 555 0100" and "+1876" it matches 1, skips the blank, matches 8, 7 and 6, and returns " 555
// 0100". What follows the code is kept as written, the blank included.
std::optional<std::string> PhoneCodeAssetHelper::numberAfterCallingCode(std::string_view phoneNumber,
                                                                       std::string_view callingCode) {
  // Turns away an empty code, for which `front()` would be undefined, and a lone "+", whose empty
  // digit list would pass the next check and match any number.
  if (callingCode.size() < 2 || callingCode.front() != '+') return std::nullopt;
  const std::string_view codeDigits = callingCode.substr(1);
  if (!std::all_of(codeDigits.begin(), codeDigits.end(), isASCIIDigit)) return std::nullopt;
  if (phoneNumber.empty() || phoneNumber.front() != '+') return std::nullopt;
  // Starts behind the plus sign; from here on `position` is one past the last character that was
  // matched or skipped.
  std::size_t position = 1;
  for (char digit : codeDigits) {
    while (position < phoneNumber.size() && !isASCIIDigit(phoneNumber[position])) ++position;
    // The end is tested first, so a number that runs out inside the code is refused without
    // reading past it.
    if (position == phoneNumber.size() || phoneNumber[position] != digit) return std::nullopt;
    ++position;
  }
  // May be empty, when the number is nothing but its code; that is a match and differs from
  // `std::nullopt`.
  return std::string(phoneNumber.substr(position));
}

// Splits an international number into its region and the rest. Without a leading plus sign there
// is no code to go by, so the text comes back whole and without a choice.
ParsedPhoneNumber PhoneCodeAssetHelper::parse(std::string_view phoneNumber) {
  const std::string text(phoneNumber);
  if (text.empty() || text.front() != '+') return ParsedPhoneNumber{std::nullopt, text};
  // The digits alone: a blank or a dash inside the code ("+1 876 …") must not hide its region.
  std::string digits;
  std::copy_if(text.begin(), text.end(), std::back_inserter(digits), isASCIIDigit);

  // Every region whose code begins the digits; the longest code first (the Jamaican "+1876…" is
  // Jamaica's, not the first code-1 region's), the main region first within a code.
  std::vector<Choice> candidates;
  for (const auto& choice : phoneCodeChoiceList()) {
    // Drops the plus sign, since `digits` has none. The view points into the shared list and so
    // outlives this loop.
    const std::string_view code = std::string_view(choice.value).substr(1);
    // `compare` stops at the end of shorter digits: "1" against "1876" is unequal, so a bare "+1"
    // leaves only the regions with code 1. A lone "+" has no digits and matches nothing.
    if (digits.compare(0, code.size(), code) == 0) candidates.push_back(choice);
  }
  // Each value has one plus sign, so comparing sizes compares digit counts. Two candidates of
  // equal length begin the same digits and therefore have the same code, which is why the
  // main-region rule is enough as the second test. For "+18761234567" the order is jm, us, ca, do,
  // pr.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Choice& a, const Choice& b) {
    if (a.value.size() != b.value.size()) return a.value.size() > b.value.size();
    return isMainRegion(a) && !isMainRegion(b);
  });
  if (candidates.empty()) return ParsedPhoneNumber{std::nullopt, text};

  // The code written whole comes off wherever it stands; a code whose digits stand apart comes
  // off the front, up to its last digit.
  const auto split = [&](const Choice& winner) {
    // "+18761234567" with jm leaves "1234567". Blanks are not trimmed: "+91 98" leaves " 98".
    if (text.starts_with(winner.value)) return ParsedPhoneNumber{winner, removingEvery(text, winner.value)};
    // The digits of a candidate are known to begin the number, so the split finds them; the
    // fallback only satisfies the optional.
    return ParsedPhoneNumber{winner, numberAfterCallingCode(text, winner.value).value_or(text)};
  };
  // The sorted order makes the first accepting region the one with the longest code.
  for (const auto& candidate : candidates) {
    if (regionAccepts(text, candidate.key)) return split(candidate);
  }
  // A number still being typed is often too short to be possible. "+9198" is accepted by no
  // region, yet it still gives in with the rest "98", so the region can show before the number is
  // complete.
  return split(candidates.front());
}

}  // namespace omcore
