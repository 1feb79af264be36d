#pragma once

// What every window of the program does alike.

class QWidget;

namespace app {

// Windows are drawn in bold unless the user turned bold fonts off or the
// display runs large fonts, where bold text no longer fits the layouts.
void ApplyBoldRule(QWidget* window);

// The hourglass while work runs; restored when the guard ends, on every path.
class BusyCursor {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace app
