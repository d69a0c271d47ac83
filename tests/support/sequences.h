// Comparing what a stream reader gave with what was sent, for the tests and the fuzz
// targets of the readers.
#pragma once

#include <algorithm>
#include <vector>

namespace shotfeed::testing {

// Whether every item of `some` stands in `all`, in the same order (others may lie
// between): what a reader that may drop items, but never reorders or invents them, gives.
template <class T>
bool IsSubsequence(const std::vector<T>& some, const std::vector<T>& all) {
  auto from = all.begin();
  for (const T& item : some) {
    from = std::find(from, all.end(), item);
    if (from == all.end()) return false;
    ++from;
  }
  return true;
}

}  // namespace shotfeed::testing
