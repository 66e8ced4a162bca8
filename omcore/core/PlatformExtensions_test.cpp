#include "omcore/core/PlatformExtensions.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"

namespace omcore {
namespace {

TEST(PlatformExtensions, ToJsonDictAnswersObjectsOnly) {
  EXPECT_EQ(toJsonDict(dataFromString("{}")), JSON::object());
  EXPECT_EQ(toJsonDict(dataFromString(R"({"code": 3000, "list": [1]})"))["code"], 3000);
  for (const char* bytes : {"[1,2]", "5", "\"text\"", "null", "", "{", "not json", "{\"a\":1}{}"}) {
    SCOPED_TRACE(bytes);
    try {
      (void)toJsonDict(dataFromString(bytes));
      ADD_FAILURE() << "accepted";
    } catch (ResponseError e) {
      EXPECT_EQ(e, ResponseError::invalidJSON);
    }
  }
}

TEST(PlatformExtensions, OfflineNotificationNames) {
  // The "ended" member is posted under the name "...Submitted".
  EXPECT_EQ(NotificationNames::offlineEntriesEnded, "OfflineEntriesSubmitted");
  EXPECT_EQ(NotificationNames::offlineEntriesSubmitting, "OfflineEntriesSubmitting");
  EXPECT_EQ(NotificationNames::offlineEntriesChanged, "OfflineEntriesChanged");
  EXPECT_EQ(NotificationNames::offlineEntriesSubmissionFailed, "OfflineEntriesSubmissionFailed");
  EXPECT_EQ(NotificationNames::offlineEntriesAdded, "OfflineEntriesAdded");
  EXPECT_EQ(NotificationNames::offlineEntriesDeleted, "OfflineEntriesDeleted");
}

TEST(PlatformExtensions, IsNotEmpty) {
  EXPECT_FALSE(isNotEmpty(Data{}));
  EXPECT_TRUE(isNotEmpty(Data{0}));
  EXPECT_FALSE(isNotEmpty(std::map<std::string, int>{}));
  EXPECT_TRUE(isNotEmpty(std::map<std::string, int>{{"a", 1}}));
}

}  // namespace
}  // namespace omcore
