#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "examples/omcore-demo/DemoCommands.h"
#include "testing/FormReaderFixture.h"
#include "testing/TempDir.h"

namespace omcore::demo {
namespace {

using ::testing::HasSubstr;

struct FormFileRun {
  int status = -1;
  std::string out;
  std::string err;
};

FormFileRun runFormFileCommand(const std::vector<std::string>& arguments) {
  std::ostringstream out;
  std::ostringstream err;
  FormFileRun run;
  run.status = runDemo(arguments, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

std::string formFileWrite(const testing::TempDir& dir, const std::string& name, std::string_view text) {
  const auto path = dir.path() / name;
  std::ofstream(path) << text;
  return path.string();
}

TEST(DemoFormFile, JSONHoldsTheFormItsButtonsAndEveryFieldWithTheRecordsValues) {
  testing::TempDir dir;
  std::string meta(testing::kFormReaderEditMeta);
  meta.erase(meta.find(",\n  \"rules\""), std::string::npos);  // rules need the rules layer's parser
  meta += "}";
  const FormFileRun run = runFormFileCommand({"--json", "form-file", formFileWrite(dir, "order.json", meta), "--record",
                                              formFileWrite(dir, "record.json", testing::kFormReaderEditRecord)});
  ASSERT_EQ(run.status, exitSuccess) << run.err;
  const JSON json = JSON::parse(run.out);
  EXPECT_EQ(json["form"]["linkName"], "Work_Order");
  EXPECT_EQ(json["form"]["formType"], "editForm");
  EXPECT_EQ(json["buttons"].size(), 2u);
  EXPECT_EQ(json["buttons"][1]["buttonType"], "cancel");
  ASSERT_EQ(json["fields"].size(), 13u);
  const JSON& status = json["fields"][2];
  EXPECT_EQ(status["linkName"], "Status");
  EXPECT_EQ(status["kind"], "dropdown");
  EXPECT_EQ(status["fieldType"], 12);
  EXPECT_EQ(status["value"], (JSON{{"key", "open"}, {"value", "Open"}}));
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
  ASSERT_EQ(parts["rows"].size(), 2u);
  EXPECT_EQ(parts["rows"][0]["entryId"], "4471000000200001");
  EXPECT_EQ(parts["rows"][0]["cells"]["Part_No"], "F-10");
}

TEST(DemoFormFile, TextListsSettingsButtonsAndFields) {
  testing::TempDir dir;
  const FormFileRun run = runFormFileCommand(
      {"form-file", formFileWrite(dir, "devices.json", testing::kFormReaderLookupMeta), "--access", "add"});
  ASSERT_EQ(run.status, exitSuccess) << run.err;
  EXPECT_THAT(run.out, HasSubstr("Form Devices (Device), liveForm"));
  EXPECT_THAT(run.out, HasSubstr("1. submit \"Add device\" submit"));
  EXPECT_THAT(run.out, HasSubstr("Serial_No singleLine (1) \"Serial number\" = \"\" [mandatory]"));
  EXPECT_THAT(run.out, HasSubstr(".last_name = \"\""));
}

TEST(DemoFormFile, FailuresExitNonZeroWithTheirReason) {
  testing::TempDir dir;
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {{"form-file", formFileWrite(dir, "b.json", R"({"meta": {"buttons": [{"action_type": 1}]}})")},
       exitRequestFailed, "ParsingError.valueNotFound(\"display_name\")"},
      {{"form-file", formFileWrite(dir, "n.json", "not json")}, exitRequestFailed, "is not a JSON object"},
      {{"form-file", (dir.path() / "missing.json").string()}, exitRequestFailed, "cannot read"},
      {{"form-file"}, exitUsage, "form-file wants one form-meta file"},
      {{"form-file", "x.json", "--access", "view"}, exitUsage, "--access is add, edit or bulk-edit"},
      {{"tour", "--record", "x.json"}, exitUsage, "--record and --access belong to the form-file"},
  };
  for (const auto& c : cases) {
    const FormFileRun run = runFormFileCommand(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.reason;
    EXPECT_THAT(run.err, HasSubstr(c.reason));
  }
}

}  // namespace
}  // namespace omcore::demo
