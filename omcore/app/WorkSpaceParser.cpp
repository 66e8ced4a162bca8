/*
 * Turns the workspaces reply into `WorkSpaces`, all or nothing: the code and list are checked
 * first, then the elements are read in order, and the first bad one ends the parse with an
 * exception.
 */
#include "omcore/app/WorkSpaceParser.h"

#include "omcore/app/AppListError.h"
#include "omcore/app/internal/AppReply.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {

WorkSpaces WorkSpaceParser::parse() const {
  const JSONDictionary& reply = jsonDict;
  // An element that is no object, such as 7, makes the whole list count as missing.
  const auto list = reply.array<JSONDictionary>("workspaces");
  if (!detail::hasSuccessCode(reply) || !list) {
    // Code 3000 without a list lands here too, and the "error" text still takes precedence.
    if (auto error = reply.text("error")) throw Error(AppListError::errorMessage(*error));
    throw Error(ParsingError::valueNotFound("workspaces"));
  }
  WorkSpaces result;
  result.workSpaces.reserve(list->size());
  for (const JSONDictionary& element : *list) {
    WorkSpace workSpace;
    auto name = element.text("name");
    if (!name) throw Error(ParsingError::valueNotFound("name"));
    // A text of digits is not an id here: the server sends numbers.
    auto id = element.integralNumber("id");
    if (!id) throw Error(ParsingError::valueNotFound("id"));
    workSpace.name = std::move(*name);
    workSpace.id = *id;
    workSpace.isMyWorkSpace = element.boolean("my_workspace").value_or(false);
    workSpace.isQ6WorkSpace = element.boolean("is_q6_workspace").value_or(false);
    workSpace.isDefault = element.boolean("isdefault").value_or(false);
    result.workSpaces.push_back(std::move(workSpace));
  }
  return result;
}

}  // namespace omcore
