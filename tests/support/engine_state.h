#pragma once

// The engine keeps its options, run state and savings process-wide; every
// test that touches them starts and ends with them fresh.

#include <gtest/gtest.h>

#include "run_state.h"
#include "statistics.h"

namespace brevix {

// Inside a fixture, gtest's own Run() would hide the engine's.
inline RunState& State() {
  return Run();
}

class EngineStateTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }

 private:
  static void Reset() {
    State() = RunState{};
    Statistics() = Savings{};
  }
};

}  // namespace brevix
