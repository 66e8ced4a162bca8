// The form command's --submit: the opened (and entered) form sent through the form façade in the
// mode it was opened in, and the server's answer printed.

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <regex>
#include <string>

#include "examples/omcore-demo/DemoCommands.h"
#include "examples/omcore-demo/DemoSession.h"
#include "omcore/facade/OMFormAPIService.h"
#include "omcore/platform/TaggedUnion.h"

namespace omcore::demo {

namespace {

JSON submitTasks(const std::vector<OpenUrlTask>& tasks) {
  JSON list = JSON::array();
  for (const OpenUrlTask& task : tasks) {
    list.push_back(JSON{{"url", task.originalString()}, {"window", std::string(caseName(task.windowType().kind()))}});
  }
  return list;
}

/// Whether the library's answer to an update of several records says that the platform saved some
/// of them and not all: it reduces the platform's answers per record to one refusal whose message,
/// the library's own wording, counts them ("Out of the 3 records, 2 records have been successfully
/// updated."); none saved is another message.
bool savedInPart(const std::string& message) {
  static const std::regex counted("Out of the ([0-9]+) records, ([0-9]+) records? ha(s|ve) been successfully updated\\.");
  std::smatch match;
  if (!std::regex_match(message, match, counted)) return false;
  try {
    const unsigned long all = std::stoul(match[1].str());
    const unsigned long saved = std::stoul(match[2].str());
    return saved > 0 && saved < all;
  } catch (const std::exception&) {
    return false;  // counts beyond any number of records
  }
}

}  // namespace

int runFormSubmit(const DemoSession& session, const DemoOptions& options, const Form& form, DemoOutput& output,
                  const std::optional<LookUpAPIConfiguration>& lookup) {
  std::string how;
  auto answered = session.await<SubmitResponse>([&](ResultCompletion<SubmitResponse> done) {
    if (lookup) {
      how = "adding a record from the lookup " + formFilePathText(lookup->fieldAccessPath) + " of " +
            lookup->formInfo.linkName();
      OMFormAPIService::submit(*lookup, form, std::move(done));
    } else if (!options.bulkEditRecordIDs.empty()) {
      how = "updating records of " + *options.formReport;
      OMFormAPIService::updateRecords(options.bulkEditRecordIDs, *options.formReport, form, std::move(done));
    } else if (options.recordFile) {
      how = "updating record " + options.recordFile->string() + " of " + *options.formReport;
      OMFormAPIService::updateRecord(options.recordFile->string(), *options.formReport, form, std::move(done));
    } else if (options.formReport) {
      how = "adding a record from " + *options.formReport;
      OMFormAPIService::submit(*options.formReport, form, std::move(done));
    } else {
      how = "adding a record";
      OMFormAPIService::submit(form, std::move(done));
    }
  });
  output.heading("Submitting " + form.linkName() + ": " + how);
  if (const auto& error = answered.error()) return output.error("form --submit", *error);
  return printSubmitResponse(answered.value(), "form --submit", output, !options.bulkEditRecordIDs.empty());
}

int printSubmitResponse(const SubmitResponse& response, const std::string& step, DemoOutput& output,
                        bool severalRecords) {
  if (const SuccessResponse* saved = response.successResponse()) {
    output.line("Saved: " + saved->successMessage.value_or("(no message)"));
    if (saved->recordId) output.line("  record " + *saved->recordId);
    if (saved->lookUpChoiceValue) {
      output.line("  the lookup's new option " + saved->lookUpChoiceValue->key + ": " + saved->lookUpChoiceValue->value);
    }
    if (saved->paymentURL) output.line("  payment " + *saved->paymentURL);
    const JSON tasks = submitTasks(saved->openURLTasks);
    for (const JSON& task : tasks) output.line("  open " + task.dump());
    JSON result{{"saved", true}, {"message", saved->successMessage ? JSON(*saved->successMessage) : JSON()},
                {"recordId", saved->recordId ? JSON(*saved->recordId) : JSON()}, {"openURL", tasks}};
    if (saved->lookUpChoiceValue) {
      result["lookUpChoiceValue"] = JSON{{"key", saved->lookUpChoiceValue->key}, {"value", saved->lookUpChoiceValue->value}};
    }
    if (saved->paymentURL) result["paymentURL"] = *saved->paymentURL;
    output.value(result);
    return exitSuccess;
  }
  const FailureResponse& refused = *response.failureResponse();
  const std::string message = refused.message().value_or("(no message)");
  if (severalRecords && refused.fieldErrors().empty() && savedInPart(message)) {
    return output.fail(exitPartlyDone, step + ": the platform saved some of the records, not all: " + message);
  }
  JSON errors = JSON::array();
  for (const FieldError& error : refused.fieldErrors()) {
    errors.push_back(JSON{{"path", formFilePathText(error.fieldAccessPath)}, {"message", error.errorMessage}});
  }
  // A refusal is a failure: on the error stream, its field errors and tasks with it.
  return output.refused(step + ": the platform refused it: " + message, errors, submitTasks(refused.openURLTasks()));
}

}  // namespace omcore::demo
