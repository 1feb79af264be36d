#pragma once

// The program-wide hint switch. Hints start off; the "Hints" check boxes of
// the windows turn them on and off for the whole program.

namespace app {

// Installs the filter that keeps tooltips away while hints are off.
void InstallHintFilter();
void SetHintsEnabled(bool enabled);
bool HintsEnabled();

}  // namespace app
