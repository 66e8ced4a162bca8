/*
 * Checks the country table and its two lookups. The table test covers size, key format,
 * uniqueness, order and the exact non-ASCII names; the lookup tests cover hits and misses by code
 * and by name. Two further tests look at conditions around a lookup: a first use shared by several
 * threads, and a device locale whose casing rules differ from the root locale's.
 */
#include "omcore/reference/CountryAssetHelper.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "omcore/platform/Locale.h"

namespace omcore {
namespace {

// Reduces a lookup result to its code, so that hits and expected misses fit the same table of
// cases.
std::optional<std::string> countryKeyOf(const std::optional<Choice>& choice) {
  return choice ? std::optional<std::string>(choice->key) : std::nullopt;
}

TEST(CountryTable, Holds242CountriesKeyedByLowerCaseCode) {
  const auto& list = CountryAssetHelper::countryList();
  ASSERT_EQ(list.size(), 242u);
  std::set<std::string> keys;
  std::set<std::string> lowerCaseNames;
  for (const auto& country : list) {
    SCOPED_TRACE(country.key);
    ASSERT_EQ(country.key.size(), 2u);
    EXPECT_TRUE(country.key[0] >= 'a' && country.key[0] <= 'z' && country.key[1] >= 'a' && country.key[1] <= 'z');
    // insert returns false in its second member when the key is already there, which exposes a
    // duplicate code.
    EXPECT_TRUE(keys.insert(country.key).second);
    EXPECT_FALSE(country.value.empty());
    EXPECT_EQ(country.value.find('&'), std::string::npos);
    std::string lower;
    icu::UnicodeString::fromUTF8(country.value).toLower(icu::Locale::getRoot()).toUTF8String(lower);
    // Names are compared lower-cased because lookup by name returns the first match: of two names
    // that differ just in case, the later could not be found.
    EXPECT_TRUE(lowerCaseNames.insert(lower).second) << country.value;
  }
  // Ordered by code, the same list on every call.
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](const Choice& a, const Choice& b) { return a.key < b.key; }));
  // Compares addresses, not contents: a list rebuilt on each call would fail here.
  EXPECT_EQ(&CountryAssetHelper::countryList(), &list);
  for (const char* missing : {"aq", "bv", "gs", "hm", "pn", "tf", "um", "uk", "xk"}) EXPECT_EQ(keys.count(missing), 0u) << missing;

  std::map<std::string, std::string> nonASCII;
  for (const auto& country : list) {
    // The byte is taken as unsigned char because a plain char may be signed, and a value such as
    // 0xC3 would then be negative and fail the test against 0x80.
    for (unsigned char c : country.value) {
      if (c >= 0x80) {
        nonASCII[country.key] = country.value;
        break;
      }
    }
  }
  EXPECT_EQ(nonASCII, (std::map<std::string, std::string>{{"ax", "Åland Islands"},
                                                          {"bl", "Saint Barthélemy"},
                                                          {"cw", "Curaçao"},
                                                          {"re", "Réunion"},
                                                          {"st", "São Tomé and Príncipe"},
                                                          {"tr", "Türkiye"}}));
  EXPECT_EQ(list.front(), (Choice{"ad", "Andorra"}));
  EXPECT_EQ(list.back(), (Choice{"zw", "Zimbabwe"}));
}

// Each test runs in a process of its own, so this is the table's first use, from many threads at once.
TEST(CountryLookups, FirstUseFromManyThreadsSeesOneCompleteTable) {
  std::vector<std::thread> threads;
  // Both vectors get their full size before a thread starts, so each thread writes to its own
  // element and nothing is reallocated meanwhile.
  std::vector<std::optional<Choice>> found(8);
  std::vector<const std::vector<Choice>*> lists(8);
  for (std::size_t i = 0; i < found.size(); ++i) {
    threads.emplace_back([&, i] {
      found[i] = CountryAssetHelper::getCountryPairForValue("TÜRKIYE");
      lists[i] = &CountryAssetHelper::countryList();
    });
  }
  // Joining comes before the results are read; it makes the threads' writes visible here.
  for (auto& thread : threads) thread.join();
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i], (Choice{"tr", "Türkiye"}));
    EXPECT_EQ(lists[i], lists[0]);
  }
  EXPECT_EQ(lists[0]->size(), 242u);
}

// The whole code has to match, so a leading blank or an extra letter is a miss.
TEST(CountryLookups, ByCodeWithoutRegardToCase) {
  const std::vector<std::pair<std::string, std::optional<Choice>>> cases = {
      {"IN", Choice{"in", "India"}},
      {"in", Choice{"in", "India"}},
      {"Gb", Choice{"gb", "United Kingdom"}},
      {"uk", std::nullopt},
      {"", std::nullopt},
      {" in", std::nullopt},
      {"ind", std::nullopt},
  };
  for (const auto& [argument, expected] : cases) {
    SCOPED_TRACE(argument);
    EXPECT_EQ(CountryAssetHelper::getCountryPairForKey(argument), expected);
  }
}

// "Cura&ccedil;ao" is a miss because lookups do not decode character references, and the last case
// is an argument that is not valid UTF-8.
TEST(CountryLookups, ByNameWithoutRegardToCaseAndByCanonicalEquivalence) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"india", "in"},
      {"INDIA", "in"},
      {" India", std::nullopt},
      {"India ", std::nullopt},
      {"Côte d'Ivoire", std::nullopt},
      {"ivory coast", "ci"},
      {"TÜRKIYE", "tr"},
      // "Ü" written as "U" and a combining diaeresis is the same text.
      {"Tu\u0308rkiye", "tr"},
      {"CURAÇAO", "cw"},
      {"Cura&ccedil;ao", std::nullopt},
      {"åland islands", "ax"},
      {"UNITED KINGDOM", "gb"},
      {"", std::nullopt},
      {"\xff\xfe", std::nullopt},
  };
  for (const auto& [argument, expected] : cases) {
    SCOPED_TRACE(argument);
    EXPECT_EQ(countryKeyOf(CountryAssetHelper::getCountryPairForValue(argument)), expected);
  }
  EXPECT_EQ(CountryAssetHelper::getCountryPairForValue("TÜRKIYE"), (Choice{"tr", "Türkiye"}));
}

TEST(CountryLookups, LowerCasingIgnoresATurkishDeviceLocale) {
  const icu::Locale before = icu::Locale::getDefault();
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
  ASSERT_TRUE(U_SUCCESS(status));
  Locale::setCurrentIdentifier("tr_TR");
  // Under the Turkish rules "I" lowers to a dotless "ı": a device-locale lookup would miss.
  std::string turkish;
  // toLower without an argument uses ICU's default locale, so this confirms that the Turkish
  // setting is in force before the lookups run.
  icu::UnicodeString::fromUTF8("TÜRKIYE").toLower().toUTF8String(turkish);
  EXPECT_EQ(turkish, "türkıye");

  EXPECT_EQ(countryKeyOf(CountryAssetHelper::getCountryPairForValue("TÜRKIYE")), "tr");
  EXPECT_EQ(countryKeyOf(CountryAssetHelper::getCountryPairForValue("INDIA")), "in");
  EXPECT_EQ(countryKeyOf(CountryAssetHelper::getCountryPairForKey("IT")), "it");

  Locale::setCurrentIdentifier(std::nullopt);
  // ICU's default locale is shared by the whole process, so the earlier one is put back.
  icu::Locale::setDefault(before, status);
}

}  // namespace
}  // namespace omcore
