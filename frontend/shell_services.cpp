// Placeholder until the shell services land.
#include "shell_services.h"

namespace app {
QString ReadRegDefault(const QString&, const QString&) { return {}; }
}  // namespace app
