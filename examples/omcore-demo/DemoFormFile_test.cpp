/*
 * Runs the demo's form-file command on form meta, record and reply files written to a temporary
 * folder, then checks the exit status, the output and the error text. Each test makes its own
 * folder, so no file passes from one test to another. A run with --json is parsed and checked by
 * member, while a text run is checked for substrings that must or must not appear. Most tests
 * share one small rules form whose printed fields come in the order Section, Status, Notes, Title,
 * so the indices 1, 2 and 3 in their checks depend on that layout. The number check alone skips
 * the command and calls its function directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "examples/omcore-demo/DemoCommands.h"
#include "examples/omcore-demo/DemoTestRun.h"
#include "testing/FormReaderFixture.h"
#include "testing/FormRecordFixture.h"
#include "testing/TempDir.h"

namespace omcore::demo {
namespace {

using ::testing::HasSubstr;

// A form whose Notes hide when Status is done and are always disabled.
constexpr std::string_view kFormFileRulesMeta = R"json({"meta": {"link_name": "Ticket", "display_name": "Ticket",
  "field_layout": [{"type": 28, "link_name": "Section", "display_name": "Section", "fields": [
    {"type": 12, "link_name": "Status", "display_name": "Status",
     "choices": [{"key": "open", "value": "Open"}, {"key": "done", "value": "Done"}]},
    {"type": 2, "link_name": "Notes", "display_name": "Notes"},
    {"type": 1, "link_name": "Title", "display_name": "Title"}]}],
  "rules": [
    {"condition": "Status == \"done\"", "execute_on": 3, "condition_fields": ["Status"],
     "tasks": [{"task_type": 1, "task_config": {"FIELDS": ["Notes"]}}]},
    {"condition": "", "execute_on": 3, "condition_fields": [],
     "tasks": [{"task_type": 2, "task_config": {"FIELDS": ["Notes"]}}]}]}})json";

using FormFileRun = DemoRun;

FormFileRun runFormFileCommand(const std::vector<std::string>& arguments) { return runDemoCaptured(arguments); }

// Writes text to a file in dir and returns its full path, ready to be a command argument. The
// stream is a temporary that closes at the end of its statement, so the content is on disk before
// the path is returned. A second write under the same name replaces the first, and the path is of
// use only while dir lives.
std::string formFileWrite(const testing::TempDir& dir, const std::string& name, std::string_view text) {
  const auto path = dir.path() / name;
  std::ofstream(path) << text;
  return path.string();
}

TEST(DemoFormFile, JSONHoldsTheFormItsButtonsAndEveryFieldWithTheRecordsValues) {
  testing::TempDir dir;
  std::string meta(testing::kFormReaderEditMeta);
  // Cuts from the comma before "rules" to the end of the text, which also takes the closing brace
  // of the whole object; the next statement puts that brace back. If the fixture's spacing changes
  // and the marker is not found, erase gets npos as its start and throws std::out_of_range, so the
  // test fails here rather than running with the rules left in.
  meta.erase(meta.find(",\n  \"rules\""), std::string::npos);  // rules need the rules layer's parser
  meta += "}";
  // No --access is given here. The record alone makes the form open as editForm, which the
  // formType check below relies on.
  const FormFileRun run = runFormFileCommand({"--json", "form-file", formFileWrite(dir, "order.json", meta), "--record",
                                              formFileWrite(dir, "record.json", testing::kFormReaderEditRecord)});
  // Stops the test when the command failed, since parsing its output as JSON would then throw and
  // hide the reason held in err.
  ASSERT_EQ(run.status, exitSuccess) << run.err;
  const JSON json = JSON::parse(run.out);
  EXPECT_EQ(json["form"]["linkName"], "Work_Order");
  EXPECT_EQ(json["form"]["formType"], "editForm");
  EXPECT_EQ(json["buttons"].size(), 2u);
  EXPECT_EQ(json["buttons"][1]["buttonType"], "cancel");
  // Has to be an ASSERT: json is const, and the const operator[] does not check array bounds, so
  // reading index 12 from a shorter list would be undefined behaviour.
  ASSERT_EQ(json["fields"].size(), 13u);
  const JSON& status = json["fields"][2];
  EXPECT_EQ(status["linkName"], "Status");
  EXPECT_EQ(status["kind"], "dropdown");
  EXPECT_EQ(status["fieldType"], 12);
  // Compares the whole object, so a choice value must carry both the key and its display text and
  // nothing more.
  EXPECT_EQ(status["value"], (JSON{{"key", "open"}, {"value", "Open"}}));
  // Looks for the key and not for its value. A member that does not apply is printed as null, as
  // the section's value shows, so a reader can count on the same keys being there.
  for (const char* key : {"linkName", "kind", "fieldType", "displayName", "value", "hidden", "disabled", "mandatory",
                          "subFields", "rows"}) {
    EXPECT_TRUE(status.contains(key)) << key;
  }
  const JSON& requester = json["fields"][10];
  EXPECT_EQ(requester["subFields"][0]["value"], "Meera");
  EXPECT_EQ(json["fields"][0]["kind"], "section");
  EXPECT_EQ(json["fields"][0]["value"], nullptr);  // a section has no value
  EXPECT_EQ(json["fields"][1]["value"], "WO-2041");
  const JSON& parts = json["fields"][12];
  EXPECT_EQ(parts["kind"], "subForm");
  // Guards the index into rows below, for the same reason as the field count above.
  ASSERT_EQ(parts["rows"].size(), 2u);
  EXPECT_EQ(parts["rows"][0]["entryId"], "4471000000200001");
  EXPECT_EQ(parts["rows"][0]["cells"]["Part_No"], "F-10");
}

// Every member of the values it prints: choice fields with their options, media and image values
// with their path, file name and (an image's) title and link.
TEST(DemoFormFile, JSONShowsChoiceOptionsAndEveryMemberOfMediaValues) {
  testing::TempDir dir;
  // Builds one JSON text from two parts. substr(1) drops the fixture's opening brace so that its
  // members continue the meta object begun here; the fixture's own last brace then closes meta,
  // and the added one closes the outer object.
  const std::string meta = "{\"meta\": {\"link_name\": \"Record\", \"display_name\": \"Record\", " +
                           std::string(testing::kFormRecordFixtureMeta).substr(1) + "}";
  const FormFileRun run =
      runFormFileCommand({"--json", "form-file", formFileWrite(dir, "meta.json", meta), "--record",
                          formFileWrite(dir, "record.json", testing::kFormRecordFixtureRecord)});
  ASSERT_EQ(run.status, exitSuccess) << run.err;
  const JSON json = JSON::parse(run.out);
  // Finds a field by link name, so these checks do not depend on field order. It returns a copy of
  // the first match. When there is none it records a failure and returns null, which matters for
  // the Clock check: indexing that null also gives null, so without ADD_FAILURE a lost Clock field
  // would pass.
  auto field = [&json](const std::string& link) {
    for (const JSON& f : json["fields"]) {
      if (f["linkName"] == link) return f;
    }
    ADD_FAILURE() << "no field " << link;
    return JSON();
  };
  EXPECT_EQ(field("Status")["options"], JSON::parse(R"([{"key":"open","value":"Open"},{"key":"closed","value":"Closed"}])"));
  EXPECT_EQ(field("Tags")["options"].size(), 2u);
  EXPECT_EQ(field("Clock")["options"], nullptr);  // no choice field
  const JSON photo = field("Photo")["value"];
  EXPECT_EQ(photo["sourcePath"], "/api/files/front_1.jpg");
  EXPECT_EQ(photo["title"], "Front view");
  EXPECT_EQ(photo["link"], "https://example.org/p");
  EXPECT_EQ(photo["fileName"], "front_1.jpg");
  // Checks that these members are printed without fixing their values.
  for (const char* key : {"byteCount", "nimbra", "thumbnailByteCount", "annotated"}) EXPECT_TRUE(photo.contains(key)) << key;
  EXPECT_EQ(field("Upload")["value"]["sourcePath"], "/files/1638_report.pdf");
  EXPECT_TRUE(field("Upload")["value"].contains("fileName"));
  // Options must also reach the parts of a composite field, not just the fields at the top level.
  EXPECT_EQ(field("Name")["subFields"][0]["options"], JSON::parse(R"([{"key":"Mr.","value":"Mr."}])"));

  const FormFileRun text = runFormFileCommand({"--trace", "form-file", formFileWrite(dir, "meta2.json", meta)});
  ASSERT_EQ(text.status, exitSuccess) << text.err;
  // This run has no record. The expected value then repeats the key, open, as its display text,
  // while the options line still shows the label Open, so the two lines differ in case on purpose.
  EXPECT_THAT(text.out, HasSubstr("Status dropdown (12) \"\" = {\"key\":\"open\",\"value\":\"open\"}\n"
                                  "    options: open=Open, closed=Closed\n"));
}

TEST(DemoFormFile, TextListsSettingsButtonsAndFields) {
  testing::TempDir dir;
  const FormFileRun run = runFormFileCommand(
      {"--trace", "form-file", formFileWrite(dir, "devices.json", testing::kFormReaderLookupMeta), "--access", "add"});
  ASSERT_EQ(run.status, exitSuccess) << run.err;
  // The trace form puts the link name first and the display name in brackets. The plain form
  // further down swaps them: Device (Devices).
  EXPECT_THAT(run.out, HasSubstr("Form Devices (Device), liveForm"));
  EXPECT_THAT(run.out, HasSubstr("1. submit \"Add device\" submit"));
  EXPECT_THAT(run.out, HasSubstr("Serial_No singleLine (1) \"Serial number\" = \"\" [mandatory]"));
  EXPECT_THAT(run.out, HasSubstr(".last_name = \"\""));

  // Without --trace the same form in the user's words: display names, kinds in words, states.
  const FormFileRun plain = runFormFileCommand(
      {"form-file", formFileWrite(dir, "devices.json", testing::kFormReaderLookupMeta), "--access", "add"});
  ASSERT_EQ(plain.status, exitSuccess) << plain.err;
  EXPECT_THAT(plain.out, HasSubstr("Form Device (Devices), opened to add a record\n"));
  EXPECT_THAT(plain.out, HasSubstr("  Add device (submit): submits the form\n"));
  EXPECT_THAT(plain.out, HasSubstr("  Serial number (Serial_No, text): empty, mandatory\n"));
  EXPECT_THAT(plain.out, HasSubstr("  Covered by warranty (Covered, decision box): no\n"));
  EXPECT_THAT(plain.out, HasSubstr("  Owner (Owner, name)\n    First name: empty\n    Last name: empty\n"));
  // Words that belong to the trace form: form and field kinds as spelled in code, the field type
  // number, and a sub-field's dotted path. The plain text must hold none of them.
  for (const char* trace : {"liveForm", "singleLine", "(1)", "decisionBox", "hasOnLoad", ".last_name"}) {
    EXPECT_THAT(plain.out, ::testing::Not(HasSubstr(trace))) << trace;
  }
}

TEST(DemoFormFile, RulesRunOnOpenAndAfterEachEnteredValue) {
  testing::TempDir dir;
  const std::string meta = formFileWrite(dir, "rules.json", kFormFileRulesMeta);
  // One row: the --set values in order, then the state expected after the last of them. Each entry
  // in changes reads "run task path priority", such as "set Status=done fieldHide Notes high".
  // Rows that leave out title expect an empty Title.
  struct Case {
    std::string name;
    std::vector<std::string> sets;
    bool notesHidden;
    bool notesDisabled;
    std::vector<std::string> changes;
    std::string title = "";
  };
  // In "done, then open", opening disables Notes. Status=done then meets the hide rule's condition
  // and hides Notes with high priority. Status=open no longer meets it, so the contrary task,
  // fieldShow with low priority, makes Notes visible again. Notes ends shown but still disabled,
  // and the change list keeps the three steps, including the hide that was undone.
  const std::vector<Case> cases{
      // Opening: Status is empty, so the hide's contrary (show) is dropped; Notes is always
      // disabled.
      {"open", {}, false, true, {"open fieldDisable Notes high"}},
      {"done", {"Status=done"}, true, true, {"open fieldDisable Notes high", "set Status=done fieldHide Notes high"}},
      // Values are entered in order: the later one puts Notes back.
      {"done, then open", {"Status=done", "Status=open"}, false, true,
       {"open fieldDisable Notes high", "set Status=done fieldHide Notes high",
        "set Status=open fieldShow Notes low"}},
      // Entering a value no rule reads changes nothing.
      {"title", {"Title=x"}, false, true, {"open fieldDisable Notes high"}, "x"},
      // An empty value clears the field; a value may hold "=".
      {"title cleared", {"Title=x", "Title="}, false, true, {"open fieldDisable Notes high"}, ""},
      {"title with =", {"Title=a=b"}, false, true, {"open fieldDisable Notes high"}, "a=b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments{"--json", "form-file", meta};
    // Each value gets its own --set, in row order, because the order decides which value the rules
    // see last.
    for (const std::string& set : c.sets) {
      arguments.push_back("--set");
      arguments.push_back(set);
    }
    const FormFileRun run = runFormFileCommand(arguments);
    ASSERT_EQ(run.status, exitSuccess) << run.err;
    const JSON json = JSON::parse(run.out);
    const JSON& notes = json["fields"][2];
    // Confirms that index 2 is Notes before its state is read. A change to the form's layout then
    // stops the test here, not in a misleading hidden or disabled mismatch.
    ASSERT_EQ(notes["linkName"], "Notes");
    EXPECT_EQ(notes["hidden"], c.notesHidden);
    EXPECT_EQ(notes["disabled"], c.notesDisabled);
    EXPECT_EQ(json["fields"][3]["value"], c.title);
    std::vector<std::string> changes;
    // Joins the four members of a change into one string in the form the rows use.
    for (const JSON& change : json["changes"]) {
      changes.push_back(change["run"].get<std::string>() + " " + change["task"].get<std::string>() + " " +
                        change["path"].get<std::string>() + " " + change["priority"].get<std::string>());
    }
    // Compares the full list, so an extra change, a missing one or a different order fails. This
    // is what proves that entering Title triggers no rule.
    EXPECT_EQ(changes, c.changes);
  }
  // The text form names the changes too, and the state of the fields after them.
  const FormFileRun text =
      runFormFileCommand({"--trace", "form-file", meta, "--set", "Status=done", "--set", "Title=Fixed"});
  ASSERT_EQ(text.status, exitSuccess) << text.err;
  EXPECT_THAT(text.out, HasSubstr("Title singleLine (1) \"Title\" = \"Fixed\""));
  // Both states stand together in one bracket: hidden comes from entering Status=done, disabled
  // from the rule that ran on opening.
  EXPECT_THAT(text.out, HasSubstr("Notes multiLine (2) \"Notes\" = \"\" [hidden, disabled]"));
  // The changes are listed in the order they ran, the opening first. Title=Fixed adds no line,
  // since no rule reads Title.
  EXPECT_THAT(text.out, HasSubstr("Rule changes:\n  open: fieldDisable Notes (high)\n  set Status=done: fieldHide Notes (high)\n"));
}

// A number field takes only what a number field could hold, as a decision box takes only true or
// false; other kinds keep any text.
TEST(DemoFormFile, ANumberFieldTakesOnlyANumber) {
  struct Case {
    FieldKind kind;
    std::string text;
    bool fits;
  };
  // An empty text fits, so a number field can still be cleared. A whole number may have a leading
  // minus but needs a digit, so "-" fails, as do a decimal point and a space between groups.
  // Decimal kinds take one point, even a leading one as in ".5", but no second point and no
  // exponent. Currency and percent take the bare number without their sign. The singleLine row
  // shows that text kinds are not checked at all.
  for (const Case& c : std::vector<Case>{{FieldKind::number, "3", true},
                                         {FieldKind::number, "-12", true},
                                         {FieldKind::number, "", true},
                                         {FieldKind::number, "abc", false},
                                         {FieldKind::number, "2.5", false},
                                         {FieldKind::number, "-", false},
                                         {FieldKind::number, "1 000", false},
                                         {FieldKind::decimal, "2.5", true},
                                         {FieldKind::decimal, ".5", true},
                                         {FieldKind::decimal, "1.2.3", false},
                                         {FieldKind::decimal, "1e3", false},
                                         {FieldKind::currency, "40.00", true},
                                         {FieldKind::currency, "$40", false},
                                         {FieldKind::percent, "12.5", true},
                                         {FieldKind::percent, "12%", false},
                                         {FieldKind::singleLine, "abc", true}}) {
    // The message names the kind and the text, since the rows carry no name of their own.
    EXPECT_EQ(formFileNumberTextFits(c.kind, c.text), c.fits) << caseName(c.kind) << " " << c.text;
  }
}

TEST(DemoFormFile, BodyPrintsTheSubmitOrScriptBody) {
  testing::TempDir dir;
  const std::string meta = formFileWrite(dir, "ticket.json", kFormFileRulesMeta);
  const std::string record = formFileWrite(dir, "record.json", R"({"data": {"ID": "4471", "Title": "Old"}})");
  // One row: the options added after the form file, and the body expected for them as JSON text.
  struct Case {
    std::string name;
    std::vector<std::string> options;
    const char* body;
  };
  // The criteria come from the record ids. One record with ID 4471 gives "(ID == 4471)"; --records
  // 41,42 gives "(ID == 41|| ID == 42)", where the missing space before the bars is part of the
  // expected string. Adding a record has no criteria. The script body carries the ID as a member
  // of its own and has neither criteria nor result. In the edit row the entered Title replaces the
  // record's Old, while fields the record lacks are sent empty.
  const std::vector<Case> cases{
      {"add", {"--set", "Status=done", "--body", "submit"},
       R"({"data":{"Status":"done","Notes":"","Title":""},"result":{"message":true,"tasks":true}})"},
      {"edit", {"--record", record, "--set", "Title=New", "--body", "submit"},
       R"j({"data":{"Status":"","Notes":"","Title":"New"},"criteria":"(ID == 4471)","result":{"message":true,"tasks":true}})j"},
      {"bulk edit", {"--access", "bulk-edit", "--records", "41,42", "--body", "submit"},
       R"j({"data":{"Status":"","Notes":"","Title":""},"criteria":"(ID == 41|| ID == 42)","result":{"message":true,"tasks":true}})j"},
      {"script of an edit", {"--record", record, "--body", "script"},
       R"({"data":{"Status":"","Notes":"","Title":"Old"},"ID":"4471"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments{"--json", "form-file", meta};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const FormFileRun run = runFormFileCommand(arguments);
    ASSERT_EQ(run.status, exitSuccess) << run.err;
    // Parses both sides, so spacing is not compared, but the text inside the criteria string still
    // has to match exactly.
    EXPECT_EQ(JSON::parse(run.out)["body"], JSON::parse(c.body));
  }
  const FormFileRun text = runFormFileCommand({"form-file", meta, "--record", record, "--body", "submit"});
  ASSERT_EQ(text.status, exitSuccess) << text.err;
  EXPECT_THAT(text.out, HasSubstr("The submit body of Ticket, editForm"));
  // The text form prints the body with a space after the colon, so this substring would not match
  // a compact print.
  EXPECT_THAT(text.out, HasSubstr("\"criteria\": \"(ID == 4471)\""));
}

TEST(DemoFormFile, FailuresExitNonZeroWithTheirReason) {
  testing::TempDir dir;
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* reason;
  };
  // The whole list is built before the first command runs, so files written here need distinct
  // names, or a later row would replace an earlier row's content. x.json is never written: those
  // rows expect exitUsage, so wrong options must be reported before the form file is opened.
  // Columns count from 1. In l.json's third line, four spaces, the quoted name, colon, space,
  // bracket, 1 and the first comma fill 17 columns, so the second comma is column 18.
  const std::vector<Case> cases = {
      {{"form-file", formFileWrite(dir, "b.json", R"({"meta": {"buttons": [{"action_type": 1}]}})")},
       exitRequestFailed, "ParsingError.valueNotFound(\"display_name\")"},
      // A file that cannot be used: where it stops reading, or why it cannot be read.
      {{"form-file", formFileWrite(dir, "n.json", "not json")}, exitFileUnusable,
       "n.json does not read as JSON: line 1, column 2: "},
      {{"form-file", formFileWrite(dir, "l.json", "{\n  \"meta\": {\n    \"fields\": [1,,2]\n  }\n}")},
       exitFileUnusable, "l.json does not read as JSON: line 3, column 18: "},
      {{"form-file", formFileWrite(dir, "a.json", "[1, 2]")}, exitFileUnusable, "a.json holds no JSON object"},
      {{"form-file", (dir.path() / "missing.json").string()}, exitFileUnusable, "missing.json: no such file"},
      {{"form-file", dir.path().string()}, exitFileUnusable, "it is a folder, not a file"},
      {{"form-file", formFileWrite(dir, "m.json", kFormFileRulesMeta), "--record", (dir.path() / "none.json").string()},
       exitFileUnusable, "none.json: no such file"},
      {{"form-file"}, exitUsage, "form-file wants one form-meta file"},
      {{"form-file", "x.json", "--access", "view"}, exitUsage, "--access is add, edit or bulk-edit"},
      {{"tour", "--record", "x.json"}, exitUsage, "--record belongs to the form-file, form and choices subcommands"},
      {{"form-file", "x.json", "--set", "Status"}, exitUsage, "--set wants LINK=VALUE (such as Status=done), not Status"},
      {{"form-file", "x.json", "--set", "=done"}, exitUsage, "--set wants LINK=VALUE"},
      {{"tour", "--set", "a=b"}, exitUsage, "--set belongs to the form-file, form, snapshot, draft and offline subcommands"},
      {{"form-file", formFileWrite(dir, "r.json", kFormFileRulesMeta), "--set", "Ghost=1"}, exitUnexpectedAnswer,
       "--set Ghost=1: the form has no field Ghost"},
      {{"form-file", formFileWrite(dir, "p.json", kFormFileRulesMeta), "--set", "Status.part=1"}, exitUnexpectedAnswer,
       "the form has no field Status.part"},
      {{"form-file", formFileWrite(dir, "s.json", kFormFileRulesMeta), "--set", "Section=1"}, exitUsage,
       "field Section (section) does not take that value"},
      // A record id that would widen the update is refused with the typed error; so is a bulk
      // edit without records.
      {{"form-file", formFileWrite(dir, "w.json", kFormFileRulesMeta), "--record",
        formFileWrite(dir, "wr.json", R"({"ID": "1) || (ID != 0", "Title": "x"})"), "--body", "submit"},
       exitRequestFailed, "form-file --body submit failed: omcore::MintaraError::CommonError: MintaraError.CommonError.requestError(invalidRequest)"},
      {{"form-file", formFileWrite(dir, "k.json", kFormFileRulesMeta), "--access", "bulk-edit", "--body", "submit"},
       exitRequestFailed, "form-file --body submit failed: omcore::MintaraError::CommonError: MintaraError.CommonError.requestError(invalidRequest)"},
      // A script reply: the options it needs, a reply the envelope refuses (the typed error), a
      // reply that is no JSON, a field the run names that the form lacks.
      {{"form-file", "x.json", "--run", "on-load"}, exitUsage, "--run needs --reply"},
      {{"form-file", "x.json", "--reply", "r.json", "--run", "later"}, exitUsage,
       "--run is on-load, on-user-input:LINK or button, not later"},
      {{"form-file", "x.json", "--reply", "r.json", "--run", "on-user-input:"}, exitUsage, "--run is on-load"},
      {{"form-file", "x.json", "--reply", "r.json", "--body", "submit"}, exitUsage, "--reply and --body exclude each other"},
      {{"tour", "--reply", "r.json"}, exitUsage, "--reply belongs to the form-file subcommand"},
      {{"form-file", formFileWrite(dir, "e.json", kFormFileRulesMeta), "--reply", formFileWrite(dir, "re.json", R"({"code": 2945})")},
       exitRequestFailed, "form-file --reply failed: omcore::MintaraError::FormError: MintaraError.FormError.parsingError"},
      {{"form-file", formFileWrite(dir, "j.json", kFormFileRulesMeta), "--reply", formFileWrite(dir, "rj.json", "tasks")},
       exitRequestFailed, "form-file --reply failed: omcore::MintaraError::CommonError: MintaraError.CommonError.responseError(invalidJSON)"},
      {{"form-file", formFileWrite(dir, "g.json", kFormFileRulesMeta), "--reply", formFileWrite(dir, "rg.json", R"({"tasks": []})"),
        "--run", "on-user-input:Ghost"},
       exitUnexpectedAnswer, "--run on-user-input:Ghost: the form has no field Ghost"},
      {{"form-file", formFileWrite(dir, "h.json", kFormFileRulesMeta), "--reply", (dir.path() / "gone.json").string()},
       exitFileUnusable, "gone.json: no such file"},
  };
  for (const auto& c : cases) {
    const FormFileRun run = runFormFileCommand(c.arguments);
    // Expects rather than asserts, so one failing row does not keep the later ones from running.
    // The reason text identifies the row.
    EXPECT_EQ(run.status, c.status) << c.reason;
    EXPECT_THAT(run.err, HasSubstr(c.reason));
  }
}

// A script reply runs through the adapter with a screen that names each call and its queue; the
// change set and the fields' state follow, in text and in JSON.
TEST(DemoFormFile, ReplyRunsThroughTheAdapterAndNamesTheScreensCalls) {
  testing::TempDir dir;
  const std::string meta = formFileWrite(dir, "ticket.json", kFormFileRulesMeta);
  const std::string reply = formFileWrite(dir, "reply.json", R"({"tasks": [
    {"task": "set_variable", "field_name": "Title", "field_value": "From the script"},
    {"task": "hide", "field_name": "Title"},
    {"task": "append", "field_name": "Status", "field_value": ["hold"], "text": ["On hold"]},
    {"task": "open_url", "url": "https://desk.example/t/1", "window_type": "iframe", "iframe_name": "fr"},
    {"task": "field_alert", "field_alert_values": [{"Notes": "<strong>Say</strong> why"}]},
    {"task": "reload"}]})");
  // The run is on user input, and that is why the screen is handed the change set further down.
  // The same reply run on load leaves that call out.
  const FormFileRun run =
      runFormFileCommand({"--json", "form-file", meta, "--reply", reply, "--run", "on-user-input:Status"});
  ASSERT_EQ(run.status, exitSuccess) << run.err;
  const JSON json = JSON::parse(run.out);
  std::vector<std::string> calls;
  for (const JSON& call : json["delegateCalls"]) calls.push_back(call["call"].get<std::string>() + " on " + call["queue"].get<std::string>());
  // The order counts: the screen is asked for its form first and is handed the changes after that,
  // both on the main queue.
  EXPECT_EQ(calls, (std::vector<std::string>{"currentForm on main", "applyChangeSet on main"}));
  std::vector<std::string> changes;
  for (const JSON& change : json["changes"]) {
    // Keeps the changes made by the reply. The list also holds the rules' own, such as the
    // fieldDisable of Notes from opening the form.
    if (change["run"] == "reply") changes.push_back(change["task"].get<std::string>() + " " + change["path"].get<std::string>());
  }
  // Follows the order of the tasks in the reply. Append shows up as addValue and the field alert
  // as error; open_url and reload touch no field and are listed under formChanges instead.
  EXPECT_EQ(changes, (std::vector<std::string>{"fieldSetValue Title", "fieldHide Title", "addValue Status", "error Notes"}));
  EXPECT_EQ(json["formChanges"], JSON::parse(R"(["openURL", "reloadForm"])"));
  EXPECT_EQ(json["openURL"][0]["window"], "iframe");
  EXPECT_EQ(json["openURL"][0]["frame"], "fr");
  const JSON& title = json["fields"][3];
  ASSERT_EQ(title["linkName"], "Title");
  // Hiding Title does not undo the value set just before it: the field keeps both.
  EXPECT_EQ(title["value"], "From the script");
  EXPECT_EQ(title["hidden"], true);
  // The appended choice comes after the form's own two, so it is the last option.
  EXPECT_EQ(json["fields"][1]["options"].back()["key"], "hold");

  // On load (the default) the screen is asked for its form and is not handed the change set.
  const FormFileRun text = runFormFileCommand({"--trace", "form-file", meta, "--reply", reply});
  ASSERT_EQ(text.status, exitSuccess) << text.err;
  EXPECT_THAT(text.out, HasSubstr("The reply reply.json (on-load)\n"));
  EXPECT_THAT(text.out, HasSubstr("  delegate currentForm() on main\n"));
  EXPECT_THAT(text.out, ::testing::Not(HasSubstr("delegate applyChangeSet")));
  // Script changes have a heading of their own, apart from the rule changes, and are printed
  // without a priority.
  EXPECT_THAT(text.out, HasSubstr("Script changes:\n  reply: fieldSetValue Title\n  reply: fieldHide Title\n"));
  EXPECT_THAT(text.out, HasSubstr("Form-level tasks: [\"openURL\",\"reloadForm\"]"));
}

// A script error for the user is shown with its message, on load and on user input, in text and
// in JSON; a run without one shows none.
TEST(DemoFormFile, AScriptErrorShowsItsMessage) {
  testing::TempDir dir;
  const std::string meta = formFileWrite(dir, "ticket.json", kFormFileRulesMeta);
  const std::string refused = formFileWrite(dir, "refused.json", R"({"code": 2050, "message": "The route is closed"})");
  const std::string empty = formFileWrite(dir, "empty.json", R"({"code": 2050, "error": []})");
  const std::string fine = formFileWrite(dir, "fine.json", R"({"code": 3000})");
  // errorMessage is the expected member: null stands for no script error, an empty string for an
  // error that came without text. The two must stay distinct, because an empty message is still
  // reported.
  struct Case {
    std::string reply;
    std::string run;
    JSON errorMessage;
  };
  const std::vector<Case> cases = {{refused, "on-load", "The route is closed"},
                                   {refused, "on-user-input:Status", "The route is closed"},
                                   {empty, "on-load", ""},
                                   {fine, "on-load", nullptr}};
  for (const Case& c : cases) {
    const FormFileRun json = runFormFileCommand({"--json", "form-file", meta, "--reply", c.reply, "--run", c.run});
    // A script error does not make the command fail. It ends with exitSuccess, and the message is
    // part of its output.
    ASSERT_EQ(json.status, exitSuccess) << json.err;
    const JSON shown = JSON::parse(json.out);
    // The member has to be there even when it is null; at() below would throw if it were missing.
    ASSERT_TRUE(shown.contains("errorMessage")) << json.out;
    EXPECT_EQ(shown.at("errorMessage"), c.errorMessage) << c.reply << " " << c.run;
    // An error also counts as a form-level change. The reply with an empty error list therefore
    // gives ["error"] with the message "", while the one without an error gives an empty list.
    EXPECT_EQ(shown.at("formChanges"), c.errorMessage.is_null() ? JSON::array() : JSON::parse(R"(["error"])")) << c.reply;
    const FormFileRun text = runFormFileCommand({"form-file", meta, "--reply", c.reply, "--run", c.run});
    ASSERT_EQ(text.status, exitSuccess) << text.err;
    if (c.errorMessage.is_null()) {
      // The leading line break ties the search to the start of a line, so the same word inside
      // another line does not count.
      EXPECT_THAT(text.out, ::testing::Not(HasSubstr("\nMessage:"))) << c.reply;
    } else {
      // With an empty message the line is still printed, as "Message: " with nothing after the
      // space.
      EXPECT_THAT(text.out, HasSubstr("\nMessage: " + c.errorMessage.get<std::string>() + "\n")) << c.reply;
    }
  }
}

}  // namespace
}  // namespace omcore::demo
