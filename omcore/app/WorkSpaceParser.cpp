#include "omcore/app/WorkSpaceParser.h"

#include <nlohmann/json.hpp>

#include "omcore/app/AppListError.h"
#include "omcore/app/ReplyValues.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {

WorkSpaces WorkSpaceParser::parse() const {
  const JSON& reply = jsonDict.jsonDict();
  const JSON* list = detail::arrayMember(reply, "workspaces");
  if (!detail::hasSuccessCode(reply) || list == nullptr || !detail::isArrayOfObjects(*list)) {
    if (auto error = detail::textMember(reply, "error")) throw Error(AppListError::errorMessage(*error));
    throw Error(ParsingError::valueNotFound("workspaces"));
  }
  WorkSpaces result;
  result.workSpaces.reserve(list->size());
  for (const JSON& element : *list) {
    WorkSpace workSpace;
    auto name = detail::textMember(element, "name");
    if (!name) throw Error(ParsingError::valueNotFound("name"));
    // A text of digits is not an id here: the server sends numbers.
    auto id = detail::integerMember(element, "id");
    if (!id) throw Error(ParsingError::valueNotFound("id"));
    workSpace.name = std::move(*name);
    workSpace.id = *id;
    workSpace.isMyWorkSpace = detail::boolMember(element, "my_workspace").value_or(false);
    workSpace.isQ6WorkSpace = detail::boolMember(element, "is_q6_workspace").value_or(false);
    workSpace.isDefault = detail::boolMember(element, "isdefault").value_or(false);
    result.workSpaces.push_back(std::move(workSpace));
  }
  return result;
}

}  // namespace omcore
