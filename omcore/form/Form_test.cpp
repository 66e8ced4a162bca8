/*
 * Checks that a form's field list, its link-name index and its copies stay consistent through
 * lookups and replacements. Small builders make fields with just a link name and the text or parts
 * a test needs. Each test builds its own forms, so no state passes between tests and their order
 * does not matter.
 */
#include "omcore/form/Form.h"

#include <gtest/gtest.h>

#include <regex>

#include "omcore/form/CompositeFields.h"
#include "omcore/form/SectionField.h"
#include "omcore/form/TextFieldKinds.h"

namespace omcore {
namespace {

Field emailFieldNamed(const std::string& linkName, const std::string& text = "") {
  EmailField field(FieldBase{.fieldType = FieldType::email, .linkName = linkName});
  field.fieldValue = TextFieldValue(text);
  return field;
}

// Each part becomes a text sub-field carrying only its link name, which is what the composite
// lookup compares.
Field addressFieldWithParts(const std::string& linkName, const std::vector<std::string>& parts) {
  AddressField field(FieldBase{.fieldType = FieldType::address, .linkName = linkName});
  for (const std::string& part : parts) {
    TextSubField sub;
    sub.linkName = part;
    field.subFields.emplace_back(sub);
  }
  return field;
}

// Reduces fields to names, so one comparison covers both membership and order.
std::vector<std::string> linkNamesOfFields(const std::vector<Field>& fields) {
  std::vector<std::string> names;
  for (const Field& field : fields) names.push_back(field->linkName());
  return names;
}

TEST(FormFieldAccess, FindsTopLevelFieldsThroughTheIndex) {
  const Form form("acme", "crm", "Lead", {emailFieldNamed("Email"), addressFieldWithParts("Address", {"city"})});
  EXPECT_EQ(form.linkName(), "Lead");
  ASSERT_TRUE(form.getField("Email"));
  EXPECT_EQ(form.getField("Email")->kind(), FieldKind::email);
  EXPECT_EQ(form.getIndex("Address"), 1);
  EXPECT_EQ(form.getField("city"), std::nullopt);  // a sub-field is not a top-level field
  // Canonical composition does not fold case, so the spelling must match "Email" exactly.
  EXPECT_EQ(form.getField("email"), std::nullopt);
  // A form without fields must answer from its empty index instead of failing.
  EXPECT_EQ(Form().getField("Email"), std::nullopt);
  EXPECT_EQ(Form().getIndex("Email"), std::nullopt);
}

TEST(FormFieldAccess, CanonicallyEquivalentLinkNamesFindTheSameField) {
  // The stored name ends in the single code point U+00E9; the query spells it as e followed by the
  // combining acute U+0301.
  const Form form("acme", "crm", "Lead", {emailFieldNamed("caf\xC3\xA9")});
  EXPECT_EQ(form.getIndex("cafe\xCC\x81"), 0);
  // The opposite direction, with the decomposed spelling stored, through the sub-field scan that
  // bypasses the index.
  const Form decomposed("acme", "crm", "Lead", {addressFieldWithParts("A", {"cafe\xCC\x81"})});
  ASSERT_TRUE(decomposed.getCompositeField(std::string_view("caf\xC3\xA9")));
}

TEST(FormFieldAccess, SetFieldReplacesByLinkNameOnly) {
  Form form("acme", "crm", "Lead", {emailFieldNamed("Email", "a@x"), emailFieldNamed("Other")});
  // Taken before the change, to show that replacing a field in one form leaves its copy at "a@x".
  const Form before = form;
  form.setField(emailFieldNamed("Email", "b@x"));
  EXPECT_EQ(form.getField("Email")->typeCast<EmailField>()->fieldValue.value(), "b@x");
  EXPECT_EQ(before.getField("Email")->typeCast<EmailField>()->fieldValue.value(), "a@x");
  form.setField(emailFieldNamed("Unknown"));
  EXPECT_EQ(form.fields().size(), 2u);
  EXPECT_EQ(form.getField("Unknown"), std::nullopt);
  // The untouched second field must still share storage: replacing one field may not duplicate the
  // others.
  EXPECT_TRUE(form.fields()[1].sharesStorageWith(before.fields()[1]));
}

TEST(FormFieldAccess, SetFieldAtAPositionPointsItsLinkNameThere) {
  Form form("acme", "crm", "Lead", {emailFieldNamed("a"), emailFieldNamed("b")});
  form.setField(emailFieldNamed("c"), 1);
  EXPECT_EQ(form.getIndex("c"), 1);
  EXPECT_EQ(form.getIndex("b"), 1);  // the replaced name still points there
  EXPECT_EQ((*form.getField("b"))->linkName(), "c");
  // With two fields, 2 is the first position past the end, -1 checks the sign, and 2^40 would
  // become 0 if it were cut to 32 bits.
  for (std::int64_t outside : {std::int64_t{2}, std::int64_t{-1}, std::int64_t{1} << 40}) {
    // A fresh copy for each position keeps one iteration from affecting the next.
    Form copy = form;
    copy.setField(emailFieldNamed("d"), outside);
    EXPECT_EQ(copy.getIndex("d"), std::nullopt);
    EXPECT_EQ(copy.fields().size(), 2u);
  }
}

TEST(FormFieldAccess, ReplaceRebuildsTheIndexWithTheLaterPositionOfARepeatedName) {
  Form form;
  form.replace({emailFieldNamed("x"), emailFieldNamed("dup", "first"), emailFieldNamed("y"), emailFieldNamed("z"),
                emailFieldNamed("dup", "second")});
  // dup stands at positions 1 and 4; the later one wins, and five fields leave four distinct
  // names.
  EXPECT_EQ(form.getIndex("dup"), 4);
  EXPECT_EQ(form.getField("dup")->typeCast<EmailField>()->fieldValue.value(), "second");
  EXPECT_EQ(form.fieldsIndex().size(), 4u);
}

TEST(FormFieldAccess, ListsCompositeAndMediaFieldsInOrder) {
  const Form form("acme", "crm", "Lead",
                  {addressFieldWithParts("Home", {"city", "zip"}), emailFieldNamed("Email"),
                   addressFieldWithParts("Work", {"city2", "zip"}), SectionField()});
  EXPECT_EQ(linkNamesOfFields(form.getCompositeField()), (std::vector<std::string>{"Home", "Work"}));
  // Both addresses have a zip part, so this pins the choice of the first in form order.
  EXPECT_EQ((*form.getCompositeField(std::string_view("zip")))->linkName(), "Home");
  EXPECT_EQ((*form.getCompositeField(std::string_view("city2")))->linkName(), "Work");
  // Email is a top-level field here, but it is neither a composite field nor the name of a part.
  EXPECT_EQ(form.getCompositeField(std::string_view("Email")), std::nullopt);
  EXPECT_TRUE(form.getMediaFields().empty());
}

TEST(FormIdentity, CopiesShareTheUniqueIDAndNewFormsDiffer) {
  const Form form;
  const Form copy = form;
  EXPECT_EQ(copy.getUniqueID(), form.getUniqueID());
  EXPECT_NE(Form().getUniqueID(), form.getUniqueID());
  // regex_match must cover the whole text, so lower-case digits or surrounding braces would fail.
  EXPECT_TRUE(std::regex_match(form.getUniqueID(),
                               std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));
}

}  // namespace
}  // namespace omcore
