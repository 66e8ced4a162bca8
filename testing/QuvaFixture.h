#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omcore/form/model/CustomisedQUVAInfo.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"

// The form the AI-field tests start from: workspace "w", app "a", form "orders".
//   qty, price (single line), AI fields "total" (from qty and price) and "note" (from qty);
//   a decision-free image field "scan" feeding the models "m1" and "m2";
//   subform "S" with the columns qty, price and the AI field total (from qty and price), and the
//   rows "r0" and "r1".

namespace omcore::testing {

inline FieldBase quvaFixtureBase(FieldType type, std::string linkName) {
  return FieldBase{.fieldType = type, .linkName = std::move(linkName)};
}

inline Field quvaFixtureText(std::string linkName, std::string text) {
  SingleLineField field(quvaFixtureBase(FieldType::singleLine, std::move(linkName)));
  field.fieldValue = TextFieldValue(std::move(text));
  return field;
}

inline Field quvaFixtureAI(std::string linkName, std::vector<std::string> dependents, std::string value = "old") {
  QuvaField field(quvaFixtureBase(FieldType::quva, std::move(linkName)));
  field.dependentFields = std::move(dependents);
  field.fieldValue = TextFieldValue(std::move(value));
  return field;
}

/// The AI fields named in `aiFields` (each computed from `dependents`), plus the rest of the form.
inline Form quvaFixtureForm(const std::string& qty = "3", const std::string& price = "10",
                            const std::vector<std::string>& aiFields = {"total"},
                            const std::vector<std::string>& dependents = {"qty", "price"}) {
  std::vector<Field> fields{quvaFixtureText("qty", qty), quvaFixtureText("price", price)};
  Form::QuvaFieldDictionary dictionary;
  for (const std::string& name : aiFields) {
    fields.push_back(quvaFixtureAI(name, dependents));
    std::vector<FieldAccessPath> paths;
    for (const std::string& dependent : dependents) paths.push_back(FieldAccessPath::field(dependent));
    dictionary[FieldAccessPath::field(name)] = std::move(paths);
  }
  ImageField scan(quvaFixtureBase(FieldType::image, "scan"));
  scan.fieldBase.isConnectedToQuva = true;
  fields.push_back(scan);

  SubFormField rows(quvaFixtureBase(FieldType::subForm, "S"));
  rows.fields = {quvaFixtureText("qty", qty), quvaFixtureText("price", price),
                 quvaFixtureAI("total", {"qty", "price"})};
  rows.appendEntry(SubFormField::createEmptyEntry("S", rows.fields, "r0", {}));
  rows.appendEntry(SubFormField::createEmptyEntry("S", rows.fields, "r1", {}));
  fields.push_back(rows);
  dictionary[FieldAccessPath::subFormField("S", "", "total")] = {FieldAccessPath::subFormField("S", "", "qty"),
                                                                  FieldAccessPath::subFormField("S", "", "price")};

  Form form("w", "a", "orders", std::move(fields));
  form.setQuvaFieldDictionary(std::move(dictionary));
  CustomisedQUVAInfo models;
  models.dependentFieldAccessPath = FieldAccessPath::field("scan");
  models.quvaInfoDict = {{"m1", {"total"}}, {"m2", {"note"}}};
  models.modelsID = {"m1", "m2"};
  models.ocrFields = {"total", "note"};
  form.setCustomQuvaInformationDict(Form::CustomQuvaInformation{{FieldAccessPath::field("scan"), models}});
  return form;
}

/// `form` with the image "scan" holding a file at `sourcePath`.
inline Form quvaFixtureWithScan(Form form, std::optional<std::string> sourcePath) {
  auto scan = form.getField(std::string_view("scan"));
  scan->edit<ImageField>()->imageFieldValue.setSourcePath(std::move(sourcePath));
  form.setField(std::move(*scan));
  return form;
}

/// The text value of the main-form field `linkName` (AI fields: their outer value).
inline std::string quvaFixtureValue(const Form& form, std::string_view linkName) {
  const auto field = form.getField(linkName);
  if (!field) return "<missing>";
  if (const auto* ai = field->typeCast<QuvaField>()) return ai->fieldValue.value();
  if (const auto* text = field->typeCast<SingleLineField>()) return text->fieldValue.value();
  return "<other>";
}

/// The text of the cell `column` of row `entryId` of subform "S".
inline std::string quvaFixtureCell(const Form& form, const std::string& entryId, const std::string& column) {
  const auto field = form.getField(std::string_view("S"));
  const auto* rows = field ? field->typeCast<SubFormField>() : nullptr;
  if (rows == nullptr) return "<missing>";
  const auto row = rows->getEntry(std::string_view(entryId));
  if (!row) return "<no row>";
  const auto cell = row->entry.find(FieldAccessPath::subFormField("S", entryId, column));
  if (cell == row->entry.end()) return "<no cell>";
  const auto* text = std::get_if<TextFieldValue>(&cell->second);
  return text ? text->value() : "<other>";
}

/// A script reply that sets `field` (a top-level link name, or "S.total" with `row`) to `value`.
inline std::string quvaFixtureReply(const std::string& field, const std::string& value,
                                    std::optional<int> row = std::nullopt) {
  std::string task = R"({"task":"set_variable","field_name":")" + field + R"(","field_value":")" + value + "\"";
  if (row) task += R"(,"row_number":")" + std::to_string(*row) + "\"";
  return R"({"code":3000,"tasks":[)" + task + "}]}";
}

/// The calculation paths of the fixture's AI fields.
inline constexpr const char* kQuvaTotalPath = "/api/v2/w/a/form/orders/field/total/quvacalculate";
inline constexpr const char* kQuvaNotePath = "/api/v2/w/a/form/orders/field/note/quvacalculate";
inline constexpr const char* kQuvaRowTotalPath = "/api/v2/w/a/form/orders/field/S.total/quvacalculate";
inline constexpr const char* kQuvaScanPath = "/api/v2/w/a/form/orders/field/scan/quvacalculate";

/// The platform's reply when the AI usage limit is reached.
inline constexpr const char* kQuvaUsageLimitReply =
    R"({"code":3580,"pricing_error_info":{"calls_per_month":100,"usage_percent":80,"is_super_admin":false,)"
    R"("pricing_help_link":"https://pricing.example/ai"}})";

}  // namespace omcore::testing
