// The sample platform's lookup choices asked for through the form façade over HTTPS: New_Job's
// Customer paged and searched, its Site filtered by the chosen customer, and Site's advanced
// search read through its display columns.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "omcore/app/FormInfo.h"
#include "omcore/facade/OMFormAPIService.h"
#include "omcore/form/model/CRMFieldValue.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/FieldValueSetters.h"
#include "omcore/reference/Choice.h"
#include "omcore/rules/FormLayerInstallation.h"
#include "testing/Await.h"
#include "tools/sample-platform/SamplePlatformLibraryTest.h"

namespace omcore::tools {
namespace {

// Asks the sample server for lookup choices and CRM records through OMFormAPIService and compares
// them in order, as keys, shown texts or ids. Most requests for Customer and Site choices run
// through page, which takes the search text, the field, the form and a starting offset. The form
// matters as well as the field: Site's choices depend on the customer currently set on it, so a
// test sets Customer before it asks. The tables of cases reuse one form, and each pass overwrites
// what the last one set.
class SamplePlatformLookups : public SamplePlatformFormTest {
 protected:
  static std::vector<std::string> texts(const std::vector<Choice>& choices) {
    std::vector<std::string> shown;
    for (const Choice& choice : choices) shown.push_back(choice.value);
    return shown;
  }
  static std::vector<std::string> keys(const std::vector<Choice>& choices) {
    std::vector<std::string> shown;
    for (const Choice& choice : choices) shown.push_back(choice.key);
    return shown;
  }
  // The offset counts choices, not pages, so the second page of 200 starts at 200 and not at 1.
  std::vector<Choice> page(const std::string& search, const char* field, const Form& form, std::int64_t from) {
    return delivered<std::vector<Choice>>([&](auto done) {
      OMFormAPIService::fetchChoicesForSearchString(search, FieldAccessPath::field(field), form, from,
                                                    std::move(done));
    });
  }
};

TEST_F(SamplePlatformLookups, CustomerChoicesComeInPagesOfTheSearchedText) {
  const Form job = newJob();
  const auto first = page("", "Customer", job, 0);
  ASSERT_EQ(first.size(), 200u);  // 240 customers: a full page, more follow
  EXPECT_EQ(first.front(), Choice("4100001", "Harbor Pumps Ltd"));
  // Of 240 customers, 200 came on the first page, which leaves 40 from offset 200.
  EXPECT_EQ(page("", "Customer", job, 200).size(), 40u);

  struct Case {
    std::string search;
    std::int64_t from;
    std::vector<std::string> texts;
  };
  // The first two cases differ in letter case alone and must match the same names. Offset 206 lies
  // just past the last of the 206 matches, and like a search without matches it gives an empty
  // list, not an error.
  for (const Case& c : {
           Case{"harbor m", 0, {"Harbor Marine Ltd", "Harbor Motors Ltd", "Harbor Metals plc"}},
           Case{"HARBOR M", 0, {"Harbor Marine Ltd", "Harbor Motors Ltd", "Harbor Metals plc"}},
           Case{"ltd", 200,  // 206 match: the second page holds the last six
                {"Brookside Motors Ltd", "Brookside Storage Ltd", "Brookside Timber Ltd", "Brookside Glass Ltd",
                 "Brookside Plastics Ltd", "Brookside Water Ltd"}},
           Case{"ltd", 206, {}},
           Case{"no such customer", 0, {}},
       }) {
    SCOPED_TRACE(c.search + " from " + std::to_string(c.from));
    EXPECT_EQ(texts(page(c.search, "Customer", job, c.from)), c.texts);
  }
  EXPECT_EQ(page("ltd", "Customer", job, 0).size(), 200u);
}

TEST_F(SamplePlatformLookups, SiteChoicesFollowTheChosenCustomer) {
  Form job = newJob();
  struct Case {
    std::optional<std::string> customer;
    std::vector<std::string> sites;
  };
  // Site 7005 is offered in each case, even with no customer chosen, while the others depend on
  // the customer: 7002 belongs to both 4100001 and 4100002, and 4100100 adds nothing of its own.
  for (const Case& c : {Case{std::nullopt, {"7005"}},
                        Case{"4100001", {"7001", "7002", "7005"}},
                        Case{"4100002", {"7002", "7003", "7005"}},
                        Case{"4100033", {"7004", "7005"}},
                        Case{"4100100", {"7005"}}}) {
    SCOPED_TRACE(c.customer.value_or("no customer"));
    // Built anew in each pass, so a case without a customer sets an empty selection and does not
    // inherit an earlier one.
    SingleSelectChoiceFieldValue chosen;
    // The shown text is the same for each customer, so the differing results must come from the
    // key.
    if (c.customer) chosen.selectedChoice = Choice(*c.customer, "a customer");
    job.setField(*setValueFor(*job.getField("Customer"), InputValues::singleSelectChoiceFieldValue(chosen)));
    EXPECT_EQ(keys(page("", "Site", job, 0)), c.sites);
  }
  // The search and the customer both hold.
  SingleSelectChoiceFieldValue harbor;
  harbor.selectedChoice = Choice("4100001", "Harbor Pumps Ltd");
  job.setField(*setValueFor(*job.getField("Customer"), InputValues::singleSelectChoiceFieldValue(harbor)));
  // The customer alone gives 7001, 7002 and 7005, as in the table above; the search for YARD,
  // whatever its case, narrows these to 7002.
  EXPECT_EQ(keys(page("YARD", "Site", job, 0)), std::vector<std::string>{"7002"});
}

TEST_F(SamplePlatformLookups, SiteAdvancedSearchShowsItsDisplayColumns) {
  Form job = newJob();
  // The columns come first because the advanced search below takes them as an argument and builds
  // each choice's text from them.
  const auto columns = delivered<std::vector<AdvancedLookupDisplayField>>([&](auto done) {
    OMFormAPIService::fetchAdvancedLookupDisplayFields(FieldAccessPath::field("Site"), job, std::move(done));
  });
  std::vector<std::string> names;
  for (const auto& column : columns) names.push_back(column.fieldLinkName);
  EXPECT_EQ(names, (std::vector<std::string>{"Site", "Rate", "Code"}));

  SingleSelectChoiceFieldValue dock;
  dock.selectedChoice = Choice("4100002", "Harbor Marine Ltd");
  // Customer 4100002 is the one with sites 7002, 7003 and 7005 in the previous test, so three
  // results are expected here too.
  job.setField(*setValueFor(*job.getField("Customer"), InputValues::singleSelectChoiceFieldValue(dock)));
  const auto found = delivered<std::vector<Choice>>([&](auto done) {
    OMFormAPIService::fetchChoicesForAdvancedSearch({}, FieldAccessPath::field("Site"), job, 0, columns,
                                                    std::move(done));
  });
  // A number is its text; a column the option lacks adds nothing.
  EXPECT_EQ(texts(found), (std::vector<std::string>{"North Yard, Gate 2 - 95 #012", "Dock \"B\" Office #020",
                                                    "Depot C:\\Spares - 60 #044"}));
}

TEST_F(SamplePlatformLookups, CRMRecordsComeSearchedAndOneByItsId) {
  // The CRM calls take a FormInfo, so no form needs to be opened first.
  const FormInfo info("New_Job", "New Job", "field-service", "northwind", std::nullopt, std::nullopt);
  const auto ids = [](const std::vector<CRMFieldValue>& records) {
    std::vector<std::string> shown;
    for (const auto& record : records) shown.push_back(record.id);
    return shown;
  };
  struct Case {
    std::string word;
    std::int64_t from;
    std::vector<std::string> ids;
  };
  // The word is matched without regard to case, and an offset of 50, beyond the three records,
  // gives an empty list.
  for (const Case& c : {Case{"", 0, {"5200001", "5200002", "5200003"}},
                        Case{"HARBOR", 0, {"5200001", "5200003"}},
                        Case{"okafor", 0, {"5200002"}},  // a member object's text counts
                        Case{"", 50, {}}}) {
    SCOPED_TRACE(c.word + " from " + std::to_string(c.from));
    const auto records = delivered<std::vector<CRMFieldValue>>([&](auto done) {
      OMFormAPIService::fetchChoicesFromCRMForm(c.word, "2203", c.from, info, ModuleType::accounts, std::move(done));
    });
    EXPECT_EQ(ids(records), c.ids);
  }
  const auto one = delivered<std::vector<CRMFieldValue>>([&](auto done) {
    OMFormAPIService::fetchDetailsForCRMField("2203", info, ModuleType::accounts, "5200002", std::move(done));
  });
  // A lookup by id also delivers a list, so its size is settled, through the comparison of ids,
  // before one[0] is read below.
  ASSERT_EQ(ids(one), std::vector<std::string>{"5200002"});
  EXPECT_NE(std::find(one[0].keyValuePairs.begin(), one[0].keyValuePairs.end(), Choice("Owner", "Sam Okafor")),
            one[0].keyValuePairs.end());
}

}  // namespace
}  // namespace omcore::tools
