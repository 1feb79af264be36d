#pragma once

// Measures a pass, or one step of one, on the text it rewrites while the
// statistics are on: notes the text's length as it starts and records what
// it saved in its savings category as it ends, whichever way it returns.

#include <cstdint>
#include <string>

#include "run_state.h"
#include "statistics.h"

namespace brevix {

class PassSaving {
 public:
  // An inactive one does nothing: for a step whose saving the pass that
  // calls it records.
  PassSaving(const std::string& text, int category, bool active = true)
      : text_(text), category_(category), active_(active) {
    RunState& run = Run();
    if (active_ && run.statistics_on) run.pass_len_before = static_cast<int32_t>(text.size());
  }
  ~PassSaving() {
    const RunState& run = Run();
    if (active_ && run.statistics_on) RecordSaving(text_, category_, run.pass_len_before);
  }
  PassSaving(const PassSaving&) = delete;
  PassSaving& operator=(const PassSaving&) = delete;

 private:
  const std::string& text_;
  int category_;
  bool active_;
};

}  // namespace brevix
