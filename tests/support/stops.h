// Catching the stop that a piece of the program ends with, for tests.
#ifndef QUELMARK_TESTS_SUPPORT_STOPS_H_
#define QUELMARK_TESTS_SUPPORT_STOPS_H_

#include <gtest/gtest.h>

#include <utility>

#include "platform/stop.h"

namespace quelmark::testing {

// The stop that `action` ends with; a test failure if it returns.
template <typename Action>
Stop stopOf(Action&& action) {
  try {
    std::forward<Action>(action)();
  } catch (const Stop& stop) {
    return stop;
  }
  ADD_FAILURE() << "no stop";
  return Stop{};
}

}  // namespace quelmark::testing

#endif  // QUELMARK_TESTS_SUPPORT_STOPS_H_
