/*
 * Checks which path a bare link name resolves to, both at the top level of a form and inside a
 * subform row. One fixture form repeats names on purpose, so that the search order decides the
 * result, and a second one mixes two Unicode spellings of the same name. Misses are compared with
 * nullopt, which covers unknown names, bad rows and fields that are not subforms.
 */
#include "omcore/form/model/FieldPathResolution.h"

#include <gtest/gtest.h>

#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"

namespace omcore {
namespace {

using Path = FieldAccessPath;

// The parts are text sub-fields with nothing but a link name, since resolution looks at names
// alone.
Field resolveAddressWithParts(const std::string& linkName, const std::vector<std::string>& parts) {
  AddressField address(FieldBase{.fieldType = FieldType::address, .linkName = linkName});
  for (const std::string& part : parts) {
    TextSubField sub;
    sub.linkName = part;
    address.subFields.emplace_back(sub);
  }
  return address;
}

Field resolveTextField(const std::string& linkName) {
  return SingleLineField(FieldBase{.fieldType = FieldType::singleLine, .linkName = linkName});
}

// "Email" is both a field and a part of Home, and "zip" is a part of both Home and Work. "qty"
// exists only in the subform template, next to the address "ship" with its parts "city" and
// "qty2". The two rows have the ids r1 and r2, so a path shows which row was taken.
Form resolvingForm() {
  SubFormEntry first;
  first.entryId = "r1";
  SubFormEntry second;
  second.entryId = "r2";
  SubFormField orders(FieldBase{.fieldType = FieldType::subForm, .linkName = "orders"},
                      {resolveTextField("qty"), resolveAddressWithParts("ship", {"city", "qty2"})}, false, false,
                      false, 0, "", "", 0, true, true, {first, second}, SubformViewType::Grid, false);
  return Form("acme", "crm", "Lead",
              {resolveTextField("Email"), resolveAddressWithParts("Home", {"city", "Email", "zip"}),
               resolveAddressWithParts("Work", {"zip", "street"}), orders});
}

TEST(ResolvingLinkNames, TopLevelFieldsWinOverPartsAndCoordinatesAreNoParts) {
  const Form form = resolvingForm();
  EXPECT_EQ(getFieldAccessPath(form, "Email"), Path::field("Email"));
  EXPECT_EQ(getFieldAccessPath(form, "city"), Path::compositeField("Home", "city"));
  // Work has a "zip" as well, but Home comes first in the form.
  EXPECT_EQ(getFieldAccessPath(form, "zip"), Path::compositeField("Home", "zip"));
  EXPECT_EQ(getFieldAccessPath(form, "street"), Path::compositeField("Work", "street"));
  EXPECT_EQ(getFieldAccessPath(form, "latitude"), std::nullopt);
  EXPECT_EQ(getFieldAccessPath(form, "qty"), std::nullopt);  // only inside the subform
  EXPECT_EQ(getFieldAccessPath(Form(), "Email"), std::nullopt);
}

TEST(ResolvingLinkNames, InsideASubformRowTemplateFieldsComeBeforeParts) {
  const Form form = resolvingForm();
  // Rows count from 0, so row 1 is the second entry, r2.
  EXPECT_EQ(getSubFormFieldAccessPath(form, "qty", "orders", 1), Path::subFormField("orders", "r2", "qty"));
  EXPECT_EQ(getSubFormFieldAccessPath(form, "city", "orders", 0), Path::subFormCompositeField("ship", "orders", "r1", "city"));
  // The template field "qty" must not match "qty2": names are compared whole, so the search goes
  // on to the parts of "ship".
  EXPECT_EQ(getSubFormFieldAccessPath(form, "qty2", "orders", 0), Path::subFormCompositeField("ship", "orders", "r1", "qty2"));
  // The fixture has two rows, so 2 is the first number past the end and -1 the first one below the
  // start.
  for (std::int64_t row : {std::int64_t{2}, std::int64_t{-1}}) {
    EXPECT_EQ(getSubFormFieldAccessPath(form, "qty", "orders", row), std::nullopt) << row;
  }
  EXPECT_EQ(getSubFormFieldAccessPath(form, "nothing", "orders", 0), std::nullopt);
  EXPECT_EQ(getSubFormFieldAccessPath(form, "qty", "Email", 0), std::nullopt);  // not a subform
  EXPECT_EQ(getSubFormFieldAccessPath(form, "qty", "missing", 0), std::nullopt);
}

TEST(ResolvingLinkNames, APartIsPresentOnlyWhenOneHasTheName) {
  EXPECT_FALSE(checkFieldPresentInSubFields("city", {}));
  const Field address = resolveAddressWithParts("A", {"city"});
  EXPECT_TRUE(checkFieldPresentInSubFields("city", address.typeCast<AddressField>()->subFields));
  // Canonical equivalence does not fold letter case, so "City" is another name.
  EXPECT_FALSE(checkFieldPresentInSubFields("City", address.typeCast<AddressField>()->subFields));
}

TEST(ResolvingLinkNames, CanonicallyEquivalentNamesAreTheSameName) {
  // "é" written as one code point and as "e" with a combining accent.
  const std::string composed = "caf\xC3\xA9";
  const std::string decomposed = "cafe\xCC\x81";
  SubFormEntry row;
  row.entryId = "r1";
  // Dropping the first 3 bytes removes "caf" and leaves the accented letter alone, here as "e"
  // plus the combining accent. The template field is therefore stored as "qt" with the decomposed
  // letter, while the case below asks for it with the composed one.
  SubFormField lines(FieldBase{.fieldType = FieldType::subForm, .linkName = "lines"},
                     {resolveTextField("qt" + decomposed.substr(3)), resolveAddressWithParts("drop", {decomposed})},
                     false, false, false, 0, "", "", 0, true, true, {row}, SubformViewType::Grid, false);
  const Form form("acme", "crm", "Lead",
                  {resolveAddressWithParts("Home", {"zip", decomposed}), resolveAddressWithParts("Work", {composed}),
                   lines});
  // Both results are optional, so a miss can stand in the table beside the hits.
  struct Case {
    const char* name;
    std::optional<Path> resolved;
    std::optional<Path> expected;
  };
  // Home holds the decomposed spelling and Work the composed one. Asking for the composed name
  // must still give Home, because form order decides and not an exact byte match. The second case
  // asks with the decomposed name but expects a path written with the composed one, so paths built
  // from the two spellings must compare equal.
  const std::vector<Case> cases = {
      {"part written decomposed, asked composed", getFieldAccessPath(form, composed), Path::compositeField("Home", composed)},
      {"part written decomposed, asked decomposed", getFieldAccessPath(form, decomposed), Path::compositeField("Home", composed)},
      {"template field", getSubFormFieldAccessPath(form, "qt" + composed.substr(3), "lines", 0),
       Path::subFormField("lines", "r1", "qt" + composed.substr(3))},
      {"template part", getSubFormFieldAccessPath(form, composed, "lines", 0),
       Path::subFormCompositeField("drop", "lines", "r1", composed)},
      {"letter case still counts", getFieldAccessPath(form, "CAF\xC3\x89"), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.resolved, c.expected) << c.name;
  const auto& parts = form.getField("Home")->typeCast<AddressField>()->subFields;
  EXPECT_TRUE(checkFieldPresentInSubFields(composed, parts));
  EXPECT_TRUE(checkFieldPresentInSubFields(decomposed, parts));
  // "cafe" is a byte prefix of the decomposed name, yet without the accent it is a different name.
  EXPECT_FALSE(checkFieldPresentInSubFields("cafe", parts));
}

}  // namespace
}  // namespace omcore
