/*
 * Turns the body of a submit or update reply into SubmitResponse values. Each reply object goes
 * through parseSubmitResponse, which reads the message and link tasks first and then lets the code
 * choose between savedResponse and refusedResponse. getSubmitResponse folds a list of replies into
 * one answer, while parseBulkSubmit keeps one answer per entry. The form is needed to turn subform
 * row numbers in error keys into entry ids. The lookup configuration decides whether a saved row
 * is also handed to the installed store, so parsing can have an effect beyond its return value.
 */
#include "omcore/formservices/FormSubmitResponseParser.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "omcore/app/Application.h"
#include "omcore/core/StringExtensions.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/page/OpenUrlParser.h"
#include "omcore/workflow/WorkFlowFollowUps.h"

namespace omcore {

namespace {

constexpr std::int64_t kSavedCode = 3000;
// Two spellings the platform's clients show: the reduced reply of an update, and a reply object
// without a readable code (or a bulk reply refused as a whole).
constexpr const char* kUnreadableReply = "An error Occurred";
constexpr const char* kNoCodeReply = "An error occurred";
constexpr const char* kAllUpdated = "Data Updated Successfully!";

SubmitResponse failureWithMessage(std::string message) {
  return SubmitResponse::failure(FailureResponse(std::move(message), {}, {}));
}

/// The text before the first `end`, or nothing when `end` does not occur.
std::optional<std::string_view> submitReplyUpTo(std::string_view text, char end) {
  const auto position = text.find(end);
  if (position == std::string_view::npos) return std::nullopt;
  return text.substr(0, position);
}

/// The text after the first `start`, or nothing when `start` does not occur.
std::optional<std::string_view> submitReplyAfter(std::string_view text, char start) {
  const auto position = text.find(start);
  if (position == std::string_view::npos) return std::nullopt;
  return text.substr(position + 1);
}

// Gives the text back unchanged when the prefix is missing, which is what makes the prefixes of a
// field key optional. A text shorter than the prefix simply compares unequal, because substr stops
// at the end.
std::string_view withoutPrefix(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix ? text.substr(prefix.size()) : text;
}

/// A decimal integer with an optional sign, wholly; nothing otherwise (or past the int64 range).
std::optional<std::int64_t> decimalInteger(std::string_view text) {
  // std::from_chars reads a leading minus but not a plus, so the plus is dropped first: "+3" gives
  // 3.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both checks are needed. from_chars stops at the first non-digit without an error, so "12a" is
  // caught only by the end position, while a number past the range is caught only by the error
  // code.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

/// The record id of "data"."ID": text as it is, a whole number as its decimal text.
std::optional<std::string> recordIdOf(const JSONDictionary& data) {
  if (auto text = data.text("ID")) return text;
  return data.integerAsText("ID");
}

/// The frame name with every "embed-" taken out, as page links name their frames.
std::string frameName(std::string name) {
  static constexpr std::string_view marker = "embed-";
  // The search resumes at the place of the removal, not behind it, so markers in a row all go:
  // "embed-embed-a" becomes "embed-a" and then "a".
  for (auto at = name.find(marker); at != std::string::npos; at = name.find(marker, at)) name.erase(at, marker.size());
  return name;
}

// An object without members counts as true; parseFieldError then finds nothing in it and the
// caller adds no error.
bool allMembersAreText(const JSON& object) {
  for (const auto& [name, value] : object.items()) {
    if (!value.is_string()) return false;
  }
  return true;
}

}  // namespace

// Both arguments are taken by value and moved in, so a parser can be captured by a reply handler
// and outlive the caller's variables.
FormSubmitResponseParser::FormSubmitResponseParser(Form form, std::optional<LookUpAPIConfiguration> lookupAssistant)
    : form_(std::move(form)), lookupAssistant_(std::move(lookupAssistant)) {}

SubmitResponse FormSubmitResponseParser::getSubmitResponse(const Data& data) const {
  const std::vector<SubmitResponse> responses = parseResponse(data);
  // An empty list stands for a body that is neither object nor array, an empty array, or an array
  // with an element that is not an object.
  if (responses.empty()) return failureWithMessage(kUnreadableReply);
  // A single reply, also one sent as a list of one, keeps its own message, field errors and tasks.
  // From two replies on, these are dropped and only the count is reported.
  if (responses.size() == 1) return responses.front();
  std::size_t saved = 0;
  for (const auto& response : responses) saved += response.isSuccess() ? 1 : 0;
  const std::size_t count = responses.size();
  if (saved == count) return SubmitResponse::success(SuccessResponse(kAllUpdated, {}, std::nullopt, std::nullopt, std::nullopt));
  if (saved == 0) return failureWithMessage(kUnreadableReply);
  const std::string prefix = "Out of the " + std::to_string(count) + " records, " + std::to_string(saved);
  // Reached only when some but not all records were saved, and still a failure. Codes 3000, 3000
  // and 3001 give count 3 and saved 2, so the text starts "Out of the 3 records, 2 records have
  // been".
  return failureWithMessage(saved == 1 ? prefix + " record has been successfully updated."
                                       : prefix + " records have been successfully updated.");
}

std::vector<SubmitResponse> FormSubmitResponseParser::parseBulkSubmit(const Data& data) const {
  const JSON body = detail::decodeJSON(data);
  const auto reply = JSONDictionary::ifObject(body);
  if (!reply) return {};
  if (const auto results = reply->array<JSONDictionary>("result")) {
    std::vector<SubmitResponse> responses;
    responses.reserve(results->size());
    // parseSubmitResponse gives a response for an unreadable entry too, so positions in the
    // returned list match those in the "result" list.
    for (const auto& result : *results) responses.push_back(parseSubmitResponse(result));
    return responses;
  }
  const auto code = reply->integer("code");
  // A reply with the saved code but no list names no entry as saved, so it falls through to the
  // empty list instead of becoming a success.
  if (code && *code != kSavedCode) return {failureWithMessage(kNoCodeReply)};
  return {};
}

std::vector<SubmitResponse> FormSubmitResponseParser::parseResponse(const Data& data) const {
  const JSON body = detail::decodeJSON(data);
  if (auto object = JSONDictionary::ifObject(body)) return {parseSubmitResponse(*object)};
  if (!body.is_array() || body.empty()) return {};
  std::vector<SubmitResponse> responses;
  responses.reserve(body.size());
  for (const JSON& element : body) {
    auto object = JSONDictionary::ifObject(element);
    // One element that is not an object discards the responses read before it, so
    // getSubmitResponse never counts over a partly readable list.
    if (!object) return {};
    responses.push_back(parseSubmitResponse(*object));
  }
  return responses;
}

// Gives one task at most. A missing "tasks", "openurl" or "url" ends in an empty list, since each
// step yields nothing when the one before it did.
std::vector<OpenUrlTask> FormSubmitResponseParser::openURLTasks(const JSONDictionary& dictionary) const {
  const auto tasks = dictionary.object("tasks");
  const auto openURL = tasks ? tasks->object("openurl") : std::nullopt;
  const auto url = openURL ? openURL->text("url") : std::nullopt;
  if (!url) return {};
  const auto application = std::make_shared<Application>(form_.workSpaceName, form_.appLinkName);
  // openURL holds a value from here on, because url could only be read through it.
  OpenUrlTask parsed = OpenUrlParser(OpenUrlParser::WithWindowString{
                                         .urlString = *url,
                                         .windowString = openURL->text("type").value_or(""),
                                         .application = application,
                                         .defaultWindowtype = WindowType::newWindow(),
                                         .isToRetainQuery = false,
                                     })
                           .parse();
  // A frame decides the window, whatever the window word said; the task keeps the link's texts and
  // target only, with no environment.
  if (const auto frame = openURL->text("iframe_name")) {
    return {OpenUrlParser::inFrame(parsed, WindowType::iframe(frameName(*frame)))};
  }
  return {std::move(parsed)};
}

SubmitResponse FormSubmitResponseParser::parseSubmitResponse(const JSONDictionary& dictionary) const {
  std::optional<std::string> message = dictionary.text("message");
  std::vector<OpenUrlTask> tasks = openURLTasks(dictionary);
  // This reading is looser than the one in parseBulkSubmit: a code sent as text or as a boolean is
  // accepted too. Without any code, the message and tasks read above are dropped for the fixed
  // failure.
  const auto code = dictionary.integerAcceptingBooleanOrText("code");
  if (!code) return failureWithMessage(kNoCodeReply);
  if (*code == kSavedCode) return savedResponse(dictionary, std::move(message), std::move(tasks));
  return refusedResponse(dictionary, std::move(message), std::move(tasks));
}

SubmitResponse FormSubmitResponseParser::savedResponse(const JSONDictionary& dictionary,
                                                       std::optional<std::string> message,
                                                       std::vector<OpenUrlTask> tasks) const {
  std::optional<std::string> recordId;
  std::optional<Choice> lookUpChoiceValue;
  if (const auto data = dictionary.object("data")) {
    recordId = recordIdOf(*data);
    // The choice and the stored row both need the record id. Without it neither is made, but the
    // reply still counts as saved.
    if (recordId) {
      if (const auto display = data->text("combinedlookupvalue")) lookUpChoiceValue = Choice(*recordId, *display);
      const auto row = data->object("individual_field_value");
      if (row && lookupAssistant_ && lookupAssistant_->fieldInfo.fetchedAllChoices) {
        std::vector<std::string> columns;
        // A single unsuitable name drops the whole row, not just its column. The response itself
        // is the same whether or not the row is stored.
        bool storable = true;
        for (const auto& [name, value] : row->jsonDict().items()) {
          // Names from a reply never become SQL text; a row with a name that could is not kept.
          if (!isAdvancedLookupColumnName(name)) storable = false;
          columns.push_back(name);
        }
        const auto store = installedAdvancedLookupStore();
        if (storable && store) {
          store->storeAddedRecord(lookupAssistant_->formInfo, lookupAssistant_->formUniqueID,
                                  lookupAssistant_->fieldAccessPath, *recordId, columns, row->jsonDict());
        }
      }
    }
  }
  // recordId is moved only here, after the choice and the store have read it.
  return SubmitResponse::success(SuccessResponse(std::move(message), std::move(tasks), dictionary.text("payment_url"),
                                                 std::move(lookUpChoiceValue), std::move(recordId)));
}

// Starts from the reply's own message and lets "error" add field errors or replace that message.
// The tasks pass through untouched.
SubmitResponse FormSubmitResponseParser::refusedResponse(const JSONDictionary& dictionary,
                                                         std::optional<std::string> message,
                                                         std::vector<OpenUrlTask> tasks) const {
  std::vector<FieldError> fieldErrors;
  const JSON& json = dictionary.jsonDict();
  const auto error = json.find("error");
  if (error != json.end() && error->is_object()) {
    fieldErrors = parseFieldError(*error);
  } else if (error != json.end() && error->is_array() && !error->empty()) {
    const JSON& list = *error;
    // The non-empty check above matters here, since all_of is true for an empty list and front()
    // would then have no element. A list mixing objects and texts passes neither test and leaves
    // the message as it was.
    const bool objects = std::all_of(list.begin(), list.end(), [](const JSON& e) { return e.is_object(); });
    const bool texts = std::all_of(list.begin(), list.end(), [](const JSON& e) { return e.is_string(); });
    if (objects) {
      // Only the first entry is asked for alerts. If it has some, they replace the message, joined
      // as "A, B", and the tasks in the list are not read.
      const auto alerts = JSONDictionary(list.front()).array<std::string>("alert_message");
      if (alerts && !alerts->empty()) {
        std::string joined;
        for (const auto& alert : *alerts) joined += (joined.empty() ? "" : ", ") + alert;
        message = std::move(joined);
      } else {
        for (const JSON& element : list) {
          const JSONDictionary entry(element);
          const auto task = entry.text("task");
          if (!task) continue;
          if (*task == "field_alert") {
            const auto values = element.find("field_alert_values");
            // Stricter than parseFieldError, which would skip just the member that is not text:
            // here one such member rejects the whole alert.
            if (values == element.end() || !values->is_object() || !allMembersAreText(*values)) continue;
            auto found = parseFieldError(*values);
            if (!found.empty()) fieldErrors.push_back(std::move(found.front()));
          } else if (*task == "cancel_submit") {
            // Each cancel text overwrites the one before it as well as the reply's own message;
            // field errors already collected stay.
            if (auto text = entry.text("message")) message = std::move(text);
          }
        }
      }
    } else if (texts) {
      message = list.front().get<std::string>();
    }
  }
  // Decoding comes last so that the message is decoded once, whichever source it came from.
  if (message) message = String::decodingHTMLEntities(*message);
  return SubmitResponse::failure(FailureResponse(std::move(message), std::move(fieldErrors), std::move(tasks)));
}

std::vector<FieldError> FormSubmitResponseParser::parseFieldError(const JSON& errorDict) const {
  std::vector<FieldError> errors;
  // items() on an array would hand out its indexes as keys, so anything but an object ends here.
  if (!errorDict.is_object()) return errors;
  for (const auto& [key, value] : errorDict.items()) {
    if (!value.is_string()) continue;
    errors.push_back(FieldError{fieldErrorPath(key), value.get<std::string>()});
  }
  return errors;
}

FieldAccessPath FormSubmitResponseParser::fieldErrorPath(const std::string& key) const {
  // For "SF(Items).FD(t::row_2).SV(Price)" subForm is "Items", afterSubForm is
  // "FD(t::row_2).SV(Price)" and afterRow is "SV(Price)", which gives fieldName "Price" and row 2.
  // The closing brackets and the dots are required even where a prefix is left out.
  const auto subForm = submitReplyUpTo(withoutPrefix(key, "SF("), ')');
  const auto afterSubForm = submitReplyAfter(key, '.');
  const auto afterRow = afterSubForm ? submitReplyAfter(*afterSubForm, '.') : std::nullopt;
  const auto fieldName = afterRow ? submitReplyUpTo(withoutPrefix(*afterRow, "SV("), ')') : std::nullopt;
  const auto rowText = afterSubForm ? submitReplyUpTo(withoutPrefix(*afterSubForm, "FD(t::row_"), ')') : std::nullopt;
  const auto row = rowText ? decimalInteger(*rowText) : std::nullopt;
  if (subForm && fieldName && row && *row >= 1) {
    if (const auto field = form_.getField(*subForm)) {
      if (const auto* rows = field->typeCast<SubFormField>()) {
        const auto& entries = rows->getEntries();
        // The row is at least 1 here, so the cast cannot wrap and row - 1 is a valid index: with
        // two entries, row 2 takes entries[1], and row 3 falls through to the main-form path.
        if (static_cast<std::uint64_t>(*row) <= entries.size()) {
          return FieldAccessPath::subFormField(*subForm, entries[static_cast<std::size_t>(*row - 1)].entryId, *fieldName);
        }
      }
    }
  }
  return FieldAccessPath::field(key);
}

}  // namespace omcore
