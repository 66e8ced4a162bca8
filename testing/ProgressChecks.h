#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace omcore::testing {

/// An upload's reported progress: at least one report, each in (0, 1], never falling, the last 1.
inline void expectRisingProgressToOne(const std::vector<float>& fractions) {
  if (fractions.empty()) {
    ADD_FAILURE() << "no progress was reported";
    return;
  }
  EXPECT_FLOAT_EQ(fractions.back(), 1.0f);
  for (std::size_t i = 0; i < fractions.size(); ++i) {
    EXPECT_GT(fractions[i], 0.0f) << "report " << i;
    EXPECT_LE(fractions[i], 1.0f) << "report " << i;
    if (i > 0) {
      EXPECT_GE(fractions[i], fractions[i - 1]) << "report " << i;
    }
  }
}

}  // namespace omcore::testing
