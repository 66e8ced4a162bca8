#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/TaggedUnion.h"

namespace omcore {

/// The follow-up tasks a custom action (and a blueprint transition) answers with, for the host to
/// carry out in order.
struct OMCORE_API CustomActionResponse {
  struct OMCORE_API Keys {
    static constexpr std::string_view tasks = "tasks";
    static constexpr std::string_view task = "task";
    static constexpr std::string_view parameters = "parameters";
  };
  struct OMCORE_API JsonKeys {
    static constexpr std::string_view success_message = "success_message";
    static constexpr std::string_view message = "message";
    static constexpr std::string_view open_url = "open_url";
    static constexpr std::string_view window_type = "window_type";
    static constexpr std::string_view iframename = "iframe_name";
    static constexpr std::string_view url = "url";
    static constexpr std::string_view info = "info";
    static constexpr std::string_view info_values = "info_values";
    static constexpr std::string_view header_message = "header_message";
  };

  struct OMCORE_API Task {
    struct OMCORE_API TaskType : TaggedUnion<TaskType> {
      enum class Case { openUrl, success_message, info };
      struct OpenUrlCase {
        std::string url;
        /// The server's window text as sent; the host interprets it.
        std::string windowType;
        std::optional<std::string> iframeName;
        std::optional<std::string> parameter;
        friend bool operator==(const OpenUrlCase&, const OpenUrlCase&) = default;
      };
      struct SuccessMessageCase {
        std::string message;
        friend bool operator==(const SuccessMessageCase&, const SuccessMessageCase&) = default;
      };
      struct InfoCase {
        std::vector<std::string> info_values;
        std::string header_message;
        friend bool operator==(const InfoCase&, const InfoCase&) = default;
      };

      std::variant<OpenUrlCase, SuccessMessageCase, InfoCase> value;

      static TaskType openUrl(std::string url, std::string windowType, std::optional<std::string> iframeName,
                              std::optional<std::string> parameter);
      static TaskType success_message(std::string message);
      static TaskType info(std::vector<std::string> info_values, std::string header_message);

      friend bool operator==(const TaskType&, const TaskType&) = default;
    };

    TaskType type;

    friend bool operator==(const Task&, const Task&) = default;
  };

  CustomActionResponse() = default;
  explicit CustomActionResponse(std::vector<Task> tasks);

  /// Reads the tasks of a decoded reply. Never throws: "tasks" that is missing, no list of objects
  /// or empty gives no tasks; a task object whose "task" is missing, no text or none of
  /// "open_url", "success_message" and "info" (compared exactly) empties the whole list, also of
  /// the tasks read before it. Inside a known task a missing or mistyped key reads as the empty
  /// text, as absent ("iframe_name", "parameters") or as an empty list ("info_values" that is not
  /// a list of texts throughout).
  static CustomActionResponse fromJSON(const JSON& jsonDict);

  std::vector<Task> tasks;

  friend bool operator==(const CustomActionResponse&, const CustomActionResponse&) = default;
};

}  // namespace omcore
