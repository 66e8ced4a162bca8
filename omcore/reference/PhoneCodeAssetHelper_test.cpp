/*
 * Checks the calling-code table and the phone-number operations around it, moving from the raw
 * table to lookups and then to number parsing. Two small helpers reduce entries to region keys and
 * fetch one entry by key, so expectations can be written as short literals. The table tests pin
 * order, key uniqueness, shared codes and name forms. Later tests lean on those facts: a lookup by
 * shared code must give the main region even where another region stands earlier in the table.
 * Most tests loop over rows of input and expected result, with a trace naming the row, and a
 * failed EXPECT lets the remaining rows run.
 */
#include "omcore/reference/PhoneCodeAssetHelper.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace omcore {
namespace {

// Keeps the entries' order, so comparing the result with a literal list checks sequence as well as
// membership.
std::vector<std::string> phoneKeysOf(const std::vector<PhoneCode>& codes) {
  std::vector<std::string> keys;
  for (const auto& code : codes) keys.push_back(code.key);
  return keys;
}

// Scans the groups in order and returns a reference into the shared table rather than a copy, so
// it stays usable after the call. An unknown key throws, which makes the calling test fail with
// the key in the message instead of comparing against an invented entry.
const PhoneCode& phoneEntry(const std::string& key) {
  for (const auto& group : PhoneCodeAssetHelper::phoneCodeList()) {
    for (const auto& code : group.phoneCodes) {
      if (code.key == key) return code;
    }
  }
  throw std::runtime_error("no entry " + key);
}

// Each test runs in a process of its own, so this is the tables' first use, from many threads at once.
TEST(PhoneCodeTable, FirstUseFromManyThreadsSeesOneCompleteTable) {
  std::vector<std::thread> threads;
  // Both result vectors get their full size before a thread starts. Each thread then writes only
  // the element at its own index and nothing resizes the vectors, so the writes need no lock.
  std::vector<const std::vector<Choice>*> lists(8);
  std::vector<std::optional<std::string>> regions(8);
  for (std::size_t i = 0; i < lists.size(); ++i) {
    // The index is captured by value because the loop variable changes while the threads run; the
    // vectors are captured by reference so that results land in the outer scope.
    threads.emplace_back([&, i] {
      // Parsing comes before asking for the choice list, so the race covers the lookup that parse
      // needs as well as the list itself. If parse finds no code, value_or supplies a default
      // choice and the mismatch shows up in the later comparison with "jm", not as access to an
      // empty optional.
      regions[i] = PhoneCodeAssetHelper::parse("+18765551234").callingCode.value_or(Choice{}).key;
      lists[i] = &PhoneCodeAssetHelper::phoneCodeChoiceList();
    });
  }
  // Joining first makes the threads' writes visible here; reading either vector earlier would be a
  // data race.
  for (auto& thread : threads) thread.join();
  for (std::size_t i = 0; i < lists.size(); ++i) {
    // Compares addresses, not contents: a second table with equal entries would still fail.
    EXPECT_EQ(lists[i], lists[0]);
    EXPECT_EQ(regions[i], "jm");
  }
  EXPECT_EQ(lists[0]->size(), 243u);
}

// Spells out the region keys in full, so a moved, added or dropped region fails in the group it
// belongs to. Order inside a group follows the English name rather than the key, which is why "de"
// (Germany) stands between "ge" and "gh".
TEST(PhoneCodeTable, Holds243RegionsIn26GroupsInTableOrder) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"A", {"af", "al", "dz", "as", "ad", "ao", "ai", "ag", "ar", "am", "aw", "au", "at", "az"}},
      {"B", {"bs", "bh", "bd", "bb", "by", "be", "bz", "bj", "bm", "bt", "bo", "ba", "bw", "br", "io", "vg", "bn", "bg",
             "bf", "bi"}},
      {"C", {"kh", "cm", "ca", "cv", "bq", "ky", "cf", "td", "cl", "cn", "cx", "cc", "co", "km", "cd", "cg", "ck", "cr",
             "ci", "hr", "cu", "cw", "cy", "cz"}},
      {"D", {"dk", "dj", "dm", "do"}},
      {"E", {"ec", "eg", "sv", "gq", "er", "ee", "et"}},
      {"F", {"fk", "fo", "fj", "fi", "fr", "gf", "pf"}},
      {"G", {"ga", "gm", "ge", "de", "gh", "gi", "gr", "gl", "gd", "gp", "gu", "gt", "gg", "gn", "gw", "gy"}},
      {"H", {"ht", "hn", "hk", "hu"}},
      {"I", {"is", "in", "id", "ir", "iq", "ie", "im", "il", "it"}},
      {"J", {"jm", "jp", "je", "jo"}},
      {"K", {"kz", "ke", "xk", "ki", "kw", "kg"}},
      {"L", {"la", "lv", "lb", "ls", "lr", "ly", "li", "lt", "lu"}},
      {"M", {"mo", "mk", "mg", "mw", "my", "mv", "ml", "mt", "mh", "mq", "mr", "mu", "yt", "mx", "fm", "md", "mc", "mn",
             "me", "ms", "ma", "mz", "mm"}},
      {"N", {"na", "nr", "np", "nl", "nc", "nz", "ni", "ne", "ng", "nu", "nf", "kp", "mp", "no"}},
      {"O", {"om"}},
      {"P", {"pk", "pw", "ps", "pa", "pg", "py", "pe", "ph", "pl", "pt", "pr"}},
      {"Q", {"qa"}},
      {"R", {"re", "ro", "ru", "rw"}},
      {"S", {"bl", "sh", "kn", "lc", "mf", "pm", "vc", "ws", "sm", "st", "sa", "sn", "rs", "sc", "sl", "sg", "sx", "sk",
             "si", "sb", "so", "za", "kr", "ss", "es", "lk", "sd", "sr", "sj", "sz", "se", "ch", "sy"}},
      {"T", {"tw", "tj", "tz", "th", "tl", "tg", "tk", "to", "tt", "tn", "tr", "tm", "tc", "tv"}},
      {"U", {"vi", "ug", "ua", "ae", "gb", "us", "uy", "uz"}},
      {"V", {"vu", "va", "ve", "vn"}},
      {"W", {"wf", "eh"}},
      {"Y", {"ye"}},
      {"Z", {"zm", "zw"}},
      {"Å", {"ax"}},
  };
  const auto& list = PhoneCodeAssetHelper::phoneCodeList();
  // Must stop the test on a mismatch, since the loop below uses the list's index to read the
  // expected rows and a longer list would run past their end.
  ASSERT_EQ(list.size(), 26u);
  std::size_t total = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(list[i].letter, expected[i].first);
    EXPECT_EQ(phoneKeysOf(list[i].phoneCodes), expected[i].second);
    total += list[i].phoneCodes.size();
  }
  EXPECT_EQ(total, 243u);
  EXPECT_EQ(list.back().letter, "Å");
  // The aggregate's order is code, display name, key, so the region key comes last here although
  // it comes first in a Choice.
  EXPECT_EQ(list.back().phoneCodes, (std::vector<PhoneCode>{PhoneCode{"+358", "Åland Islands", "ax"}}));
  // The same list, built once.
  EXPECT_EQ(&PhoneCodeAssetHelper::phoneCodeList(), &list);
}

// Walks the table once, checking the shape of every entry while rebuilding the choice list from it
// for the comparison at the end.
TEST(PhoneCodeTable, EntriesAreWellFormedAndTheChoiceListFollowsTheTable) {
  std::set<std::string> keys;
  std::vector<Choice> flattened;
  for (const auto& group : PhoneCodeAssetHelper::phoneCodeList()) {
    for (const auto& code : group.phoneCodes) {
      SCOPED_TRACE(code.key);
      // An ASSERT because the next check reads the first two characters of the key.
      ASSERT_EQ(code.key.size(), 2u);
      EXPECT_TRUE(code.key[0] >= 'a' && code.key[0] <= 'z' && code.key[1] >= 'a' && code.key[1] <= 'z');
      // The set lives outside both loops, so a key repeated in a different group is caught too.
      // Lookups by key depend on this uniqueness, as they could otherwise reach just one of the
      // duplicates.
      EXPECT_TRUE(keys.insert(code.key).second) << "twice";
      // Requires "+" and at least one digit, which also makes reading index 1 below valid.
      ASSERT_GE(code.code.size(), 2u);
      EXPECT_EQ(code.code[0], '+');
      // The search starts at index 1 to skip the "+"; npos means that nothing but digits follows.
      EXPECT_EQ(code.code.find_first_not_of("0123456789", 1), std::string::npos);
      EXPECT_NE(code.code[1], '0');
      EXPECT_FALSE(code.displayName.empty());
      // The group is the initial letter of the English name.
      EXPECT_EQ(code.displayName.rfind(group.letter, 0), 0u) << code.displayName;
      // Uses the raw key and code, whereas choice() decodes character references. The equality
      // below therefore also requires that the table's keys and codes read the same in the choice
      // list as they are stored.
      flattened.push_back(Choice{code.key, code.code});
    }
  }
  EXPECT_EQ(PhoneCodeAssetHelper::phoneCodeChoiceList(), flattened);
  EXPECT_EQ(&PhoneCodeAssetHelper::phoneCodeChoiceList(), &PhoneCodeAssetHelper::phoneCodeChoiceList());
  EXPECT_EQ(keys.count("xk"), 1u);
  EXPECT_EQ(phoneEntry("xk").code, "+383");
}

// Inverts the choice list into code → regions and keeps the codes with more than one region. "+91"
// maps to "in" alone and drops out, while "+7" collects "kz" and "ru" and stays. Comparing whole
// maps catches a new shared code as well as a lost one. Sets are used because table order is not
// the subject here.
TEST(PhoneCodeTable, SharedCodesBelongToExactlyTheirRegions) {
  std::map<std::string, std::set<std::string>> regionsByCode;
  for (const auto& choice : PhoneCodeAssetHelper::phoneCodeChoiceList()) regionsByCode[choice.value].insert(choice.key);
  std::map<std::string, std::set<std::string>> shared;
  for (const auto& [code, regions] : regionsByCode) {
    if (regions.size() > 1) shared[code] = regions;
  }
  const std::map<std::string, std::set<std::string>> expected = {
      {"+1", {"ca", "do", "pr", "us"}}, {"+7", {"kz", "ru"}},          {"+39", {"it", "va"}},
      {"+44", {"gg", "im", "je", "gb"}}, {"+47", {"no", "sj"}},        {"+61", {"au", "cx", "cc"}},
      {"+212", {"ma", "eh"}},            {"+262", {"yt", "re"}},        {"+358", {"fi", "ax"}},
      {"+590", {"gp", "bl", "mf"}},      {"+599", {"bq", "cw"}},
  };
  EXPECT_EQ(shared, expected);
}

TEST(PhoneCodeTable, NorthAmericanMembersCarryTheirAreaCodes) {
  const std::vector<std::tuple<std::string, std::string, std::string>> members = {
      {"as", "American Samoa", "+1684"},   {"ai", "Anguilla", "+1264"},
      {"ag", "Antigua and Barbuda", "+1268"}, {"bs", "Bahamas", "+1242"},
      {"bb", "Barbados", "+1246"},         {"bm", "Bermuda", "+1441"},
      {"vg", "British Virgin Islands", "+1284"}, {"ky", "Cayman Islands", "+1345"},
      {"dm", "Dominica", "+1767"},         {"gd", "Grenada", "+1473"},
      {"gu", "Guam", "+1671"},             {"jm", "Jamaica", "+1876"},
      {"ms", "Montserrat", "+1664"},       {"mp", "Northern Mariana Islands", "+1670"},
      {"kn", "Saint Kitts and Nevis", "+1869"}, {"lc", "Saint Lucia", "+1758"},
      {"vc", "Saint Vincent and the Grenadines", "+1784"}, {"sx", "Sint Maarten", "+1721"},
      {"tt", "Trinidad and Tobago", "+1868"}, {"tc", "Turks and Caicos Islands", "+1649"},
      {"vi", "U.S. Virgin Islands", "+1340"},
  };
  int fourDigitOnes = 0;
  for (const auto& choice : PhoneCodeAssetHelper::phoneCodeChoiceList()) {
    // Five characters are "+1" plus a three-digit area code, so "+1876" counts, while the bare
    // "+1" of "us" or "ca" is too short.
    if (choice.value.size() == 5 && choice.value.rfind("+1", 0) == 0) ++fourDigitOnes;
  }
  // Equals the number of rows in the list above. The loop below checks just the listed regions, so
  // this count is what reveals an extra area-code region in the table.
  EXPECT_EQ(fourDigitOnes, 21);
  for (const auto& [key, name, code] : members) {
    SCOPED_TRACE(key);
    // Compares the whole entry, so it also pins that these display names are the English name
    // alone, with no second name in parentheses.
    EXPECT_EQ(phoneEntry(key), (PhoneCode{code, name, key}));
  }
}

// The mark is U+200E, the invisible left-to-right mark. It keeps the closing parenthesis in place
// after a name written right to left, and it is easily lost when the table is edited, so the test
// names the regions that carry it.
TEST(PhoneCodeTable, DisplayNamesKeepTheirSpecialForms) {
  const std::string mark = "\u200E";
  const std::set<std::string> rightToLeft = {"af", "dz", "bh", "km", "eg", "ir", "iq", "il", "jo",
                                             "kw", "lb", "ly", "mr", "ma", "om", "pk", "ps", "qa",
                                             "sa", "ss", "sd", "sy", "tn", "ae", "eh", "ye"};
  std::set<std::string> marked;
  for (const auto& group : PhoneCodeAssetHelper::phoneCodeList()) {
    for (const auto& code : group.phoneCodes) {
      auto at = code.displayName.find(mark);
      if (at == std::string::npos) continue;
      marked.insert(code.key);
      // Right after the native name, before the closing parenthesis, and only there.
      EXPECT_EQ(code.displayName.substr(at), mark + ")") << code.key;
    }
  }
  // Equality works both ways: a region that lost its mark fails, and so does one that gained it.
  EXPECT_EQ(marked, rightToLeft);

  EXPECT_EQ(phoneEntry("ci").displayName, "Côte d\u2019Ivoire");
  // U+200D is the zero-width joiner, which shapes letters in the Sinhala name. It cannot be seen
  // in an editor, so its presence is checked by code point.
  EXPECT_NE(phoneEntry("lk").displayName.find("\u200D"), std::string::npos);
  EXPECT_EQ(phoneEntry("mf").displayName, "Saint Martin (Saint-Martin (partie française))");
  EXPECT_EQ(phoneEntry("cd").displayName, "Congo (DRC) (Jamhuri ya Kidemokrasia ya Kongo)");
  EXPECT_EQ(phoneEntry("cg").displayName, "Congo (Republic) (Congo-Brazzaville)");
  EXPECT_EQ(phoneEntry("mk").displayName, "Macedonia (FYROM) (Македонија)");
  EXPECT_EQ(phoneEntry("mm").displayName, "Myanmar (Burma) (မြန်မာ)");
  EXPECT_EQ(phoneEntry("de").displayName, "Germany (Deutschland)");
  EXPECT_EQ(phoneEntry("jp").displayName, "Japan (日本)");
}

// Checks both directions of the lookup, each through the plain function and through its choice
// counterpart, so the two cannot drift apart.
TEST(PhoneCodeLookups, RegionsAndCallingCodesMatchExactly) {
  struct Case {
    std::string region;
    std::optional<std::string> callingCode;
  };
  // Region key → calling code, exact text: upper case or a code without "+" finds nothing.
  for (const auto& c : std::vector<Case>{{"in", "+91"}, {"gb", "+44"}, {"ax", "+358"}, {"jm", "+1876"},
                                         {"IN", std::nullopt}, {" in", std::nullopt}, {"", std::nullopt}}) {
    SCOPED_TRACE(c.region);
    EXPECT_EQ(PhoneCodeAssetHelper::callingCode(c.region), c.callingCode);
    auto choice = PhoneCodeAssetHelper::choiceForRegion(c.region);
    // The choice is turned into an optional string so that "nothing found" can be compared
    // directly with the expected nullopt.
    EXPECT_EQ(choice ? std::optional<std::string>(choice->value) : std::nullopt, c.callingCode);
  }
  // Calling code → region: a shared code answers its main region, whatever the table order.
  const std::vector<std::pair<std::string, std::optional<std::string>>> codes = {
      {"+91", "in"},  {"+1", "us"},   {"+7", "ru"},   {"+39", "it"},   {"+44", "gb"},  {"+47", "no"},
      {"+61", "au"},  {"+212", "ma"}, {"+262", "re"}, {"+358", "fi"},  {"+590", "gp"}, {"+599", "cw"},
      {"+1876", "jm"}, {"+383", "xk"}, {"91", std::nullopt}, {"+999", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [code, region] : codes) {
    SCOPED_TRACE(code);
    EXPECT_EQ(PhoneCodeAssetHelper::region(code), region);
    auto choice = PhoneCodeAssetHelper::choiceForCallingCode(code);
    EXPECT_EQ(choice ? std::optional<std::string>(choice->key) : std::nullopt, region);
  }
}

TEST(PhoneCodeLookups, PhoneCodesNarrowsToTheGivenRegionsInArgumentOrder) {
  // The table holds "gb" before "us"; asking for them the other way round shows that entries
  // inside a group follow the argument.
  auto usThenGb = PhoneCodeAssetHelper::phoneCodes(std::vector<std::string>{"us", "gb"});
  ASSERT_EQ(usThenGb.size(), 1u);
  EXPECT_EQ(usThenGb[0].letter, "U");
  EXPECT_EQ(phoneKeysOf(usThenGb[0].phoneCodes), (std::vector<std::string>{"us", "gb"}));

  // "ax" is asked for first but its group still comes last, because groups keep the table's order.
  // "zz" and "IN" match no key and are dropped without affecting the others.
  auto mixed = PhoneCodeAssetHelper::phoneCodes(std::vector<std::string>{"ax", "in", "zz", "de", "IN"});
  ASSERT_EQ(mixed.size(), 3u);
  EXPECT_EQ(mixed[0].letter, "G");
  EXPECT_EQ(phoneKeysOf(mixed[0].phoneCodes), (std::vector<std::string>{"de"}));
  EXPECT_EQ(mixed[1].letter, "I");
  EXPECT_EQ(mixed[2].letter, "Å");

  // An empty list means no narrowing, while the list below holding just an unknown key does narrow
  // and leaves nothing. Callers that filter keys beforehand can cross from one meaning to the
  // other.
  EXPECT_EQ(PhoneCodeAssetHelper::phoneCodes(std::vector<std::string>{}), PhoneCodeAssetHelper::phoneCodeList());
  EXPECT_EQ(PhoneCodeAssetHelper::phoneCodes(std::nullopt), PhoneCodeAssetHelper::phoneCodeList());
  EXPECT_TRUE(PhoneCodeAssetHelper::phoneCodes(std::vector<std::string>{"zz"}).empty());
}

// The first choice pairs "in" with the wrong value "+1" and still finds India; the second has a
// real code but an unknown key and finds nothing. In the decoding case, &#57; is the character 9
// and &#110; is n, giving "+91" and "in".
TEST(PhoneCodeLookups, PhoneCodeForAChoiceComparesTheKeyOnly) {
  EXPECT_EQ(PhoneCodeAssetHelper::phoneCode(Choice{"in", "+1"}), phoneEntry("in"));
  EXPECT_EQ(PhoneCodeAssetHelper::phoneCode(Choice{"zz", "+91"}), std::nullopt);
  EXPECT_EQ(PhoneCodeAssetHelper::phoneCode(std::nullopt), std::nullopt);
  // A choice decodes character references in both members.
  EXPECT_EQ((PhoneCode{"+&#57;1", "India", "i&#110;"}.choice()), (Choice{"in", "+91"}));
  EXPECT_EQ(phoneEntry("gb").choice(), (Choice{"gb", "+44"}));
}

TEST(PhoneNumbers, ValidationAcceptsParsedPossibleNumbers) {
  struct Case {
    std::string number;
    std::string region;
    bool valid;
  };
  // The region supplies the calling code just when the number has none: "+44 20 7946 0958" passes
  // for "us" because its own code decides. Rejections come from different causes: "12" is too
  // short, the sixteen-digit number is too long, "not a number" does not parse, and "zz" is no
  // region.
  const std::vector<Case> cases = {
      {"98765 43210", "in", true},     {"+91 98765 43210", "in", true}, {"(202) 555-0123", "us", true},
      {"020 7946 0958", "gb", true},   {"030 1234567", "de", true},     {"+44 20 7946 0958", "us", true},
      {"03-1234-5678", "jp", true},    {"12", "in", false},             {"not a number", "us", false},
      {"", "us", false},               {"98765 43210", "zz", false},    {"2025550123456789", "us", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number + " / " + c.region);
    EXPECT_EQ(PhoneCodeAssetHelper::isValidForRegion(c.number, c.region), c.valid);
  }

  struct CodeCase {
    std::string number;
    std::string countryCode;
    bool valid;
  };
  // "91" and "" fail although the number itself is fine, because neither matches a code exactly
  // and so there is no region to test against.
  const std::vector<CodeCase> codeCases = {
      {"(202) 555-0123", "+1", true}, {"020 7946 0958", "+44", true}, {"98765 43210", "+91", true},
      {"12", "+44", false},           {"98765 43210", "", false},     {"98765 43210", "91", false},
      {"98765 43210", "+999", false},
  };
  for (const auto& c : codeCases) {
    SCOPED_TRACE(c.number + " / " + c.countryCode);
    EXPECT_EQ(PhoneCodeAssetHelper::isValidForCountryCode(c.number, c.countryCode), c.valid);
  }
}

TEST(PhoneNumbers, NormalisationWritesE164OrKeepsTheInput) {
  // National numbers lose their trunk prefix: "020 7946 0958" becomes "+44" and "2079460958". A
  // number with its own code keeps it, so "+49 30 1234567" stays German under "us". A rejected
  // number returns unchanged, so the result alone does not prove that it is in E.164 form.
  const std::vector<std::tuple<std::string, std::string, std::string>> byRegion = {
      {"98765 43210", "in", "+919876543210"},     {"(202) 555-0123", "us", "+12025550123"},
      {"020 7946 0958", "gb", "+442079460958"},   {"+49 30 1234567", "us", "+49301234567"},
      {"not a number", "us", "not a number"},     {"12", "in", "12"},
  };
  for (const auto& [number, region, expected] : byRegion) {
    SCOPED_TRACE(number + " / " + region);
    EXPECT_EQ(PhoneCodeAssetHelper::normaliseForRegion(number, region), expected);
  }
  // "+7" resolves to its main region "ru", where the leading 8 is the trunk prefix and is dropped,
  // giving "+7" and "9123456789". "+999" and "91" match no region, so their inputs come back as
  // given.
  const std::vector<std::tuple<std::string, std::string, std::string>> byCode = {
      {"(202) 555-0123", "+1", "+12025550123"},  {"020 7946 0958", "+44", "+442079460958"},
      {"8 (912) 345-67-89", "+7", "+79123456789"}, {"555 0123", "+999", "555 0123"},
      {"98765 43210", "91", "98765 43210"},
  };
  for (const auto& [number, code, expected] : byCode) {
    SCOPED_TRACE(number + " / " + code);
    EXPECT_EQ(PhoneCodeAssetHelper::normaliseForCallingCode(number, code), expected);
  }
}

TEST(PhoneNumbers, ChoiceForACallingCodeAndANumber) {
  // Reduces a choice to its key while keeping "no choice" apart from any key.
  auto keyOf = [](const std::optional<Choice>& choice) {
    return choice ? std::optional<std::string>(choice->key) : std::nullopt;
  };
  EXPECT_EQ(keyOf(PhoneCodeAssetHelper::choiceForCallingCode("+999", "1234567")), std::nullopt);
  EXPECT_EQ(keyOf(PhoneCodeAssetHelper::choiceForCallingCode("+44", "020 7946 0958")), "gb");
  // Rejected by every region of the code: the first of them, the main region.
  EXPECT_EQ(keyOf(PhoneCodeAssetHelper::choiceForCallingCode("+44", "12")), "gb");
  // "ca" precedes "us" in the table, so this row shows that the fallback follows the main-region
  // order rather than the table.
  EXPECT_EQ(keyOf(PhoneCodeAssetHelper::choiceForCallingCode("+1", "12")), "us");
  EXPECT_EQ(keyOf(PhoneCodeAssetHelper::choiceForCallingCode("+91", "98765 43210")), "in");
  EXPECT_EQ(keyOf(PhoneCodeAssetHelper::choiceForCallingCode("91", "98765 43210")), std::nullopt);
}

TEST(PhoneNumbers, TheNumberAfterALeadingCallingCode) {
  struct Case {
    std::string number;
    std::string callingCode;
    std::optional<std::string> rest;
  };
  // The given code decides the split, with no search for a longer one: the same number yields "
  // 555 1234" after "+1876" and " 876 555 1234" after "+1". The cut falls right after the code's
  // last digit, so in "+1(876)5551234" the closing parenthesis stays in the rest. A number that is
  // just the code gives an empty string, which differs from nothing.
  const std::vector<Case> cases = {
      {"+919876543210", "+91", "9876543210"},
      {"+91 98765 43210", "+91", " 98765 43210"},
      {"+1 876 555 1234", "+1876", " 555 1234"},
      {"+1 876 555 1234", "+1", " 876 555 1234"},
      {"+1(876)5551234", "+1876", ")5551234"},
      {"+91", "+91", ""},
      // Not the code the number starts with, or no number with a code at all.
      {"+919876543210", "+92", std::nullopt},
      {"+1 876", "+18765", std::nullopt},
      {"919876543210", "+91", std::nullopt},
      {" +919876543210", "+91", std::nullopt},
      {"+919876543210", "91", std::nullopt},
      {"+919876543210", "+", std::nullopt},
      {"+919876543210", "", std::nullopt},
      {"", "+91", std::nullopt},
      // Only ASCII digits are digits of a code.
      {"+\xD9\xA9\xD9\xA1 1234", "+91", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number + " after " + c.callingCode);
    EXPECT_EQ(PhoneCodeAssetHelper::numberAfterCallingCode(c.number, c.callingCode), c.rest);
  }
}

TEST(PhoneNumbers, ParseSplitsTheLongestCallingCodeOff) {
  struct Case {
    std::string number;
    std::optional<std::string> region;
    std::string rest;
  };
  // For "+18765551234" both 1876 and 1 begin the digits; the longer is tried first, so "jm" wins
  // and "5551234" remains. No region has 1416, so "+14165550123" falls to "+1" and its main region
  // "us", not "ca". In "+91 1234 +91 5678" both codes are removed, and the blanks around the
  // second one meet as two. "+1 876 555 1234" does not start with the unbroken "+1876", so its
  // rest is cut after the 6 instead.
  const std::vector<Case> cases = {
      {"+919876543210", "in", "9876543210"},
      // Nothing else is stripped: the blank after the code stays.
      {"+91 98765 43210", "in", " 98765 43210"},
      {"12345", std::nullopt, "12345"},
      {"919876543210", std::nullopt, "919876543210"},
      {"+", std::nullopt, "+"},
      {"", std::nullopt, ""},
      {"+999123", std::nullopt, "+999123"},
      // The North American plan: the members with their own area code, else the United States.
      {"+18765551234", "jm", "5551234"},
      {"+16845551234", "as", "5551234"},
      {"+12025550123", "us", "2025550123"},
      {"+14165550123", "us", "4165550123"},
      // +7 and the +44 territories answer the code's main region.
      {"+74951234567", "ru", "4951234567"},
      {"+77011234567", "ru", "7011234567"},
      {"+441481712345", "gb", "1481712345"},
      {"+441624612345", "gb", "1624612345"},
      {"+442079460958", "gb", "2079460958"},
      {"+390612345678", "it", "0612345678"},
      {"+35818123456", "fi", "18123456"},
      // Too short for the library: the first candidate, still the longest code.
      {"+1876", "jm", ""},
      {"+44", "gb", ""},
      // Every occurrence of the winner's code goes.
      {"+91 1234 +91 5678", "in", " 1234  5678"},
      // Candidates are found on the digits alone: blanks or dashes inside the code do not hide an
      // area-code region, and the rest starts after the code's last digit.
      {"+1 876 555 1234", "jm", " 555 1234"},
      {"+1-876-555-1234", "jm", "-555-1234"},
      {"+1 684 555 1234", "as", " 555 1234"},
      {"+ 91 98765 43210", "in", " 98765 43210"},
      {"+1 202 555 0123", "us", " 202 555 0123"},
      {"+44 1481 712345", "gb", " 1481 712345"},
      {"+ 1", "us", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    auto parsed = PhoneCodeAssetHelper::parse(c.number);
    EXPECT_EQ(parsed.callingCode ? std::optional<std::string>(parsed.callingCode->key) : std::nullopt, c.region);
    if (parsed.callingCode) {
      // Ties the choice's value to the expected region, so "jm" must come with "+1876" and not
      // with the shorter "+1" that also begins the number.
      EXPECT_EQ(parsed.callingCode->value, PhoneCodeAssetHelper::callingCode(*c.region));
    }
    // Checked for rows without a region as well, where the text has to come back whole, including
    // a lone "+" and the empty string.
    EXPECT_EQ(parsed.phoneNumber, c.rest);
  }
}

}  // namespace
}  // namespace omcore
