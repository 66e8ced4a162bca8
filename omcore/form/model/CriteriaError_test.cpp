#include "omcore/form/model/CriteriaError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omcore/platform/Error.h"

namespace omcore {
namespace {

TEST(CriteriaFailureLogText, WithoutValuesOnlyTheCaseAndThePositionAreWritten) {
  struct Case {
    std::string name;
    Error error;
    bool withValues;
    std::string text;
  };
  // The messages quote the criteria text, and with it the record values written in it.
  const CriteriaError parse{CriteriaError::Kind::unexpectedCharacter, 6, "\"-\" in 12 == -5551234"};
  const CriteriaError render{CriteriaError::Kind::invalidDate, -1, "5551234 does not read as dd.MM.yyyy"};
  const std::vector<Case> cases{
      {"a parse error", parse, false, "CriteriaError.unexpectedCharacter at 6"},
      {"a parse error with values", parse, true, "CriteriaError.unexpectedCharacter at 6: \"-\" in 12 == -5551234"},
      {"a render error", render, false, "CriteriaError.invalidDate"},
      {"a render error with values", render, true, "CriteriaError.invalidDate: 5551234 does not read as dd.MM.yyyy"},
      {"no message", CriteriaError{CriteriaError::Kind::tooComplex, 0, ""}, false, "CriteriaError.tooComplex at 0"},
      // A reader installed by someone else may throw anything: only its type is named.
      {"another error", UsageError{"5551234"}, false, "omcore::UsageError"},
      {"another error with values", UsageError{"5551234"}, true, "5551234"},
  };
  for (const Case& c : cases) {
    const std::string text = criteriaFailureLogText(c.error, c.withValues);
    EXPECT_EQ(text, c.text) << c.name;
    if (!c.withValues) {
      EXPECT_EQ(text.find("5551234"), std::string::npos) << c.name;
    }
  }
}

}  // namespace
}  // namespace omcore
