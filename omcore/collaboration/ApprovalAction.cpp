/*
 * Turns the reply to an approval action into links to open and a message to show. The constructor
 * checks the shape of the whole reply once and stores its objects; the two read methods then scan
 * that stored list independently, so they can be called in either order and repeatedly. Each picks
 * its objects by the integer under "task" and throws when a chosen object lacks a key it needs.
 */
#include "omcore/collaboration/ApprovalAction.h"

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/page/OpenUrlParser.h"
#include "omcore/platform/Error.h"

namespace omcore {
namespace {

constexpr std::int64_t kOpenUrlTask = 280;
constexpr std::int64_t kInfoTask = 71;

// All or nothing: one element that is not an object rejects the whole list, even when the elements
// before it are usable.
std::vector<JSONDictionary> replyObjects(const JSON& reply) {
  if (!reply.is_array()) throw Error(ResponseError::invalidJSON);
  std::vector<JSONDictionary> objects;
  objects.reserve(reply.size());
  for (const auto& element : reply) {
    auto object = JSONDictionary::ifObject(element);
    if (!object) throw Error(ResponseError::invalidJSON);
    objects.push_back(std::move(*object));
  }
  return objects;
}

OpenUrlTask openUrlTaskforjsonDict(const JSONDictionary& task, const ApprovalSummary& summary) {
  auto url = task.text("urlString");
  auto window = task.text("windowType");
  if (!url || !window) throw Error(ParserGeneralError::keyNotFound());
  // Stays null when the summary has no component, and the link is then parsed without an
  // application.
  std::shared_ptr<const ApplicationProtocol> application;
  if (summary.component) application = std::make_shared<const Application>(summary.component->application());
  return OpenUrlParser(OpenUrlParser::WithWindowString{
                           .urlString = std::move(*url),
                           .windowString = std::move(*window),
                           .application = std::move(application),
                           .target = Target::Mintara,
                           .defaultWindowtype = WindowType::newWindow(),
                           .isToRetainQuery = false,
                           .environmentInfo = std::nullopt,
                       })
      .parse();
}

}  // namespace

ApprovalActionParser::ApprovalActionParser(const JSON& reply, ApprovalSummary approvalSummary)
    : approvalActionDictionaryArray(replyObjects(reply)), approvalSummary(std::move(approvalSummary)) {}

std::optional<std::vector<OpenUrlTask>> ApprovalActionParser::openUrlTasksForApprovalAction() const {
  // Each slot is overwritten as the scan goes on, so the last link of its kind wins. Links same A,
  // new B, same C give [C, B]: the same-window link comes first whatever the order in the reply.
  std::optional<OpenUrlTask> sameWindow;
  std::optional<OpenUrlTask> otherWindow;
  for (const auto& object : approvalActionDictionaryArray) {
    // An absent or non-integer "task" compares unequal to the number, so such an object is skipped
    // and not treated as an error.
    if (object.integer("task") != kOpenUrlTask) continue;
    // Parsed before it is known whether a later link replaces it, so a broken link fails the call
    // even if it would have been overwritten.
    auto task = openUrlTaskforjsonDict(object, approvalSummary);
    if (task.windowType().kind() == WindowType::Case::sameWindow) {
      sameWindow = std::move(task);
    } else {
      otherWindow = std::move(task);
    }
  }
  if (!sameWindow && !otherWindow) return std::nullopt;
  std::vector<OpenUrlTask> tasks;
  if (sameWindow) tasks.push_back(std::move(*sameWindow));
  if (otherWindow) tasks.push_back(std::move(*otherWindow));
  return tasks;
}

std::optional<ApprovalInfo> ApprovalActionParser::infoMessage() const {
  for (const auto& object : approvalActionDictionaryArray) {
    if (object.integer("task") != kInfoTask) continue;
    auto lines = object.array<std::string>("infoValue");
    auto header = object.text("headerMsg");
    if (!lines || !header) throw Error(ParserGeneralError::keyNotFound());
    ApprovalInfo info;
    for (const auto& line : *lines) {
      // The lines "a" and "b" become "a b ", with the trailing blank kept; an empty list gives an
      // empty text, which still counts as a message.
      info.infoValue += line;
      info.infoValue += ' ';
    }
    info.headerMessage = std::move(*header);
    return info;
  }
  return std::nullopt;
}

}  // namespace omcore
