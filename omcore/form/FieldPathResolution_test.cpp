/*
 * Resolves bare link names to access paths on one small form whose names collide on purpose.
 * Top-level lookups search fields and then the parts of composite fields; subform lookups also
 * take a row index, which ends up in the path as that row's entry id. A name that cannot be
 * resolved gives an empty optional instead of an error.
 */
#include "omcore/form/FieldPathResolution.h"

#include <gtest/gtest.h>

#include "omcore/form/SubFormField.h"
#include "omcore/form/TextFieldKinds.h"

namespace omcore {
namespace {

using Path = FieldAccessPath;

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

// "Email" is both a field and a part of "Home", and "zip" is a part of both "Home" and "Work", so
// the order of the search shows in the result. The subform holds two rows, r1 at index 0 and r2 at
// index 1.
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
  // Both addresses have a "zip"; the one that comes first in the form's field order wins.
  EXPECT_EQ(getFieldAccessPath(form, "zip"), Path::compositeField("Home", "zip"));
  EXPECT_EQ(getFieldAccessPath(form, "street"), Path::compositeField("Work", "street"));
  EXPECT_EQ(getFieldAccessPath(form, "latitude"), std::nullopt);
  EXPECT_EQ(getFieldAccessPath(form, "qty"), std::nullopt);  // only inside the subform
  EXPECT_EQ(getFieldAccessPath(Form(), "Email"), std::nullopt);
}

TEST(ResolvingLinkNames, InsideASubformRowTemplateFieldsComeBeforeParts) {
  const Form form = resolvingForm();
  EXPECT_EQ(getSubFormFieldAccessPath(form, "qty", "orders", 1), Path::subFormField("orders", "r2", "qty"));
  // The path names the composite field first, then the subform, the row's entry id and the part.
  EXPECT_EQ(getSubFormFieldAccessPath(form, "city", "orders", 0), Path::subFormCompositeField("ship", "orders", "r1", "city"));
  EXPECT_EQ(getSubFormFieldAccessPath(form, "qty2", "orders", 0), Path::subFormCompositeField("ship", "orders", "r1", "qty2"));
  // With two rows the valid indexes are 0 and 1, so these are the nearest ones outside on either
  // side.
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
  // The comparison is case-sensitive: "City" does not match the part "city".
  EXPECT_FALSE(checkFieldPresentInSubFields("City", address.typeCast<AddressField>()->subFields));
}

}  // namespace
}  // namespace omcore
