/*
 * Gives the engine its single shared RunState and a hook into the host's message pump.
 */
#include "run_state.h"

#include "platform/host.h"

namespace brevix {

RunState& Run() {
  // Built on the first call; every later call returns this same object.
  static RunState state;
  return state;
}

void YieldToHost() { platform::PumpMessages(); }

}  // namespace brevix
