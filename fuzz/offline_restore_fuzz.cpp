// Stored entry texts and host records as a damaged database or a careless host might hold them,
// restored into the fixture form kept offline. Nothing may crash or hang: a text that does not
// decode leaves its field as it was (or gives a subform cell the empty text), and a restore keeps
// the form's fields in their places.
//
// Input: one text. It is tried as the host's record (when it is a JSON object), as the host's
// value of every field, as the stored column of every subform cell, through the decoders, and as
// a stored password column: it must fail to open (only a sealed text made for its column opens),
// and sealed itself it must open to itself.

#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "omcore/core/JSONDictionary.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/offline/FormOfflineTable.h"
#include "omcore/platform/Crypto.h"
#include "omcore/platform/JSON.h"
#include "testing/FormReaderFixture.h"
#include "testing/OfflineEntryMeta.h"

namespace {

const omcore::Form& fixtureForm() {
  static const omcore::Form form =
      omcore::FormParser()
          .readFormDefinition(std::nullopt, omcore::JSONDictionary(omcore::JSON::parse(omcore::testing::offlineEntryMeta())),
                              omcore::FormAccessType::liveForm, omcore::testing::FormReaderComponent("acme", "crm", "lead"),
                              std::nullopt, true)
          .form;
  return form;
}

void requireSameShape(const omcore::Form& before, const omcore::Form& after) {
  if (before.fields().size() != after.fields().size()) std::abort();
  for (std::size_t i = 0; i < before.fields().size(); ++i) {
    if (before.fields()[i]->linkName() != after.fields()[i]->linkName()) std::abort();
    if (before.fields()[i].kind() != after.fields()[i].kind()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace omcore;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Form& form = fixtureForm();

  const JSON parsed = JSON::parse(text, nullptr, false);
  if (parsed.is_object()) requireSameShape(form, FormOfflineTable::fillForm(form, parsed));

  JSON record = JSON::object();
  for (const Field& field : form.fields()) record[field->linkName()] = text;
  try {
    requireSameShape(form, FormOfflineTable::fillForm(form, record));
  } catch (const nlohmann::json::exception&) {
    // A text that is no UTF-8 cannot be put into a JSON record; the host could not send it either.
  }

  const auto* items = form.getField("Items")->typeCast<SubFormField>();
  if (items == nullptr) std::abort();
  for (const Field& column : items->fields) {
    SQLRow row;
    row.set(FormOfflineTable::getColumnName(*column), text);
    const auto value = FormOfflineTable::fieldValueOf(column, row, "acme_crm_lead");
    if (value) FormOfflineTable::fillSourceAccessPathForMediaField(*value);
  }

  FormOfflineTable::getChoicesFrom(text);
  FormOfflineTable::getChoiceFrom(text);
  FormOfflineTable::getUrlFieldTuple(text);
  FormOfflineTable::getPhoneNumber(text);

  static const Data key(sealKeySize, 0x42);
  const std::string column = "Secret_31";
  try {
    (void)FormOfflineTable::openPassword(key, text, column);
    if (!text.empty()) std::abort();  // no text opens unless sealed for the column with the key
  } catch (const Error& error) {
    if (!error.is<SealError>()) std::abort();
  }
  if (FormOfflineTable::openPassword(key, FormOfflineTable::sealPassword(key, text, column), column) != text) {
    std::abort();
  }
  // The row reader of a password cell, with no key configured: unreadable, never a crash.
  const Field password = SingleLineField(FieldBase{.fieldType = FieldType::password, .linkName = "Secret", .formCompId = 31});
  SQLRow row;
  row.set(column, text);
  try {
    (void)FormOfflineTable::fieldValueOf(password, row, "acme_crm_lead");
    if (!text.empty()) std::abort();
  } catch (const Error& error) {
    if (!error.is<SealError>()) std::abort();
  }
  return 0;
}
