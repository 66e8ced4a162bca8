#pragma once

#include <algorithm>
#include <vector>

namespace omcore::detail {

/// Whether two lists hold the same elements as multisets: false when the counts differ, otherwise
/// both are sorted (stable, by the elements' `<`) and compared element by element with `==`.
template <class T>
bool equalContents(const std::vector<T>& list, const std::vector<T>& to) {
  if (list.size() != to.size()) return false;
  auto left = list;
  auto right = to;
  std::stable_sort(left.begin(), left.end());
  std::stable_sort(right.begin(), right.end());
  return left == right;
}

}  // namespace omcore::detail
