// What a form's draft content gives back when the draft restorer reads it onto a fresh copy of the
// form: the values that survive the round trip, and the kinds whose entry the restorer reads in
// another shape than the builder writes (they come back as the fresh form holds them).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/MediaFieldValues.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/request/DraftParamBuilder.h"
#include "omcore/snapshot/DraftParser.h"
#include "testing/DraftReplyFixture.h"
#include "testing/FieldFillFixture.h"

namespace omcore {
namespace {

using testing::filledWith;

// Carries a filled form through the draft builder's JSON and back through the parser. The fresh
// form is both the base that gets filled and the target of the restore, so a value seen after the
// trip either came from the draft or was there from the start.
class DraftRoundTripTest : public ::testing::Test {
 protected:
  // Declared before `fresh`, so it is in place while the fixture form is built and outlives it.
  testing::ScopedDraftClock clock;
  Form fresh = testing::draftFixtureForm();

  /// `form` written as a draft and restored onto the fresh form.
  Form roundTrip(const Form& form) const {
    // The builder's output is only the "draft" part; the code and the outer object are added here
    // to give the restorer a whole reply.
    const JSON reply{{"code", 3000}, {"draft", DraftParamBuilder::constructFieldJSONForDraft(form)}};
    return DraftParser(fresh).restore(reply).alteredForm;
  }

  // A copy of the fresh form with one field filled. The link name must exist in the fixture form,
  // because the lookup is dereferenced unchecked.
  Form with(const char* linkName, const InputValues& value) const {
    Form form = fresh;
    form.setField(filledWith(*fresh.getField(linkName), value));
    return form;
  }
};

// Fills one field per case, so that a kind which fails to come back cannot be hidden or caused by
// another.
TEST_F(DraftRoundTripTest, ValuesComeBackByKindAndTheAsymmetriesDoNot) {
  // Starts from the fresh field's value, so the rest of that value stays as it was and only the
  // selection becomes A and C.
  const auto tags = [&] {
    auto value = getValue(*fresh.getField("Tags")).getIf<InputValues::Case::multiSelectChoiceFieldValue>()->fieldValue;
    value.selectedChoices = {Choice("A", "A"), Choice("C", "C")};
    return InputValues::multiSelectChoiceFieldValue(value);
  };
  const auto customer = [&] {
    auto value = getValue(*fresh.getField("Customer")).getIf<InputValues::Case::singleSelectChoiceFieldValue>()->fieldValue;
    value.selectedChoice = Choice("3000000123", "Acme");
    return InputValues::singleSelectChoiceFieldValue(value);
  };
  const auto owner = [&] {
    SingleSelectChoiceFieldValue value;
    value.selectedChoice = Choice("u1", "Ann");
    return InputValues::singleSelectChoiceFieldValue(value);
  };
  const auto address = [&] {
    auto parts = getValue(*fresh.getField("Address")).getIf<InputValues::Case::compositeFieldValue>()->fieldValue;
    // Text parts get different texts, built from their own link names, so two parts swapped on the
    // way back would compare unequal. Parts of other kinds keep the fresh value.
    for (SubField& part : parts) {
      if (auto* text = std::get_if<TextSubField>(&part)) text->fieldValue = TextFieldValue(text->linkName + " value");
    }
    return InputValues::compositeFieldValue(parts);
  };
  const auto descriptorOnlyImage = [] {
    FileNimbraValue nimbra;
    nimbra.docName = "p.png";
    nimbra.fileSize = 10;
    return InputValues::imageFieldValue(
        ImageFieldValue(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, nimbra));
  };
  struct Case {
    const char* field;
    std::function<InputValues()> value;
    /// The value comes back; otherwise the fresh form's value stays.
    bool comesBack;
  };
  const std::vector<Case> cases = {
      {"Title", [] { return InputValues::textFieldValue("Pump"); }, true},
      {"Qty", [] { return InputValues::textFieldValue("12"); }, true},
      {"Due", [] { return InputValues::textFieldValue("05-Mar-2026"); }, true},
      {"Agree", [] { return InputValues::decisionFieldValue(true); }, true},
      {"Site", [] { return InputValues::urlFieldValue("https://a.test/x", "Home", "home page"); }, true},
      {"Tags", tags, true},
      {"Address", address, true},
      // Written as keys where the restorer reads an id and text pair.
      {"Owner", owner, false},
      {"Customer", customer, false},
      // A descriptor alone is written without a path the restorer could read.
      {"Photo", descriptorOnlyImage, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const Form form = with(c.field, c.value());
    // Without this check a fill that did nothing would leave the form equal to the fresh one, and
    // the cases expected not to come back would pass without testing anything.
    ASSERT_NE(getValue(*form.getField(c.field)), getValue(*fresh.getField(c.field))) << "the value did not apply";
    const Form back = roundTrip(form);
    // For "Title" this is the filled form's "Pump"; for "Owner" it is whatever the fresh form
    // holds, not Ann.
    const InputValues expected = getValue(*(c.comesBack ? form : fresh).getField(c.field));
    EXPECT_EQ(getValue(*back.getField(c.field)), expected);
  }
}

// Sends an added, a deleted and an updated row through the trip and compares the cell texts of the
// rows that are live afterwards.
TEST_F(DraftRoundTripTest, SubformRowsComeBackInOrder) {
  Form form = fresh;
  SubFormField lines = *form.getField("Lines")->typeCast<SubFormField>();
  // A cell's path includes its row id, so the keys of an entry must name that same entry.
  const auto cell = [](const std::string& row, const char* column) {
    return FieldAccessPath::subFormField("Lines", row, column);
  };
  std::vector<SubFormEntry> rows;
  rows.emplace_back(SubFormEntryType::add, "r1",
                    std::unordered_map<FieldAccessPath, FieldValue>{{cell("r1", "a"), TextFieldValue("first")},
                                                                     {cell("r1", "c"), TextFieldValue("x")}},
                    std::unordered_map<FieldAccessPath, bool>{}, std::unordered_map<FieldAccessPath, bool>{});
  // Its text "gone" is absent from the expected list, so a deleted row that came back as a live
  // one would fail the test.
  rows.emplace_back(SubFormEntryType::delete_, "r2",
                    std::unordered_map<FieldAccessPath, FieldValue>{{cell("r2", "a"), TextFieldValue("gone")}},
                    std::unordered_map<FieldAccessPath, bool>{}, std::unordered_map<FieldAccessPath, bool>{});
  // Sets only column a; the expected "c=" at the end comes from this gap.
  rows.emplace_back(SubFormEntryType::update, "5001",
                    std::unordered_map<FieldAccessPath, FieldValue>{{cell("5001", "a"), TextFieldValue("second")}},
                    std::unordered_map<FieldAccessPath, bool>{}, std::unordered_map<FieldAccessPath, bool>{});
  lines.replaceEntries(std::move(rows));
  form.setField(Field(lines));

  const Form back = roundTrip(form);
  const SubFormField& restored = *back.getField("Lines")->typeCast<SubFormField>();
  std::vector<std::string> texts;
  for (const SubFormEntry& row : restored.getEntries()) {
    if (row.entryType == SubFormEntryType::delete_) continue;
    for (const char* column : {"a", "c"}) {
      // Uses the restored row's own id, because the restorer gives rows new ids and a lookup by
      // "r1" or "5001" could miss.
      const auto found = row.entry.find(FieldAccessPath::subFormField("Lines", row.entryId, column));
      const auto* text = found == row.entry.end() ? nullptr : std::get_if<TextFieldValue>(&found->second);
      texts.push_back(std::string(column) + "=" + (text ? text->value() : "<none>"));
    }
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"a=first", "c=x", "a=second", "c="}));
}

}  // namespace
}  // namespace omcore
