#pragma once

// Checks of a workflow change set shared by the tests of those that hand one over.

#include <gtest/gtest.h>

#include "omcore/rules/WorkFlowChangeSet.h"

namespace omcore::testing {

/// The change set records no task: every list and map is empty (its form is the caller's to check).
inline void expectNoTasks(const WorkFlowChangeSet& changeSet) {
  EXPECT_TRUE(changeSet.fieldAccessPathArray.empty());
  EXPECT_TRUE(changeSet.taskType.empty());
  EXPECT_TRUE(changeSet.formChangeSet.empty());
  EXPECT_TRUE(changeSet.tasksPriority().empty());
  EXPECT_TRUE(changeSet.taskIdentifiers().empty());
  EXPECT_TRUE(changeSet.ruleTasks().empty());
  EXPECT_TRUE(changeSet.setValueTaskStrings().empty());
}

}  // namespace omcore::testing
