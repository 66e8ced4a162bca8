/*
 * Checks the module names and the display text built from a record's pairs. The module tests
 * compare a written-out list with the library's table in both directions. The display tests feed a
 * table of cases through both the constructor and the parser, then check that the parser reads
 * only the pairs and that the stored text stays as it was built.
 */
#include "omcore/form/model/CRMFieldValue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "omcore/platform/TaggedUnion.h"

namespace omcore {
namespace {

// The expected names are spelled out here instead of being taken from the library, so a reordered
// enumerator or a changed text fails the test.
TEST(ModuleType, RawValuesRoundTrip) {
  const struct {
    ModuleType module;
    std::string_view raw;
  } cases[] = {
      {ModuleType::leads, "Leads"},
      {ModuleType::accounts, "Accounts"},
      {ModuleType::potentials, "Potentials"},
      {ModuleType::contacts, "Contacts"},
      {ModuleType::campaigns, "Campaigns"},
      {ModuleType::cases, "Cases"},
      {ModuleType::solutions, "Solutions"},
      {ModuleType::products, "Products"},
      {ModuleType::priceBooks, "PriceBooks"},
      {ModuleType::quotes, "Quotes"},
      {ModuleType::vendors, "Vendors"},
      {ModuleType::purchaseOrders, "PurchaseOrders"},
      {ModuleType::salesOrders, "SalesOrders"},
      {ModuleType::invoices, "Invoices"},
      {ModuleType::users, "Users"},
  };
  // Asserts instead of expecting because the loop indexes allModuleTypes() by this list's
  // positions; with a shorter span, going on would read past its end.
  ASSERT_EQ(std::size(cases), allModuleTypes().size());
  for (std::size_t index = 0; index < std::size(cases); ++index) {
    const auto& c = cases[index];
    SCOPED_TRACE(std::string(c.raw));
    // Pins the order as well as the content: the module at position 8 has to be priceBooks, not
    // just be present somewhere.
    EXPECT_EQ(allModuleTypes()[index], c.module);
    EXPECT_EQ(rawValue(c.module), c.raw);
    // The optional compares equal only when it holds this module, so an empty result fails too.
    EXPECT_EQ(moduleTypeFromRawValue(c.raw), c.module);
  }
}

// Near misses that a looser comparison would accept: other letter case, a singular, an added
// underscore or blank, and the empty text, which matches no entry of the name table.
TEST(ModuleType, OtherTextsAreAbsent) {
  for (std::string_view raw : {"leads", "LEADS", "users", "Lead", "Price_Books", "Pricebooks", "Purchase Orders",
                               " Leads", "Deals", ""}) {
    EXPECT_EQ(moduleTypeFromRawValue(raw), std::nullopt) << raw;
  }
  // A lookup that returned nothing for every text would pass the loop above; this line rules that
  // out.
  EXPECT_EQ(moduleTypeFromRawValue("Users"), ModuleType::users);
}

// One row of the display table: the pairs of a record, the module they are read for, and the exact
// text expected, blanks included.
struct CRMDisplayCase {
  const char* name;
  ModuleType module;
  std::vector<Choice> pairs;
  std::string expected;
};

// Rows that look alike separate a missing pair from an empty one. With no last-name pair the text
// is "Ada", but with an empty last name it is "Ada " because the empty part is still joined. Other
// rows cover pairs listed in another order, keys in another case, and repeated keys, where the
// first one wins: "Ada" is used and "Augusta" is not.
std::vector<CRMDisplayCase> crmDisplayCases() {
  return {
      // Person names: leads and contacts.
      {"lead with both names", ModuleType::leads, {Choice("First_Name", "Ada"), Choice("Last_Name", "Lovelace")},
       "Ada Lovelace"},
      {"lead with the last name only", ModuleType::leads, {Choice("Last_Name", "Lovelace")}, "Lovelace"},
      {"lead with the first name only", ModuleType::leads, {Choice("First_Name", "Ada")}, "Ada"},
      {"lead with an empty first name", ModuleType::leads, {Choice("First_Name", ""), Choice("Last_Name", "Lovelace")},
       " Lovelace"},
      {"lead with an empty last name", ModuleType::leads, {Choice("First_Name", "Ada"), Choice("Last_Name", "")},
       "Ada "},
      {"lead without name pairs", ModuleType::leads, {Choice("Company", "Acme")}, ""},
      {"lead without pairs", ModuleType::leads, {}, ""},
      {"lead names listed last name first", ModuleType::leads,
       {Choice("Last_Name", "Lovelace"), Choice("First_Name", "Ada")}, "Ada Lovelace"},
      {"lead with keys in lower case", ModuleType::leads,
       {Choice("first_name", "Ada"), Choice("LAST_NAME", "Lovelace")}, "Ada Lovelace"},
      {"lead with two first-name pairs", ModuleType::leads,
       {Choice("First_Name", "Ada"), Choice("first_name", "Augusta"), Choice("Last_Name", "King")}, "Ada King"},
      {"lead ignores an e-mail", ModuleType::leads, {Choice("Last_Name", "King"), Choice("email", "a@x.test")}, "King"},
      {"contact with both names", ModuleType::contacts, {Choice("First_Name", "Alan"), Choice("Last_Name", "Turing")},
       "Alan Turing"},
      {"contact does not use the account name", ModuleType::contacts, {Choice("Account_Name", "Acme")}, ""},
      // Users: name and e-mail.
      {"user with name and e-mail", ModuleType::users,
       {Choice("First_Name", "Ada"), Choice("Last_Name", "Lovelace"), Choice("email", "ada@x.test")},
       "Ada Lovelace - ada@x.test"},
      {"user with an e-mail only", ModuleType::users, {Choice("email", "ada@x.test")}, " - ada@x.test"},
      {"user with neither", ModuleType::users, {Choice("Role", "Admin")}, ""},
      {"user with a name only", ModuleType::users, {Choice("Last_Name", "Lovelace")}, "Lovelace"},
      {"user with an e-mail key in another case", ModuleType::users,
       {Choice("EMAIL", "ada@x.test"), Choice("first_name", "Ada")}, "Ada - ada@x.test"},
      {"user with an empty e-mail", ModuleType::users, {Choice("First_Name", "Ada"), Choice("email", "")}, "Ada - "},
      // One naming pair per module.
      {"account", ModuleType::accounts, {Choice("Account_Name", "Acme"), Choice("Subject", "x")}, "Acme"},
      {"account without its pair", ModuleType::accounts, {Choice("Deal_Name", "Big deal")}, ""},
      {"account with a lower-case key", ModuleType::accounts, {Choice("account_name", "Acme")}, "Acme"},
      {"potential", ModuleType::potentials, {Choice("Account_Name", "Acme"), Choice("Deal_Name", "Big deal")},
       "Big deal"},
      {"campaign", ModuleType::campaigns, {Choice("Campaign_Name", "Spring")}, "Spring"},
      {"case", ModuleType::cases, {Choice("Subject", "Broken pump")}, "Broken pump"},
      {"quote", ModuleType::quotes, {Choice("Subject", "Q-1")}, "Q-1"},
      {"purchase order", ModuleType::purchaseOrders, {Choice("Subject", "PO-1")}, "PO-1"},
      {"sales order", ModuleType::salesOrders, {Choice("Subject", "SO-1")}, "SO-1"},
      {"invoice", ModuleType::invoices, {Choice("Subject", "INV-1")}, "INV-1"},
      {"invoice without a subject", ModuleType::invoices, {Choice("Invoice_Number", "1")}, ""},
      {"solution", ModuleType::solutions, {Choice("Solution_Title", "Reset it")}, "Reset it"},
      {"product", ModuleType::products, {Choice("Product_Name", "Pump")}, "Pump"},
      {"price book", ModuleType::priceBooks, {Choice("Price_Book_Name", "Retail")}, "Retail"},
      {"vendor", ModuleType::vendors, {Choice("Vendor_Name", "Parts Ltd")}, "Parts Ltd"},
      {"vendor with two naming pairs", ModuleType::vendors,
       {Choice("Vendor_Name", "First"), Choice("Vendor_Name", "Second")}, "First"},
  };
}

// Runs each row through both ways of getting the text, so the constructor and a direct call to the
// parser cannot drift apart.
TEST(CRMRecordValueParser, DisplayTextByModule) {
  // Collects the distinct modules the rows use, for the completeness check after the loop.
  std::set<ModuleType> covered;
  for (const CRMDisplayCase& c : crmDisplayCases()) {
    // Adds the row's name to a failure message, since all rows share the same two expectations.
    SCOPED_TRACE(c.name);
    covered.insert(c.module);
    const CRMFieldValue built("rec-1", c.pairs, c.module);
    EXPECT_EQ(built.value, c.expected);
    // Parses again from the pairs the object stored, which also shows that they survived
    // construction in a usable form.
    EXPECT_EQ(CRMRecordValueParser::parse(built, c.module), c.expected);
  }
  // The set drops repeats, so its size reaches the module count only when each module has at least
  // one row. A module added to the library without a row here fails at this point.
  EXPECT_EQ(covered.size(), allModuleTypes().size()) << "every module has a case";
}

// Calls the two helpers directly on a value that was default-constructed and never given a module,
// since they take none.
TEST(CRMRecordValueParser, LeadAndUserTextsReadThePairsWhateverTheModule) {
  CRMFieldValue value;
  // Last name, e-mail, first name: the order of the pairs differs from the order of the text, so
  // the parser has to look them up by key.
  value.keyValuePairs = {Choice("Last_Name", "Hopper"), Choice("email", "grace@x.test"), Choice("First_Name", "Grace")};
  EXPECT_EQ(CRMRecordValueParser::parseLead(value), "Grace Hopper");
  EXPECT_EQ(CRMRecordValueParser::parseUsers(value), "Grace Hopper - grace@x.test");
  // The display text already held is not read.
  value.value = "stale";
  // Had the parser used the held text, this would give "stale" instead of the name.
  EXPECT_EQ(CRMRecordValueParser::parse(value, ModuleType::contacts), "Grace Hopper");
  // The same pairs read for another module: accounts need "Account_Name", which is not among them,
  // so the text is empty and not the person's name.
  EXPECT_EQ(CRMRecordValueParser::parse(value, ModuleType::accounts), "");
}

// Covers what construction keeps, the type constant, and the independence of the display text from
// later changes to the pairs.
TEST(CRMFieldValue, ConstructorKeepsIdAndPairsAndTypeIsCRM) {
  const std::vector<Choice> pairs{Choice("Account_Name", "Acme &amp; Sons"), Choice("Phone", "123")};
  const CRMFieldValue value("4471000000123", pairs, ModuleType::accounts);
  EXPECT_EQ(value.id, "4471000000123");
  // Compares with the caller's vector, which is still intact because the constructor takes its
  // pairs by value and moves only its own copy.
  EXPECT_EQ(value.keyValuePairs, pairs);
  EXPECT_EQ(value.value, "Acme & Sons");  // pairs built with Choice(k, v) arrive decoded
  EXPECT_EQ(CRMFieldValue::type, FieldValueType::crm);
  // Reads the static constant through an object and picks the rawValue overload for
  // FieldValueType, not the one for ModuleType.
  EXPECT_EQ(rawValue(value.type), "crm");

  // The display text is computed once: changing the pairs afterwards leaves it.
  CRMFieldValue changed = value;
  // The member is public and clearing it runs no parser, so the text can differ from the pairs
  // until someone parses again and assigns the result.
  changed.keyValuePairs.clear();
  EXPECT_EQ(changed.value, "Acme & Sons");
  EXPECT_EQ(CRMRecordValueParser::parse(changed, ModuleType::accounts), "");
  // The copy owns its own vector, so clearing it leaves both pairs of the original in place.
  EXPECT_EQ(value.keyValuePairs.size(), 2u);
}

}  // namespace
}  // namespace omcore
