#pragma once

namespace app {

// Tells the dialog runner how to make each of the program's modal windows,
// by the names the main window asks for.
void RegisterProgramDialogs();

}  // namespace app
