/*
 * Checks which field a Form returns for a FieldAccessPath and for a pair of subform and field
 * names. Each test builds the same small form, turns every lookup result into a short text and
 * compares it with a table of expected texts. Lookups inside a subform are answered from its
 * template fields, as the form built here is given no rows.
 */
#include "omcore/form/model/Form.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"

namespace omcore {
namespace {

Field pathLookupText(const std::string& linkName, const std::string& text) {
  SingleLineField field(FieldBase{.fieldType = FieldType::singleLine, .linkName = linkName});
  field.fieldValue = TextFieldValue(text);
  return field;
}

Field pathLookupAddress(const std::string& linkName) {
  AddressField field(FieldBase{.fieldType = FieldType::address, .linkName = linkName});
  TextSubField city;
  city.linkName = "city";
  field.subFields.emplace_back(city);
  return field;
}

// Top level: title, addr (address), orders (subform of qty, ship (address), qty again); each
// field's text says which one it is.
Form pathLookupForm() {
  SubFormField orders(FieldBase{.fieldType = FieldType::subForm, .linkName = "orders"});
  // The two `qty` fields differ only in their text, so a result shows which of them won. `ship`
  // and `qty` exist only inside `orders`, so a top-level path to either must find nothing.
  orders.fields = {pathLookupText("qty", "first qty"), pathLookupAddress("ship"), pathLookupText("qty", "second qty")};
  return Form("acme", "sales", "Order", {pathLookupText("title", "title"), pathLookupAddress("addr"), orders});
}

// "linkName/text" of a found field, "<none>" when nothing is found.
std::string pathLookupDescription(const std::optional<Field>& field) {
  if (!field) return "<none>";
  // A field of another kind, such as the address, has no text here and is described by its link
  // name alone.
  const auto* text = field->typeCast<SingleLineField>();
  return field->fieldBase().linkName + (text ? "/" + text->fieldValue.value() : "");
}

TEST(FormFieldByPath, FindsTopLevelFieldsAndSubformTemplateFields) {
  const Form form = pathLookupForm();
  // The row id `r9` belongs to no row and the lookups still succeed, so the row plays no part in
  // them. A composite path gives the whole composite field: `anything` is no sub-field of `addr`,
  // yet `addr` is found. `subFormCompositeField` takes the field first and the subform second,
  // which the swapped pair shows by finding nothing.
  const std::vector<std::pair<FieldAccessPath, std::string>> cases{
      {FieldAccessPath::field("title"), "title/title"},
      {FieldAccessPath::field("nope"), "<none>"},
      {FieldAccessPath::field("qty"), "<none>"},
      {FieldAccessPath::compositeField("addr", "anything"), "addr"},
      {FieldAccessPath::compositeField("ship", "city"), "<none>"},
      {FieldAccessPath::subFormField("orders", "r9", "qty"), "qty/first qty"},
      {FieldAccessPath::subFormField("orders", "", "ship"), "ship"},
      {FieldAccessPath::subFormField("orders", "r9", "nope"), "<none>"},
      {FieldAccessPath::subFormField("orders", "r9", "QTY"), "<none>"},
      {FieldAccessPath::subFormField("title", "r9", "qty"), "<none>"},
      {FieldAccessPath::subFormField("missing", "r9", "qty"), "<none>"},
      {FieldAccessPath::subFormCompositeField("ship", "orders", "r9", "city"), "ship"},
      {FieldAccessPath::subFormCompositeField("orders", "ship", "r9", "city"), "<none>"},
      {FieldAccessPath::subFormCompositeField("qty", "orders", "r9", "x"), "qty/first qty"},
      {FieldAccessPath::subFormCompositeField("ship", "addr", "r9", "city"), "<none>"},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(path.kind())) + " " + path.stringValue());
    EXPECT_EQ(pathLookupDescription(form.getField(path)), expected);
  }
}

TEST(FormFieldByPath, FieldInSubformNeedsASubformAndTakesTheFirstTemplateMatch) {
  const Form form = pathLookupForm();
  // `city` is a sub-field of `ship`, not a template field, so it is not found.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases{
      {"orders", "qty", "qty/first qty"}, {"orders", "ship", "ship"},   {"orders", "city", "<none>"},
      {"orders", "", "<none>"},           {"title", "qty", "<none>"},   {"addr", "city", "<none>"},
      {"Orders", "qty", "<none>"},        {"", "qty", "<none>"}};
  for (const auto& [subForm, field, expected] : cases) {
    SCOPED_TRACE(subForm + "/" + field);
    EXPECT_EQ(pathLookupDescription(form.getFieldInSubForm(subForm, field)), expected);
  }
  // A form without fields answers in the same way instead of failing.
  EXPECT_EQ(pathLookupDescription(Form().getFieldInSubForm("orders", "qty")), "<none>");
}

}  // namespace
}  // namespace omcore
