// The rewriting of a form's notes and rich-text fields for the form screen's web view.
//
// Whose HTML it is decides what it may do: a notes field's HTML comes with the form definition
// (the app designer's, like page HTML) and goes through the pipeline as it is, scripts included;
// a rich-text field's value is record data other users typed, so the pipeline first reduces it
// to formatting with the allow-list sanitiser, on the pipeline's own queue.

#include <utility>
#include <vector>

#include "omcore/app/Application.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/page/html/HTMLParser.h"

namespace omcore {

namespace {

Promise<Field> formHtmlNotesField(Field field, const Application& application) {
  const std::string html = field.typeCast<NotesField>()->htmlText;
  return HTMLParser(html, application, false, std::nullopt)
      .parse()
      .map(Promises::defaultQueue(), [field](const ParsedHTML& parsed) mutable {
        field.edit<NotesField>()->htmlText = parsed.parsedHtmlString();
        return field;
      });
}

Promise<Field> formHtmlRichTextField(Field field, const Application& application) {
  // Sanitised by the pipeline, on its queue: the value can be large, the caller's thread only
  // hands it over.
  HTMLParser parser(field.typeCast<RichTextField>()->fieldValue.value(), application, false, std::nullopt);
  parser.setSanitizesInput(true);
  return parser.parse()
      .map(Promises::defaultQueue(), [field](const ParsedHTML& parsed) mutable {
        field.edit<RichTextField>()->fieldValue.setValue(parsed.parsedHtmlString());
        return field;
      });
}

}  // namespace

Promise<Form> Form::parsingHtmlFields() const {
  const Form copy = *this;
  const Application application(copy.workSpaceName, copy.appLinkName);
  std::vector<Promise<Field>> parses;
  for (const Field& field : copy.fields()) {
    if (field->fieldType() == FieldType::notes) {
      if (field.typeCast<NotesField>()) parses.push_back(formHtmlNotesField(field, application));
    } else if (field->fieldType() == FieldType::richText) {
      const auto* richText = field.typeCast<RichTextField>();
      if (richText && !richText->fieldValue.value().empty()) {
        parses.push_back(formHtmlRichTextField(field, application));
      }
    }
  }
  if (parses.empty()) return Promise<Form>::fulfilled(copy);
  return all(std::move(parses))
      .map(Promises::defaultQueue(),
           [copy](const std::vector<Field>& fields) {
             Form merged = copy;
             for (const Field& field : fields) merged.setField(field);
             return merged;
           })
      .recover(Promises::defaultQueue(), [copy](const Error&) { return copy; });
}

}  // namespace omcore
