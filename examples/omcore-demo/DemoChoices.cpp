// `choices W APP FORM FIELD`: a page of a choice or lookup field's options, asked of the platform
// through the form façade for the form opened as `form` opens it (to add, from a report, or for a
// record of a report). An advanced lookup shows its display columns and its options' joined
// columns, unless a search text is given, which the plain options search takes.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "examples/omcore-demo/DemoCommands.h"
#include "examples/omcore-demo/DemoSession.h"
#include "omcore/app/FormInfo.h"
#include "omcore/facade/OMFormAPIService.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/lookup/CoreConstants.h"
#include "omcore/reference/Choice.h"

namespace omcore::demo {
namespace {

/// Whether `text` holds `search`, ignoring ASCII case, as the platform's options search matches.
bool containsIgnoringCase(const std::string& text, const std::string& search) {
  // Takes unsigned char because tolower is undefined for negative values other than EOF, which
  // bytes above 127 would be where char is signed.
  const auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
  // Both copies get their full length up front, since transform writes over existing characters
  // and does not grow the string.
  std::string a(text.size(), ' ');
  std::string b(search.size(), ' ');
  std::transform(text.begin(), text.end(), a.begin(), lower);
  std::transform(search.begin(), search.end(), b.begin(), lower);
  return a.find(b) != std::string::npos;
}

/// The page from `from` of the options a choice field holds in the form, those whose text
/// contains `search`.
std::vector<Choice> formChoicesPage(const Field& field, const std::string& search, std::int64_t from) {
  // Only the single and multiple choice cases hold options. Any other kind of value leaves the
  // list empty, and the page with it.
  const InputValues value = getValue(field);
  std::vector<Choice> all;
  if (const auto* single = value.getIf<InputValues::Case::singleSelectChoiceFieldValue>()) {
    all = single->fieldValue.choices;
  } else if (const auto* multiple = value.getIf<InputValues::Case::multiSelectChoiceFieldValue>()) {
    all = multiple->fieldValue.choices;
  }
  std::vector<Choice> page;
  std::int64_t matched = 0;
  for (const Choice& choice : all) {
    // Filtering comes before counting, so the start index counts matching options and not all of
    // them. This keeps the pages of a search free of gaps.
    if (!search.empty() && !containsIgnoringCase(choice.value, search)) continue;
    // Skips the matches that belong to earlier pages. With a start of 2 and the matches a, b, c
    // and d, the counter passes a and b at 0 and 1, and the page begins with c.
    if (matched++ < from) continue;
    if (page.size() >= static_cast<std::size_t>(CoreConstants::choiceFetchLimit)) break;
    page.push_back(choice);
  }
  return page;
}

}  // namespace

// Opens the form, finds the field in it, works out the page's start, fetches the columns if the
// field needs them, and then fetches the options. Each step uses the result of the one before, and
// the first failure ends the command.
int runChoices(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const std::string name = options.appWorkspace + "/" + options.appLinkName + "/" + options.formLinkName;
  const FormInfo info(options.formLinkName, options.formLinkName, options.appLinkName, options.appWorkspace,
                      std::nullopt, options.environmentInfo());
  const std::optional<std::string> record =
      options.recordFile ? std::optional<std::string>(options.recordFile->string()) : std::nullopt;
  auto opened = session.await<WorkFlowChangeSet>([&](ResultCompletion<WorkFlowChangeSet> done) {
    // The record is tested first because a record comes with a report. Testing the report first
    // would open the form without the record. A record without a report must not reach this point,
    // as formReport is read here untested. The fetches below keep the same order.
    if (record) {
      OMFormAPIService::fetch(*record, *options.formReport, info, std::move(done));
    } else if (options.formReport) {
      OMFormAPIService::fetch(*options.formReport, info, std::move(done));
    } else {
      OMFormAPIService::fetch(info, std::move(done));
    }
  });
  if (const auto& error = opened.error()) {
    if (record) {
      // Gives a status only if it finds that the record explains the failure; otherwise the form's
      // own error is reported.
      if (auto status = demoRecordNotThereInstead(session, options, *options.formReport, *record, "choices", output)) {
        return *status;
      }
    }
    return output.error("choices " + name, *error);
  }
  // Refers into opened, which must outlive the requests below that are given this form.
  const Form& form = opened.value().alteredForm;

  const std::string& link = options.fieldLinkName;
  const auto field = form.getField(link);
  // Null both when the form has no such field and when the field is of a kind that offers no
  // choices, so one message covers the two cases.
  const auto* choiceField = field ? field->typeCast<ChoiceFieldProtocol>() : nullptr;
  if (choiceField == nullptr) {
    return output.fail(exitUnexpectedAnswer, "choices: " + name + " has no choice field " + link);
  }
  const int page = options.page.value_or(1);
  // Pages count from 1 and the start index from 0: page 1 starts at 0 and page 3 at twice the
  // fetch limit. Widening before the multiplication keeps a large page number from overflowing
  // int.
  const std::int64_t from = static_cast<std::int64_t>(page - 1) * CoreConstants::choiceFetchLimit;
  // An empty search text and no search text mean the same from here on.
  const std::string search = options.choiceSearch.value_or("");
  const FieldAccessPath path = FieldAccessPath::field(link);

  std::vector<AdvancedLookupDisplayField> columns;
  const bool advanced = choiceField->enableAdvancedLookupSearch && search.empty();
  if (advanced) {
    // The columns have to be fetched before the options, because the advanced options request
    // takes them as an argument.
    auto fetched = session.await<std::vector<AdvancedLookupDisplayField>>(
        [&](ResultCompletion<std::vector<AdvancedLookupDisplayField>> done) {
          if (record) {
            OMFormAPIService::fetchAdvancedLookupDisplayFields(*record, *options.formReport, path, form, std::move(done));
          } else if (options.formReport) {
            OMFormAPIService::fetchAdvancedLookupDisplayFields(*options.formReport, path, form, std::move(done));
          } else {
            OMFormAPIService::fetchAdvancedLookupDisplayFields(path, form, std::move(done));
          }
        });
    if (const auto& error = fetched.error()) return output.error("choices " + name + " " + link + " columns", *error);
    columns = fetched.value();
  }
  auto choices = session.await<std::vector<Choice>>([&](ResultCompletion<std::vector<Choice>> done) {
    // The field's own options are handed to the same completion as a fetched page, so the error
    // check, the page test and the output below work alike for both sources.
    if (!choiceField->isLookupField) {
      // A field whose options are the form's own: the platform keeps no list of them to page.
      done(Result<std::vector<Choice>>::success(formChoicesPage(*field, search, from)));
    } else if (advanced && record) {
      OMFormAPIService::fetchChoicesForAdvancedSearch({}, *options.formReport, *record, path, form, from, columns,
                                                      std::move(done));
    } else if (advanced && options.formReport) {
      OMFormAPIService::fetchChoicesForAdvancedSearch({}, *options.formReport, path, form, from, columns,
                                                      std::move(done));
    } else if (advanced) {
      OMFormAPIService::fetchChoicesForAdvancedSearch({}, path, form, from, columns, std::move(done));
    } else if (record) {
      // From here on the plain requests take the search text, which the advanced ones above do
      // not. An empty text reaches them when the field has no advanced lookup.
      OMFormAPIService::fetchChoicesWithRecordID(*record, *options.formReport, search, path, form, from,
                                                 std::move(done));
    } else if (options.formReport) {
      OMFormAPIService::fetchChoicesForReportLinkName(*options.formReport, search, path, form, from, std::move(done));
    } else {
      OMFormAPIService::fetchChoicesForSearchString(search, path, form, from, std::move(done));
    }
  });
  if (const auto& error = choices.error()) return output.error("choices " + name + " " + link, *error);
  // A full page says that the platform may hold more; a shorter one is the last.
  const bool more = choices.value().size() >= static_cast<std::size_t>(CoreConstants::choiceFetchLimit);

  if (output.isJSON()) {
    // The field and page are present in every answer, while "search" and "columns" appear only
    // when they played a part in the request.
    JSON shown{{"field", link}, {"page", page}};
    if (!search.empty()) shown["search"] = search;
    if (advanced) {
      JSON names = JSON::array();
      for (const auto& column : columns) names.push_back(JSON{{"link_name", column.fieldLinkName}, {"display_name", column.displayName}});
      shown["columns"] = std::move(names);
    }
    JSON list = JSON::array();
    for (const Choice& choice : choices.value()) list.push_back(JSON{{"key", choice.key}, {"value", choice.value}});
    shown["choices"] = std::move(list);
    // Tells a script whether to ask for the next page. It rests on the page's length alone, so the
    // page after a full one may turn out to be empty.
    shown["more"] = more;
    output.value(shown);
    return exitSuccess;
  }
  // A heading may read: Choices of Color in w/app/order, page 2 matching "re".
  output.heading("Choices of " + link + " in " + name + ", page " + std::to_string(page) +
                 (search.empty() ? "" : " matching \"" + search + "\""));
  if (advanced) {
    std::string names;
    for (const auto& column : columns) names += (names.empty() ? "" : ", ") + column.displayName;
    output.line("columns: " + names);
  }
  // The key comes before the text, so options that share the same text can still be told apart.
  for (const Choice& choice : choices.value()) output.line("  " + choice.key + ": " + choice.value);
  output.line(countedWords(choices.value().size(), "choice", "choices") + "; " + (more ? "more follow" : "no more follow"));
  return exitSuccess;
}

}  // namespace omcore::demo
