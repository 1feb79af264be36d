#pragma once

// The program-wide hint switch. Hints start off; the "Hints" check boxes of
// the windows turn them on and off for the whole program.

namespace app {

// Installs the filter that keeps tooltips away while hints are off and, while
// a window holds an active balloon hint, shows them as balloons; never while
// a mouse button is held. A hint comes up 100 ms after the pointer rests.
void InstallHintFilter();
void SetHintsEnabled(bool enabled);
bool HintsEnabled();

}  // namespace app
