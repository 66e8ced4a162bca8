/*
 * Checks how a form-meta reply becomes a `Form`, mostly through tables that pair a small JSON text
 * with what the form must then hold. Tests of single keys go through `formReaderRead`, which runs
 * just the synchronous part and so needs no waiting. Tests of the promise go through
 * `parseFormJSON` or `parseForm`, and `formReaderFailure` extracts the error of a rejected load.
 * Two pieces of state outlive a single read: the installed rule parser, swapped by a
 * `ScopedFormRuleParser`, and the shared `SDKManager`, which one test saves and puts back by hand.
 * Expected names such as "Service_Request" come from the fixture component, not from the metas.
 */
#include "omcore/form/definition/FormParser.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/SDKManager.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/page/OpenUrlParser.h"
#include "testing/Await.h"
#include "testing/FormReaderFixture.h"
#include "testing/TestFrameworkDelegate.h"

namespace omcore {
namespace {

using testing::await;
using testing::FormReaderComponent;
using testing::ScopedFormRuleParser;

// The text is parsed here, before the reader sees it, so the metas in the tables must be
// well-formed JSON. Malformed text can only be tried through `parseForm`, which takes the raw
// reply.
JSONDictionary formReaderMeta(std::string_view text) { return JSONDictionary(JSON::parse(text)); }

/// The synchronous read of a meta, as `parseFormJSON` does it before the passes.
Form formReaderRead(std::string_view meta, FormAccessType type = FormAccessType::liveForm,
                    const ComponentProtocol& component = FormReaderComponent(),
                    const std::optional<FormParserQueryAdapter>& adapter = std::nullopt,
                    const FormParser& parser = FormParser()) {
  // No record data is passed, so the values seen by the tests come from the meta, the component,
  // the adapter and the context alone. The list of formula fields in the reading is dropped, and a
  // failure leaves this call as a thrown `Error`. A defaulted component or context is a temporary
  // that lives until the end of the caller's full expression.
  return parser.readFormDefinition(std::nullopt, formReaderMeta(meta), type, component, adapter, true).form;
}

// Runs the promise-returning load, not the synchronous read, because the rejection itself is under
// test: it must already be visible when the call returns, so nothing is awaited.
Error formReaderFailure(std::string_view meta, FormAccessType type = FormAccessType::liveForm) {
  const Promise<Form> promise =
      FormParser().parseFormJSON(std::nullopt, formReaderMeta(meta), type, FormReaderComponent(), std::nullopt, true);
  // The three failures reject at once, before any pass runs.
  EXPECT_TRUE(promise.isRejected()) << meta;
  // A load that did not fail yields a `UsageError` as a stand-by value. It differs from the
  // parsing errors that the callers compare with, but it would satisfy a check for `UsageError`,
  // so the `isRejected` expectation above is what catches a wrongly fulfilled load there.
  return promise.error().value_or(Error(UsageError{"fulfilled"}));
}

/// A rule parser that files one container per rule entry under the field its "field" member names,
/// with the task paths its "tasks" member lists; throws for an entry without "field".
FormRules formReaderFakeRules(const std::vector<JSONDictionary>& entries, const Form& form) {
  // The result is keyed by field path, and entries for fields that the form does not have are left
  // out. The size of the result therefore also shows whether the fields were read before the
  // rules.
  FormRules rules;
  for (const JSONDictionary& entry : entries) {
    // Throws `valueNotFound("field")` when the member is missing. The failure test expects exactly
    // this error, which shows that the reader passes on the rule parser's error unchanged.
    const std::string field = entry.requiredText("field");
    RuleContainer container;
    // Missing or unreadable "tasks" give a container without task fields, not an error. Such a
    // container still counts in `rules().size()`, but `hasRule(path)` is false for it.
    for (const std::string& task : entry.array<std::string>("tasks").value_or(std::vector<std::string>{})) {
      container.taskFieldsAccessPath.push_back(FieldAccessPath::field(task));
    }
    // The rules see the fields as read so far.
    if (form.getField(field)) rules[FieldAccessPath::field(field)] = std::move(container);
  }
  return rules;
}

// Goes through the whole promise, so the follow-up passes also have to cope with a form that has
// no fields. `viewAddForm` and a false focus flag are passed so that these two results can be told
// apart from what the helper's defaults would give.
TEST(FormReader, AnEmptyMetaGivesEveryDefault) {
  const FormReaderComponent component;
  const Form form = await(FormParser().parseFormJSON(std::nullopt, JSONDictionary(), FormAccessType::viewAddForm,
                                                     component, std::nullopt, false));
  EXPECT_TRUE(form.fields().empty());
  EXPECT_TRUE(form.buttons.empty());
  EXPECT_TRUE(form.rules().empty());
  EXPECT_FALSE(form.hasRule());
  EXPECT_EQ(form.layoutType(), FormLayoutType::right);
  EXPECT_EQ(form.linkName(), "Service_Request");
  // Pointers avoid copying the strings and stay valid because `form` outlives the loop. Taking
  // these addresses compiles only while the getters return references and not temporaries.
  for (const std::string* text : {&form.timeZone(), &form.dateFormat(), &form.captcha(), &form.displayName(),
                                  &form.successMessage, &form.errorMessage}) {
    EXPECT_EQ(*text, "");
  }
  for (bool flag : {form.hasOnLoad(), form.isGeoLocationEnabled(), form.allowBulkSubmit(), form.is24HourFormat(),
                    form.isAdminUser(), form.isStateless, form.shouldReloadForm, form.draftInfo.hasDrafts(),
                    form.draftInfo.isDraftsEnabled(), form.shouldFocusFirstField}) {
    EXPECT_FALSE(flag);
  }
  EXPECT_EQ(form.geoFence(), std::nullopt);
  EXPECT_EQ(form.nextURL, std::nullopt);
  EXPECT_EQ(form.geoLocation, std::nullopt);
  EXPECT_EQ(form.draftInfo.draftId(), std::nullopt);
  EXPECT_EQ(form.formType, FormAccessType::viewAddForm);
  EXPECT_EQ(form.workSpaceName, "northwind");
  EXPECT_EQ(form.appLinkName, "field-service");
  EXPECT_EQ(form.appDisplayname, "Field Service");
  EXPECT_TRUE(form.isSharedUser);  // no host to name the user
  // A fatal assertion, because the next line dereferences the pointer.
  ASSERT_NE(form.customQuvaInformationDict(), nullptr);
  EXPECT_TRUE(form.customQuvaInformationDict()->empty());
  EXPECT_TRUE(form.quvaFieldDictionary().empty());
  EXPECT_TRUE(form.alertMessages.empty() && form.openURL.empty() && form.rulesLibrary().empty());
}

TEST(FormReader, FormLevelKeysWithTheirReadingRules) {
  // A row holds a meta and a predicate on the form, so keys with different result types share one
  // table. The first rows fix the precedence of the load flags: a readable "has_on_load" decides
  // alone, even when false. "has_edit_on_load" counts only when the former is missing or
  // unreadable, so "yes" falls through to it while the text "true" is read as a flag.
  struct Case {
    const char* meta;
    std::function<bool(const Form&)> holds;
  };
  // Texts accept numbers (42 becomes "42") but not booleans, which leave the default. A layout of
  // 4 or -1 falls back to `right`, the same result as 3. Either location key is enough to enable
  // geolocation, though the number 1 is no flag. A "form_type" that is present makes the form
  // stateless unless it is 1 as text or number, so even "" does, whereas a missing key leaves the
  // form not stateless, as the empty meta shows.
  const std::vector<Case> cases = {
      {R"({"has_on_load": false, "has_edit_on_load": true})", [](const Form& f) { return !f.hasOnLoad(); }},
      {R"({"has_edit_on_load": true})", [](const Form& f) { return f.hasOnLoad(); }},
      {R"({"has_on_load": "true"})", [](const Form& f) { return f.hasOnLoad(); }},
      {R"({"has_on_load": "yes", "has_edit_on_load": "true"})", [](const Form& f) { return f.hasOnLoad(); }},
      {R"({"link_name": 42})", [](const Form& f) { return f.linkName() == "42"; }},
      {R"({"link_name": true})", [](const Form& f) { return f.linkName() == "Service_Request"; }},
      {R"({"form_layout": 1})", [](const Form& f) { return f.layoutType() == FormLayoutType::topBottom; }},
      {R"({"form_layout": "2"})", [](const Form& f) { return f.layoutType() == FormLayoutType::leftRight; }},
      {R"({"form_layout": 3})", [](const Form& f) { return f.layoutType() == FormLayoutType::right; }},
      {R"({"form_layout": 5})", [](const Form& f) { return f.layoutType() == FormLayoutType::auto_; }},
      {R"({"form_layout": 4})", [](const Form& f) { return f.layoutType() == FormLayoutType::right; }},
      {R"({"form_layout": -1})", [](const Form& f) { return f.layoutType() == FormLayoutType::right; }},
      {R"({"geo_location": true, "location_info": false})", [](const Form& f) { return f.isGeoLocationEnabled(); }},
      {R"({"geo_location": false, "location_info": true})", [](const Form& f) { return f.isGeoLocationEnabled(); }},
      {R"({"geo_location": 1})", [](const Form& f) { return !f.isGeoLocationEnabled(); }},
      {R"({"form_type": "1"})", [](const Form& f) { return !f.isStateless; }},
      {R"({"form_type": 1})", [](const Form& f) { return !f.isStateless; }},
      {R"({"form_type": ""})", [](const Form& f) { return f.isStateless; }},
      {R"({"form_type": "2"})", [](const Form& f) { return f.isStateless; }},
      {R"({"time_zone": "UTC", "date_format": "yyyy", "captcha": 1, "display_name": "D", "success_message": "S"})",
       [](const Form& f) {
         return f.timeZone() == "UTC" && f.dateFormat() == "yyyy" && f.captcha() == "1" && f.displayName() == "D" &&
                f.successMessage == "S";
       }},
      {R"({"allow_bulk_submit": "true", "is_24_hour_format": true, "is_admin_user": "false"})",
       [](const Form& f) { return f.allowBulkSubmit() && f.is24HourFormat() && !f.isAdminUser(); }},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.holds(formReaderRead(c.meta))) << c.meta;
}

// Inside the fence no kind is converted: the text "3" as radius gives 0 and the number 7 as
// message gives "". This is stricter than the form-level texts, where a number is accepted. A
// value that is no object gives no fence at all, while an empty object gives one with zeros and
// empty texts.
TEST(FormReader, GeoFenceIsPresentForAnyObjectAndReadsNumbersAndTextsOnly) {
  struct Case {
    const char* meta;
    std::optional<GeoFence> fence;
  };
  const std::vector<Case> cases = {
      {R"({"geo_fence": {}})", GeoFence(0, 0, 0, "", "")},
      {R"({"geo_fence": "near"})", std::nullopt},
      {R"({"geo_fence": {"latitude": 1.5, "longitude": -2, "radius": "3", "unit": "km", "message": 7}})",
       GeoFence(1.5, -2, 0, "km", "")},
      {R"({"geo_fence": {"latitude": 52.52, "longitude": 13.4, "radius": 2.5, "unit": "Miles", "message": "Out"}})",
       GeoFence(52.52, 13.4, 2.5, "Miles", "Out")},
  };
  for (const auto& c : cases) EXPECT_EQ(formReaderRead(c.meta).geoFence(), c.fence) << c.meta;
}

// Checks the rule twice per row, once on the static function and once through a whole read, so
// that a reader passing it the wrong inputs is noticed too.
TEST(FormReader, DraftsAreOfferedForNewRecordsInProductionOnly) {
  const std::optional<EnvironmentInfo> production = EnvironmentInfo{Environment::production, std::nullopt};
  const std::optional<EnvironmentInfo> stage = EnvironmentInfo{Environment::stage, std::nullopt};
  const std::optional<EnvironmentInfo> development = EnvironmentInfo{Environment::development, std::string("7")};
  struct Case {
    bool enabled;
    FormAccessType type;
    std::optional<EnvironmentInfo> environment;
    bool stateless;
    bool offered;
  };
  // The two offered rows cover a missing environment and production. The rows after them each
  // change one condition of the first row, so a failure points at the condition that is no longer
  // honoured.
  const std::vector<Case> cases = {
      {true, FormAccessType::liveForm, std::nullopt, false, true},
      {true, FormAccessType::viewAddForm, production, false, true},
      {true, FormAccessType::liveForm, stage, false, false},
      {true, FormAccessType::liveForm, development, false, false},
      {true, FormAccessType::editForm, std::nullopt, false, false},
      {true, FormAccessType::bulkEditForm, std::nullopt, false, false},
      {true, FormAccessType::lookupForm, std::nullopt, false, false},
      {true, FormAccessType::liveForm, std::nullopt, true, false},
      {false, FormAccessType::liveForm, std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormParser::isDraftSupported(c.enabled, c.stateless, c.type, c.environment), c.offered);
    // The second list holds one button whose sequence number is 9. The draft button must then get
    // 2, which is the number of meta buttons plus one, and not 10. With the empty list it gets 1.
    for (const char* buttons : {"[]", R"([{"action_type": 1, "display_name": "Go", "sequence_number": 9,
                                         "link_name": "go", "type": 62}])"}) {
      // The stateless flag is expressed through "form_type": "1" gives a form that is not
      // stateless and "0" a stateless one. The row's access type and environment reach the reader
      // through the arguments of the read below.
      const std::string meta = std::string(R"({"has_drafts": true, "is_draft_enabled": )") +
                               (c.enabled ? "true" : "false") + R"(, "form_type": ")" + (c.stateless ? "0" : "1") +
                               R"(", "buttons": )" + buttons + "}";
      const Form form = formReaderRead(meta, c.type, FormReaderComponent().withEnvironment(c.environment));
      // "has_drafts" is carried over as read, even in the rows where drafts are not offered. Only
      // `isDraftsEnabled` follows the support rule.
      EXPECT_TRUE(form.draftInfo.hasDrafts());
      EXPECT_EQ(form.draftInfo.isDraftsEnabled(), c.offered) << meta;
      const std::size_t metaButtons = std::string(buttons) == "[]" ? 0 : 1;
      // Fatal because `back()` below needs a button, and because a wrong count would make the
      // checks look at a meta button.
      ASSERT_EQ(form.buttons.size(), metaButtons + (c.offered ? 1 : 0)) << meta;
      if (c.offered) {
        const Button& draft = form.buttons.back();
        EXPECT_EQ(draft.buttonType(), ButtonType::saveAsDraft);
        EXPECT_EQ(draft.linkName(), "save_as_drafts");
        EXPECT_EQ(draft.displayName, "");
        EXPECT_EQ(draft.actionType(), 1);
        EXPECT_EQ(draft.sequenceNumber(), static_cast<std::int64_t>(metaButtons) + 1);
        EXPECT_TRUE(draft.onClickExists());
      }
    }
  }
}

// The fake rule parser is installed for the whole test. Without it the row with the bad rule would
// end in a `UsageError` and not in the parser's own error.
TEST(FormReader, OnlyTheThreeFailureKindsReject) {
  const ScopedFormRuleParser rules(formReaderFakeRules);
  struct Case {
    const char* meta;
    FormAccessType type;
    Error error;
  };
  // One readable button does not save the list: the first row fails on its second entry. The
  // second row lacks both "action_type" and "link_name", and the expected error shows that
  // "action_type" is asked for first. In the third row the refused field sits inside a section, so
  // errors of nested fields must surface as well. The rule row uses `editForm`, since a bulk edit
  // would skip the rules.
  const std::vector<Case> cases = {
      {R"({"buttons": [{"action_type": 1, "display_name": "A", "sequence_number": 1, "link_name": "a"},
                       {"action_type": 1, "display_name": "B", "sequence_number": 2}]})",
       FormAccessType::liveForm, Error(ParsingError::valueNotFound("link_name"))},
      {R"({"buttons": [{"display_name": "B", "sequence_number": 2}]})", FormAccessType::liveForm,
       Error(ParsingError::valueNotFound("action_type"))},
      {R"({"field_layout": [{"type": 28, "link_name": "s", "fields": [{"type": 26, "link_name": "u"}]}]})",
       FormAccessType::liveForm, Error(ParsingError::valueNotFound("field_select_type"))},
      {R"({"rules": [{"tasks": []}]})", FormAccessType::editForm, Error(ParsingError::valueNotFound("field"))},
  };
  for (const auto& c : cases) EXPECT_EQ(formReaderFailure(c.meta, c.type), c.error) << c.meta;

  // Everything else takes its default: unreadable lists count as absent.
  for (const char* meta : {R"({"buttons": "none", "field_layout": {}, "rules": 3, "nexturl": [], "geo_fence": 1})",
                           R"({"buttons": [1, 2], "field_layout": ["x"], "rules": [null]})",
                           R"({"has_on_load": {}, "form_layout": "x", "time_zone": [], "link_name": null})"}) {
    const Promise<Form> promise =
        FormParser().parseFormJSON(std::nullopt, formReaderMeta(meta), FormAccessType::liveForm, FormReaderComponent(),
                                   std::nullopt, true);
    const Form form = await(promise);
    // `hasRule()` is false here because an unreadable list counts as absent. A list that is
    // readable but empty makes it true, as the rules test shows. Likewise `[1, 2]` is no list of
    // buttons and is ignored, while a list of objects with a missing key rejects the load.
    EXPECT_TRUE(form.buttons.empty() && form.fields().empty() && !form.hasRule()) << meta;
  }
}

TEST(FormReader, RulesGoThroughTheInstalledParserExceptForABulkEdit) {
  const char* meta = R"({"field_layout": [{"type": 28, "link_name": "s", "fields": [
      {"type": 1, "link_name": "a"}, {"type": 1, "link_name": "b"}]}],
      "rules": [{"field": "a", "tasks": ["b"]}, {"field": "b"}]})";
  {
    // The enclosing braces end this parser's installation before the null one is installed further
    // down, so the two scoped objects do not overlap.
    const ScopedFormRuleParser rules(formReaderFakeRules);
    const Form form = formReaderRead(meta, FormAccessType::editForm);
    EXPECT_TRUE(form.hasRule());
    // Both entries are kept, although "b" has no tasks. The form-level `hasRule()` tells whether a
    // rule list was read, while `hasRule(path)` also needs task fields for that path.
    EXPECT_EQ(form.rules().size(), 2u);
    EXPECT_TRUE(form.hasRule(FieldAccessPath::field("a")));
    EXPECT_FALSE(form.hasRule(FieldAccessPath::field("b")));  // no task fields
    const Form empty = formReaderRead(R"({"rules": []})");
    EXPECT_TRUE(empty.hasRule());
    EXPECT_TRUE(empty.rules().empty());
    // A bulk edit reads no rules, not even malformed ones.
    const Form bulk = formReaderRead(R"({"rules": [{"tasks": "broken"}]})", FormAccessType::bulkEditForm);
    EXPECT_FALSE(bulk.hasRule());
    EXPECT_TRUE(bulk.rules().empty());
  }
  // Installs no parser at all. The load then fails only when there is a readable rule list to
  // parse: the text "none" and a bulk edit both go through, as the last two checks show.
  const ScopedFormRuleParser none(nullptr);
  // Without a rule parser the rules would be dropped unseen: the load fails instead.
  EXPECT_TRUE(formReaderFailure(meta).is<UsageError>());
  EXPECT_FALSE(formReaderRead(R"({"rules": "none"})").hasRule());
  EXPECT_FALSE(formReaderRead(meta, FormAccessType::bulkEditForm).hasRule());
}

TEST(FormReader, AdapterOverridesLabelsMessageAndNextURL) {
  const char* buttons = R"({"success_message": "Meta", "is_draft_enabled": true, "buttons": [
      {"action_type": 1, "display_name": "Submit", "sequence_number": 1, "link_name": "s", "type": 62},
      {"action_type": 1, "display_name": "Reset", "sequence_number": 2, "link_name": "r", "type": 63},
      {"action_type": 1, "display_name": "Other", "sequence_number": 3, "link_name": "o", "type": 61}]})";
  // Collects the labels in button order, so one comparison covers the texts, their order and the
  // number of buttons.
  auto labels = [](const Form& form) {
    std::vector<std::string> texts;
    for (const Button& button : form.buttons) texts.push_back(button.displayName);
    return texts;
  };
  // The adapter's braces below fill its members in declaration order: success message, next URL,
  // submit label, reset label. Reordering those members would silently change what the rows mean.
  struct Case {
    FormParserQueryAdapter adapter;
    std::vector<std::string> labels;
    std::string message;
  };
  // The button of type 62 takes the submit label and the one of type 63 the reset label, while
  // type 61 keeps its own. The fourth, empty label in each row belongs to the draft button, which
  // is appended because the meta enables drafts for a live form. The adapter leaves it empty. An
  // empty override keeps the meta's text.
  const std::vector<Case> cases = {
      {{"", std::nullopt, "Send", ""}, {"Send", "Reset", "Other", ""}, "Meta"},
      {{"Thanks", std::nullopt, "", "Clear"}, {"Submit", "Clear", "Other", ""}, "Thanks"},
      {{"", std::nullopt, "", ""}, {"Submit", "Reset", "Other", ""}, "Meta"},
  };
  for (const auto& c : cases) {
    const Form form = formReaderRead(buttons, FormAccessType::liveForm, FormReaderComponent(), c.adapter);
    EXPECT_EQ(labels(form), c.labels);
    EXPECT_EQ(form.successMessage, c.message);
  }
}

TEST(FormReader, NextURLOfTheMetaWinsOverTheAdaptersWhenItNamesOne) {
  // Builds the adapter's task with the real URL parser, so its `originalString()` can be compared
  // in the same way as that of a task made from the meta.
  auto parsed = [](const std::string& url) {
    OpenUrlParser::WithWindowString options;
    options.urlString = url;
    options.windowString = "same window";
    return OpenUrlParser(std::move(options)).parse();
  };
  FormParserQueryAdapter adapter;
  adapter.nextURL = parsed("#Page:Adapter_Page");
  struct Case {
    const char* nextURL;
    std::optional<std::string> original;  // absent: the adapter's task stays
  };
  // A task is made only when "openin", "type" and "value" are all there and the type is known in
  // exact lower case, so "Form" does not count. Form, report and page become a "#Kind:Name" text,
  // for example "form" with "Orders" gives "#Form:Orders", while a "url" value is used as it
  // stands.
  const std::vector<Case> cases = {
      {R"({"openin": "new window", "type": "form", "value": "Orders"})", "#Form:Orders"},
      {R"({"openin": "same window", "type": "report", "value": "All"})", "#Report:All"},
      {R"({"openin": "parent window", "type": "page", "value": "Home"})", "#Page:Home"},
      {R"({"openin": "new window", "type": "url", "value": "https://example.org/x"})", "https://example.org/x"},
      {R"({"openin": "new window", "type": "Form", "value": "Orders"})", std::nullopt},
      {R"({"type": "form", "value": "Orders"})", std::nullopt},
      {R"({"openin": "new window", "type": "form"})", std::nullopt},
      {R"({"openin": "new window", "type": "screen", "value": "x"})", std::nullopt},
  };
  // Reading the same meta with and without the adapter separates two outcomes that look alike: an
  // unusable entry keeps the adapter's task in the first read and leaves no task in the second.
  for (const auto& c : cases) {
    const std::string meta = std::string(R"({"nexturl": )") + c.nextURL + "}";
    const Form withAdapter = formReaderRead(meta, FormAccessType::liveForm, FormReaderComponent(), adapter);
    ASSERT_TRUE(withAdapter.nextURL) << meta;
    EXPECT_EQ(withAdapter.nextURL->originalString(), c.original.value_or("#Page:Adapter_Page")) << meta;
    const Form withoutAdapter = formReaderRead(meta);
    EXPECT_EQ(withoutAdapter.nextURL.has_value(), c.original.has_value()) << meta;
  }
  const Form window = formReaderRead(R"({"nexturl": {"openin": "same window", "type": "report", "value": "All"}})");
  EXPECT_EQ(window.nextURL->windowType().kind(), WindowType::Case::sameWindow);
}

TEST(FormReader, ParseFormReadsTheMetaOfAWholeReply) {
  const FormReaderComponent component;
  // These texts cover both reasons for an absent result: the reply is no JSON object, or its
  // "meta" is missing or no object. Malformed text must give an absent value here and not an
  // exception.
  for (const char* text : {"{}", "not json", "[1]", R"({"meta": "x"})", R"({"meta": null})", ""}) {
    EXPECT_FALSE(FormParser().parseForm(text, component).has_value()) << text;
  }
  // An empty "meta" object is enough for a form, and other members of the reply, such as "code",
  // do not disturb the reading.
  const auto promise = FormParser().parseForm(R"({"code": 3000, "meta": {}})", component);
  ASSERT_TRUE(promise);
  const Form form = await(*promise);
  EXPECT_EQ(form.formType, FormAccessType::liveForm);
  EXPECT_TRUE(form.shouldFocusFirstField);
  EXPECT_TRUE(form.fields().empty());
  EXPECT_EQ(form.linkName(), "Service_Request");
}

// A host that answers with one fixed user name, or with none when built from an empty optional.
class FormReaderUserDelegate : public testing::TestFrameworkDelegate {
 public:
  explicit FormReaderUserDelegate(std::optional<std::string> name) : name_(std::move(name)) {}
  std::optional<std::string> userName() override { return name_; }

 private:
  std::optional<std::string> name_;
};

TEST(FormReader, TheUserIsSharedUnlessTheHostNamesTheWorkspacesOwner) {
  // The manager is shared by the whole process, so the one found here is put back at the end. The
  // body uses only non-fatal expectations; a fatal one would return early and skip that step,
  // leaving the fake host to later tests.
  const auto before = SDKManager::shared();
  const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
      {std::string("northwind"), false}, {std::string("someone"), true}, {std::nullopt, true},
      {std::string("Northwind"), true}};
  // The name is compared with the component's workspace, "northwind", and case matters:
  // "Northwind" still counts as a shared user. A host that gives no name also leaves the user
  // shared.
  for (const auto& [name, shared] : cases) {
    SDKManager::setShared(std::make_shared<SDKManager>(std::make_shared<FormReaderUserDelegate>(name)));
    EXPECT_EQ(formReaderRead("{}").isSharedUser, shared) << name.value_or("(none)");
    // An administrator who sees an admin-only field is no shared user, whatever the host says.
    const Form admin = formReaderRead(R"({"is_admin_user": true, "field_layout": [{"type": 28, "link_name": "s",
        "fields": [{"type": 1, "link_name": "x", "is_admin_only": true}]}]})");
    EXPECT_FALSE(admin.isSharedUser);
  }
  SDKManager::setShared(before);
}

// The settings compare equal although the unique ids differ, so the id is made per load and takes
// no part in that comparison.
TEST(FormReader, TwoLoadsOfOneMetaGiveFormsOfTheirOwn) {
  const Form first = formReaderRead(R"({"display_name": "X"})");
  const Form second = formReaderRead(R"({"display_name": "X"})");
  EXPECT_NE(first.getUniqueID(), second.getUniqueID());
  EXPECT_EQ(first.settings(), second.settings());
}

TEST(FormReaderContext, APlainContextPassesNoLookupValues) {
  const FormParser parser("", "", std::nullopt);
  EXPECT_EQ(parser.recordID, "");
  EXPECT_EQ(parser.viewLinkName, "");
  EXPECT_FALSE(parser.lookupConfiguration.has_value());
  // `lookupForm` is used on purpose: the access type alone must not cause a value to be passed in
  // when the context has no lookup configuration.
  const Form form = formReaderRead(testing::kFormReaderLookupMeta, FormAccessType::lookupForm, FormReaderComponent(),
                                   std::nullopt, parser);
  // The first check ties the generic value access to the dropdown's own stored value. Since that
  // would also hold for a passed choice, the check after it confirms that nothing is selected.
  EXPECT_EQ(getValue(*form.getField("Device_Category")),
            InputValues::singleSelectChoiceFieldValue(
                form.getField("Device_Category")->typeCast<DropdownField>()->fieldValue));
  EXPECT_FALSE(form.getField("Device_Category")->typeCast<DropdownField>()->fieldValue.selectedChoice.has_value());
}

TEST(FormReaderContext, FormKeysHaveTheirTexts) {
  // Pins the number of keys, so adding a case to the enum and its list means changing this figure
  // too.
  EXPECT_EQ(allFormKeys().size(), 25u);
  EXPECT_EQ(rawValue(FormParser::FormKeys::hasOnLoad), "has_on_load");
  EXPECT_EQ(rawValue(FormParser::FormKeys::is24HourFormat), "is_24_hour_format");
  EXPECT_EQ(rawValue(FormParser::FormKeys::nexturl), "nexturl");
  EXPECT_EQ(rawValue(FormParser::FormKeys::isDraftEnabled), "is_draft_enabled");
  // The round trip fails when two keys share a text or when a text is missing from the reverse
  // lookup, which the four samples above would not show.
  for (FormParser::FormKeys key : allFormKeys()) EXPECT_EQ(formKeysFromRawValue(rawValue(key)), key);
  EXPECT_EQ(formKeysFromRawValue("Has_On_Load"), std::nullopt);
}

}  // namespace
}  // namespace omcore
