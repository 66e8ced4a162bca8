/*
 * Reads the reply of a custom action into a list of typed tasks: opening a URL, showing a success
 * message or showing information. `fromJSON` checks the outer shape, then reads each task through
 * two lenient text helpers and wraps it with the matching `TaskType` factory. The result is all or
 * nothing at task level, while a missing detail inside a known task is tolerated.
 */
#include "omcore/report/services/CustomActionResponse.h"

#include <nlohmann/json.hpp>

namespace omcore {

// The leading `{}` initialises the aggregate's first element, so the case has to stay second in
// `TaskType`; the other factories rely on the same layout.
CustomActionResponse::Task::TaskType CustomActionResponse::Task::TaskType::openUrl(
    std::string url, std::string windowType, std::optional<std::string> iframeName,
    std::optional<std::string> parameter) {
  return TaskType{{}, OpenUrlCase{std::move(url), std::move(windowType), std::move(iframeName), std::move(parameter)}};
}
CustomActionResponse::Task::TaskType CustomActionResponse::Task::TaskType::success_message(std::string message) {
  return TaskType{{}, SuccessMessageCase{std::move(message)}};
}
CustomActionResponse::Task::TaskType CustomActionResponse::Task::TaskType::info(std::vector<std::string> info_values,
                                                                                std::string header_message) {
  return TaskType{{}, InfoCase{std::move(info_values), std::move(header_message)}};
}

CustomActionResponse::CustomActionResponse(std::vector<Task> tasks) : tasks(std::move(tasks)) {}

namespace {

// A missing key and a value of another type both give nothing, whereas an empty text is returned
// as found.
std::optional<std::string> customActionText(const JSON& object, std::string_view key) {
  auto found = object.find(std::string(key));
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

/// A list of texts throughout, or nothing: one number among texts makes no partial list.
std::optional<std::vector<std::string>> customActionTexts(const JSON& object, std::string_view key) {
  auto found = object.find(std::string(key));
  if (found == object.end() || !found->is_array()) return std::nullopt;
  std::vector<std::string> texts;
  // An empty array passes through the loop and gives an empty list, not an absent one.
  for (const auto& element : *found) {
    if (!element.is_string()) return std::nullopt;
    texts.push_back(element.get<std::string>());
  }
  return texts;
}

}  // namespace

CustomActionResponse CustomActionResponse::fromJSON(const JSON& jsonDict) {
  using TaskType = Task::TaskType;
  if (!jsonDict.is_object()) return {};
  auto list = jsonDict.find(std::string(Keys::tasks));
  if (list == jsonDict.end() || !list->is_array()) return {};
  // Checks every element before any task is built: a known task followed by the number 7 gives an
  // empty response.
  for (const auto& element : *list) {
    if (!element.is_object()) return {};
  }
  std::vector<Task> tasks;
  for (const auto& object : *list) {
    auto kind = customActionText(object, Keys::task);
    // An absent or non-text kind compares unequal to each known kind and so ends in the last
    // branch.
    if (kind == JsonKeys::open_url) {
      // URL and window type fall back to an empty text, but the frame name and the parameters stay
      // absent, so a caller can tell "not given" from "empty".
      tasks.push_back(Task{TaskType::openUrl(customActionText(object, JsonKeys::url).value_or(""),
                                             customActionText(object, JsonKeys::window_type).value_or(""),
                                             customActionText(object, JsonKeys::iframename),
                                             customActionText(object, Keys::parameters))});
    } else if (kind == JsonKeys::success_message) {
      tasks.push_back(Task{TaskType::success_message(customActionText(object, JsonKeys::message).value_or(""))});
    } else if (kind == JsonKeys::info) {
      // A mixed list such as ["a", 5] becomes an empty list here, and the task itself is kept.
      tasks.push_back(Task{TaskType::info(customActionTexts(object, JsonKeys::info_values).value_or(std::vector<std::string>{}),
                                          customActionText(object, JsonKeys::header_message).value_or(""))});
    } else {
      // One task the host would not know how to carry out voids the reply: carrying out the
      // others alone could leave the action half done in the user's eyes.
      return {};
    }
  }
  return CustomActionResponse(std::move(tasks));
}

}  // namespace omcore
