// The lookup request services against the canned session: what they send and how they read.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omcore/app/FormInfo.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/lookup/CRMChoicesAPIService.h"
#include "omcore/lookup/ChoicesV2APIService.h"
#include "omcore/lookup/LookUpDisplayFieldAPIService.h"
#include "testing/LookupFixture.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::QueryList;

// A subform cell is addressed as the subform's and the column's link names joined by a dot, with
// no row id in the path.
constexpr const char* kProductOptions = "/api/v2/acme/crm/form/Deal/field/items.product/options";
constexpr const char* kCityOptions = "/api/v2/acme/crm/form/Deal/field/City/options";
constexpr const char* kCityDisplay = "/api/v2/acme/crm/form/Deal/field/City/displayfields";
constexpr const char* kCRMValues = "/mobileapi/v2/acme/crm/form/Deal/getcrmvalues";

// The query split at the language items: what comes before them and what after.
struct SplitQuery {
  QueryList before;
  QueryList after;
  // Tells a query that had no language items from one where nothing followed them; in both cases
  // after is empty.
  bool hadLanguage = false;
};

// The language items themselves are dropped, so expectations do not depend on the language in use.
// Everything from the first of them on goes to after: a=1, om_language=x, b=2 gives before {a=1}
// and after {b=2}. Without a language item the whole query ends up in before.
SplitQuery splitAtLanguage(const testing::CannedRequest& request) {
  SplitQuery split;
  for (const auto& item : testing::queryItems(request)) {
    if (item.first == "om_language" || item.first == "om_locale") {
      split.hadLanguage = true;
      continue;
    }
    (split.hadLanguage ? split.after : split.before).push_back(item);
  }
  return split;
}

// Reduces choices to key and value, in order, so that a failed comparison concerns just these two.
std::vector<std::pair<std::string, std::string>> keyedChoices(const std::vector<Choice>& choices) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const Choice& choice : choices) pairs.emplace_back(choice.key, choice.value);
  return pairs;
}

// The separator belongs in front of the column's own value, not behind it, which is why the first
// column in these tests has an empty one.
AdvancedLookupDisplayField column(std::string linkName, std::string separator, std::int64_t order = 0) {
  AdvancedLookupDisplayField field;
  field.fieldLinkName = std::move(linkName);
  field.separator = std::move(separator);
  field.displayOrder = order;
  return field;
}

class LookupServicesTest : public testing::ServiceTest {
 protected:
  // Returns an empty request when nothing was sent, as calling back() on an empty list would be
  // undefined behaviour; the caller's comparison then fails normally.
  testing::CannedRequest lastRequest() const {
    const auto sent = server->requests();
    return sent.empty() ? testing::CannedRequest{} : sent.back();
  }
};

// The product path names row r2, and the category value c1 is expected as the filter after the
// language. The other parameters must come before it in exactly this order, since QueryList
// comparison is ordered.
TEST_F(LookupServicesTest, OptionsOfASubformCellCarryTheModeThenTheRowsFilterAfterTheLanguage) {
  const Form form = testing::lookupForm(FormAccessType::editForm);
  const FieldAccessPath product = FieldAccessPath::subFormField("items", "r2", "product");
  reply("GET", kProductOptions, R"({"code":3000,"options":[]})");
  // The first two arguments are the record id and the view link name. Given as nothing, they still
  // travel in edit mode as empty ID and viewLinkName items.
  const ChoicesV2APIService service(std::nullopt, std::nullopt, FormComponent(form), 0, "", form.formType, product,
                                    form, std::nullopt);
  EXPECT_TRUE(testing::await(service.execute()).empty());
  const testing::CannedRequest sent = onlyRequest();
  EXPECT_EQ(sent.method, "GET");
  EXPECT_EQ(sent.path, kProductOptions);
  const SplitQuery query = splitAtLanguage(sent);
  EXPECT_TRUE(query.hadLanguage);
  EXPECT_EQ(query.before, (QueryList{{"from", "0"}, {"limit", "200"}, {"formAccessType", "3"}, {"id_required", "true"},
                                     {"viewLinkName", ""}, {"ID", ""}}));
  EXPECT_EQ(query.after, (QueryList{{"category", "c1"}}));
}

// Every case passes the same record id "7" and view "R", so the differences in the query come from
// the mode and the search text. Live and lookup forms send neither, viewAddForm sends the view,
// and editForm sends the view and the record.
TEST_F(LookupServicesTest, TheModeDecidesWhichContextTravels) {
  struct Case {
    FormAccessType type;
    std::string search;
    QueryList before;
  };
  // The search text is neither trimmed nor sent when empty: " " travels as a searchkey of one
  // blank, while "" leaves the item out.
  const std::vector<Case> cases = {
      {FormAccessType::liveForm, "", {{"from", "40"}, {"limit", "200"}, {"formAccessType", "1"}}},
      {FormAccessType::lookupForm, " ", {{"from", "40"}, {"limit", "200"}, {"formAccessType", "5"}, {"searchkey", " "}}},
      {FormAccessType::viewAddForm,
       "ab",
       {{"from", "40"}, {"limit", "200"}, {"formAccessType", "2"}, {"id_required", "true"}, {"viewLinkName", "R"},
        {"searchkey", "ab"}}},
      {FormAccessType::editForm,
       "",
       {{"from", "40"}, {"limit", "200"}, {"formAccessType", "3"}, {"id_required", "true"}, {"viewLinkName", "R"},
        {"ID", "7"}}},
  };
  for (const Case& c : cases) {
    reply("GET", "/api/v2/acme/crm/form/Deal/field/Notes/options", R"({"code":3000,"options":[]})");
    const Form form = testing::lookupForm(c.type);
    const ChoicesV2APIService service(std::string("7"), std::string("R"), FormComponent(form), 40, c.search, c.type,
                                      FieldAccessPath::field("Notes"), form, std::nullopt);
    (void)testing::await(service.execute());
    const SplitQuery query = splitAtLanguage(lastRequest());
    EXPECT_EQ(query.before, c.before) << rawValue(c.type);
    // No filter is expected for Notes, in contrast to the category filter of the product cell
    // above.
    EXPECT_TRUE(query.after.empty()) << rawValue(c.type);
  }
}

// Covers the line between options that are dropped one by one and replies that fail as a whole. An
// object lacking id or text is left out quietly; a wrong code, missing or non-list options, or an
// element that is no object fails the page.
TEST_F(LookupServicesTest, RepliesReadAsChoicesOrFailWithTheOneMessage) {
  const Error failure(FormError::parsingError("An error occurred."));
  struct Case {
    std::string body;
    std::optional<std::vector<std::pair<std::string, std::string>>> choices;
  };
  // In the first reply the number 12 becomes the key "12" and "&amp;" is decoded to "&". The
  // options with just an id, with nothing, and with just a text are dropped, and the id true reads
  // as "1". A code given as the text "3000" counts as success, and an empty list is a valid page.
  const std::vector<Case> cases = {
      {R"({"code":3000,"options":[{"id":12,"text":"A &amp; B"},{"id":"7"},{},{"text":"x"},{"id":true,"text":"t"}]})",
       std::vector<std::pair<std::string, std::string>>{{"12", "A & B"}, {"1", "t"}}},
      {R"({"code":"3000","options":[]})", std::vector<std::pair<std::string, std::string>>{}},
      {R"({"code":3000})", std::nullopt},
      {R"({"code":2900,"options":[{"id":"1","text":"a"}]})", std::nullopt},
      {R"({"options":[{"id":"1","text":"a"}]})", std::nullopt},
      {R"({"code":3000,"options":{"id":"1"}})", std::nullopt},
      // A list with an element that is no object is no page, whatever the other elements hold.
      {R"({"code":3000,"options":[{"id":"1","text":"a"},"b"]})", std::nullopt},
      {R"({"code":3000,"options":[{"id":"1","text":"a"},null]})", std::nullopt},
      {R"({"code":3000,"options":[[{"id":"1","text":"a"}]]})", std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.choices) {
      EXPECT_EQ(keyedChoices(ChoicesV2APIService::readReply(JSON::parse(c.body), std::nullopt)), *c.choices) << c.body;
    } else {
      try {
        (void)ChoicesV2APIService::readReply(JSON::parse(c.body), std::nullopt);
        // Without this a reply that is wrongly accepted would pass, because the catch block would
        // not run.
        ADD_FAILURE() << "read " << c.body;
      } catch (const Error& error) {
        EXPECT_EQ(error, failure) << c.body;
      }
    }
  }
  // The same failure must also come out of execute(), not just out of reading a parsed reply
  // directly.
  reply("GET", kCityOptions, R"({"code":2900})");
  const Form form = testing::lookupForm();
  EXPECT_EQ(testing::awaitError(ChoicesV2APIService(std::nullopt, std::nullopt, FormComponent(form), 0, "",
                                                    form.formType, FieldAccessPath::field("City"), form, std::nullopt)
                                    .execute()),
            failure);
}

// A page is read in one of two ways as a whole: by joining the columns of each option, or by "id"
// and "text". Passing no column list at all selects the second way, as the test above does.
TEST_F(LookupServicesTest, DisplayColumnsJoinEachOptionsValuesNumbersIncluded) {
  const std::vector<AdvancedLookupDisplayField> columns = {column("A", ""), column("B", " - ")};
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // Texts and numbers everywhere: the columns are joined, each after its separator.
  const std::string joinedPage = R"([{"id":"1","A":"x","B":"y"},{"id":"2","B":"y","text":"t2"},{"A":"x"},{},
                                     {"id":3,"A":"p &amp; q","B":42}])";
  const JSON joined = JSON::parse(R"({"code":3000,"options":)" + joinedPage + "}");
  // Option 1 gives "" + "x" + " - " + "y". Option 2 has no A but keeps B's separator, giving " -
  // y", and its "text" is ignored. The two options without an id are dropped. Option 3 has a
  // numeric id and a numeric B, giving "p & q - 42" after decoding.
  EXPECT_EQ(keyedChoices(ChoicesV2APIService::readReply(joined, columns)),
            (Pairs{{"1", "x - y"}, {"2", " - y"}, {"3", "p & q - 42"}}));
  // An empty column list is not the same as none: the options are still joined, from no columns,
  // so each keeps its key with an empty text.
  EXPECT_EQ(keyedChoices(ChoicesV2APIService::readReply(joined, std::vector<AdvancedLookupDisplayField>{})),
            (Pairs{{"1", ""}, {"2", ""}, {"3", ""}}));

  // One value of another kind, in any member of any option, and the page is read by "id" and "text".
  for (const char* odd : {"null", "true", "false", "[\"x\"]", "{\"k\":1}"}) {
    // B is one of the columns and "extra" is not, which shows that a member outside the columns
    // switches the reading too.
    for (const char* member : {"B", "extra"}) {
      const std::string page = std::string(R"({"code":3000,"options":[{"id":"1","A":"x","B":"y","text":"one"},)") +
                               R"({"id":"2","A":"z","text":"two",")" + member + R"(":)" + odd + "}]}";
      // The odd value sits in the second option alone, yet the first one reads as "one" and not as
      // "x - y": the choice is made for the page, not for each option.
      EXPECT_EQ(keyedChoices(ChoicesV2APIService::readReply(JSON::parse(page), columns)),
                (Pairs{{"1", "one"}, {"2", "two"}}))
          << page;
    }
  }
}

// Three forms of search are compared: advanced with criteria, advanced without, and integration.
// Criteria follow the language items, after the field's own filter where there is one.
TEST_F(LookupServicesTest, SearchesSendTheirCriteriaAfterTheLanguage) {
  const Form form = testing::lookupForm();
  reply("GET", kCityOptions, R"({"code":3000,"options":[{"id":"9","A":"n","B":1}]})");
  // With a search filter and component id set, this criterion is written with search_filter,
  // search_value, formComponentID and fieldLinkName, while the plain one beside it has just
  // labelName and value. The number 4 is sent as the text "4".
  IntegrationSearchCriteria filtered("B", "1");
  filtered.searchFilter = 4;
  filtered.formComponentID = "55";
  const auto advanced = ChoicesV2APIService::advancedSearch(
      std::nullopt, std::nullopt, FormComponent(form), 0, {IntegrationSearchCriteria("A", "n"), filtered},
      {column("A", ""), column("B", "/")}, form.formType, FieldAccessPath::field("City"), form, std::nullopt);
  // The display columns given to the search are also used for reading its reply: "n", then B's
  // separator "/" and the number 1.
  EXPECT_EQ(keyedChoices(testing::await(advanced.execute())),
            (std::vector<std::pair<std::string, std::string>>{{"9", "n/1"}}));
  SplitQuery query = splitAtLanguage(lastRequest());
  EXPECT_EQ(query.before, (QueryList{{"from", "0"}, {"limit", "200"}, {"formAccessType", "1"}}));
  // An ASSERT, because the three lines below index into the list.
  ASSERT_EQ(query.after.size(), 3U);
  EXPECT_EQ(query.after[0], (std::pair<std::string, std::string>{"Country", "IN"}));
  EXPECT_EQ(query.after[1], (std::pair<std::string, std::string>{"advanced_lookup_search", "true"}));
  // Compared as parsed JSON, so the order of members inside an object does not matter while the
  // order of the criteria still does.
  EXPECT_EQ(JSON::parse(query.after[2].second),
            JSON::parse(R"({"criteria":[{"labelName":"A","value":"n"},
                {"search_filter":"4","search_value":"1","formComponentID":"55","fieldLinkName":"B"}]})"));

  reply("GET", kCityOptions, R"({"code":3000,"options":[]})");
  (void)testing::await(ChoicesV2APIService::advancedSearch(std::nullopt, std::nullopt, FormComponent(form), 0, {}, {},
                                                           form.formType, FieldAccessPath::field("City"), form,
                                                           std::nullopt)
                           .execute());
  query = splitAtLanguage(lastRequest());
  // Without criteria the item is still sent, holding an empty list, and it remains the last one.
  EXPECT_EQ(query.after.back(), (std::pair<std::string, std::string>{"searchkey", R"({"criteria":[]})"}));

  // The integration search sends its criteria as a bare array, not wrapped in an object with a
  // "criteria" member, and sends no item at all when there are none. The count of 1 or 0 also
  // shows that City's Country filter, seen above, is absent here.
  for (const bool withCriteria : {false, true}) {
    reply("GET", kCityOptions, R"({"code":3000,"options":[]})");
    const std::vector<IntegrationSearchCriteria> criteria =
        withCriteria ? std::vector<IntegrationSearchCriteria>{IntegrationSearchCriteria("A", "n")}
                     : std::vector<IntegrationSearchCriteria>{};
    (void)testing::await(ChoicesV2APIService::integration(std::nullopt, std::nullopt, FormComponent(form), 0,
                                                          form.formType, FieldAccessPath::field("City"), criteria)
                             .execute());
    query = splitAtLanguage(lastRequest());
    EXPECT_EQ(query.after.size(), withCriteria ? 1U : 0U);
    if (withCriteria) {
      EXPECT_EQ(JSON::parse(query.after[0].second), JSON::parse(R"([{"labelName":"A","value":"n"}])"));
    }
  }
}

// Sorting by display_order must be stable: "a" has the text "1" and "b" the number 1, which
// compare as equal, so they keep the order of the reply and come before "c" with 3.
TEST_F(LookupServicesTest, DisplayFieldsSortStablyDropBrokenEntriesAndRoundTrip) {
  // Entry "d" is dropped because its order "x" is no number, and "e" because it has no separator;
  // an empty separator, as in "c", is valid. The unknown type 999 does not drop "a", and the
  // numeric component id of "c" is read as the text "1".
  const std::string body = R"({"code":3000,"fields":[
      {"display_order":3,"form_component_id":1,"link_name":"c","display_name":"C","type":1,"separator":""},
      {"display_order":"1","form_component_id":"2","link_name":"a","display_name":"A","type":999,"separator":" "},
      {"display_order":1,"form_component_id":"3","link_name":"b","display_name":"B","type":1,"separator":"-"},
      {"display_order":"x","form_component_id":"4","link_name":"d","display_name":"D","type":1,"separator":""},
      {"display_order":2,"form_component_id":"5","link_name":"e","display_name":"E","type":1}]})";
  reply("GET", kCityDisplay, body);
  const Form form = testing::lookupForm(FormAccessType::lookupForm);
  const LookUpDisplayFieldAPIService service(std::nullopt, std::nullopt, FormComponent(form), form.formType,
                                             FieldAccessPath::field("City"), std::nullopt);
  const auto fields = testing::await(service.execute());
  std::vector<std::string> names;
  for (const auto& field : fields) names.push_back(field.fieldLinkName);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(fields.size(), 3U);
  EXPECT_EQ(fields[0].fieldType, FieldType::unknown);
  EXPECT_EQ(fields[1].fieldType, FieldType::singleLine);
  EXPECT_EQ(fields[2].formComponentID, "1");
  EXPECT_EQ(splitAtLanguage(lastRequest()).before, (QueryList{{"formAccessType", "5"}}));

  // executeData gives bytes a caller can keep and read back later; the result must equal what
  // execute() returned, sorting and dropped entries included.
  const Data stored = testing::await(service.executeData());
  EXPECT_EQ(LookUpDisplayFieldAPIService::getAdvancedLookupDisplayFields(stored), fields);
  // Reading stored bytes does not throw: empty data, a list, an object without fields and cut-off
  // JSON all give an empty list.
  for (const std::string bad : {"", "[1]", R"({"code":3000})", "{"}) {
    EXPECT_TRUE(LookUpDisplayFieldAPIService::getAdvancedLookupDisplayFields(Data(bad.begin(), bad.end())).empty())
        << bad;
  }
  // The same incomplete reply that reads as an empty list from stored bytes is an error when it
  // comes from the server, for both ways of executing.
  reply("GET", kCityDisplay, R"({"code":3000})");
  EXPECT_EQ(testing::awaitError(service.execute()), Error(FormError::parsingError("An error occurred.")));
  EXPECT_EQ(testing::awaitError(service.executeData()), Error(FormError::parsingError("An error occurred.")));
}

// The page is the start index divided by 50, rounded down, plus one: 0 and 49 ask for page 1, 50
// for page 2 and 120 for page 3. A start inside a page therefore asks for that whole page again.
TEST_F(LookupServicesTest, CRMPagesAskForFiftyRecordsAPage) {
  const FormInfo info("Deal", "Deal", "crm", "acme", std::nullopt, std::nullopt);
  struct Case {
    ModuleType module;
    std::int64_t start;
    std::string word;
    QueryList expected;
  };
  // An empty word is left out of the query. The users module adds a type item between the word and
  // the id.
  const std::vector<Case> cases = {
      {ModuleType::contacts, 0, "", {{"isParam", "true"}, {"per_page", "50"}, {"page", "1"}, {"id", "71"}}},
      {ModuleType::contacts, 49, "an", {{"isParam", "true"}, {"per_page", "50"}, {"page", "1"}, {"word", "an"}, {"id", "71"}}},
      {ModuleType::contacts, 50, "", {{"isParam", "true"}, {"per_page", "50"}, {"page", "2"}, {"id", "71"}}},
      {ModuleType::users,
       120,
       "w",
       {{"isParam", "true"}, {"per_page", "50"}, {"page", "3"}, {"word", "w"}, {"type", "ActiveUsers"}, {"id", "71"}}},
  };
  for (const Case& c : cases) {
    // The reply's list is named "users" for the users module and "data" for contacts.
    const std::string list = c.module == ModuleType::users ? "users" : "data";
    reply("POST", kCRMValues, R"({")" + list + R"(":[{"id":"R1","First_Name":"Ann","Last_Name":"Lee"}]})");
    const auto records = testing::await(CRMChoicesAPIService(info, c.module, c.start, c.word, "71").execute());
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].id, "R1");
    const testing::CannedRequest sent = lastRequest();
    EXPECT_EQ(sent.method, "POST");
    // Although the request is a POST, its parameters travel in the query and the body stays empty.
    EXPECT_TRUE(sent.body.empty());
    EXPECT_EQ(splitAtLanguage(sent).before, c.expected) << c.start;
  }
  // Unlike an option without an id, a record without one is not dropped: it fails the whole reply,
  // even though the first record is complete.
  reply("POST", kCRMValues, R"({"data":[{"id":"R1"},{"Last_Name":"no id"}]})");
  EXPECT_EQ(testing::awaitError(CRMChoicesAPIService(info, ModuleType::contacts, std::string_view("71"),
                                                     std::string_view("R1"))
                                    .execute()),
            Error(ParsingError::valueNotFound("id")));
  // Asking for one record by its id sends no paging items, just the record id followed by the
  // field's id.
  EXPECT_EQ(splitAtLanguage(lastRequest()).before, (QueryList{{"crmRecId", "R1"}, {"id", "71"}}));
}

// The summary goes to the configured CRM host, apart from the platform host, and needs an https
// address there.
TEST_F(LookupServicesTest, CRMSummariesGoOnlyToAnHttpsCRMServer) {
  host->setConfiguration(MintaraConfiguration{"https://platform.test", "https://crm.test", std::nullopt});
  // The slash in the record id must be escaped as %2F, or "X/1" would become two path segments.
  // The reply holds two records to show that the first one is the one read.
  server->onServer("crm.test", "GET", "/crm/v2/Contacts/X%2F1",
                   testing::Reply::json(200, R"({"data":[{"id":"X/1","Account_Name":"first"},{"id":"2"}]})"));
  const CRMFieldValue value = testing::await(CRMSummaryAPIService(ModuleType::contacts, "X/1").execute());
  EXPECT_EQ(value.id, "X/1");
  const testing::CannedRequest sent = lastRequest();
  EXPECT_EQ(sent.host, "crm.test");
  EXPECT_EQ(sent.header("Authorization"), std::optional<std::string>("Orvo-oauthtoken test-token"));
  // Empty as a whole, so the language items that the other services add are missing here too.
  EXPECT_TRUE(testing::queryItems(sent).empty());

  // An empty list of records is an error, not an empty summary.
  server->onServer("crm.test", "GET", "/crm/v2/Contacts/X", testing::Reply::json(200, R"({"data":[]})"));
  EXPECT_EQ(testing::awaitError(CRMSummaryAPIService(ModuleType::contacts, "X").execute()),
            Error(CommonError::responseError(ResponseError::invalidJSON)));

  // No address, a plain http address and an address without a scheme are all refused.
  for (const std::optional<std::string>& unusable :
       {std::optional<std::string>(), std::optional<std::string>("http://crm.test"),
        std::optional<std::string>("crm.test")}) {
    host->setConfiguration(MintaraConfiguration{"https://platform.test", unusable, std::nullopt});
    // The count is taken before the call and compared after it, which shows that the refusal
    // happens before anything is sent, so the authorization header does not leave either.
    const std::size_t before = server->requestCount();
    EXPECT_EQ(testing::awaitError(CRMSummaryAPIService(ModuleType::contacts, "X").execute()),
              Error(CommonError::requestError(RequestError::invalidURL)));
    EXPECT_EQ(server->requestCount(), before);
  }
}

}  // namespace
}  // namespace omcore
