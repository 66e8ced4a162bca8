#include "omcore/app/internal/AppReply.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace omcore::detail {
namespace {

TEST(AppReply, TheSuccessCodeIsTheNumber3000) {
  for (const char* reply : {R"({"code":3000})", R"({"code":3000.0})"}) {
    EXPECT_TRUE(hasSuccessCode(JSONDictionary(JSON::parse(reply)))) << reply;
  }
  for (const char* reply : {R"({"code":"3000"})", R"({"code":3000.5})", R"({"code":3001})", R"({"code":true})", R"({})",
                            R"({"code":null})"}) {
    EXPECT_FALSE(hasSuccessCode(JSONDictionary(JSON::parse(reply)))) << reply;
  }
  // A reply that is not an object has no reader, so it can never pass for a success.
  EXPECT_FALSE(JSONDictionary::ifObject(JSON::parse(R"([3000])")));
}

}  // namespace
}  // namespace omcore::detail
