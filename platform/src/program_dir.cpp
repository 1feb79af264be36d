/*
 * Returns the program's directory with a trailing slash: from an environment variable if it is
 * non-empty, else from the /proc/self/exe link, else "./".
 */
#include "platform/program_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace platform {

std::string ProgramDirectory() {
  const char* env = std::getenv("WEBBREVIX_PROGRAM_DIR");
  if (env != nullptr && *env != '\0') {
    std::string dir = env;
    if (dir.back() != '/') dir += '/';
    return dir;
  }
  std::string exe(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
  if (n <= 0 || static_cast<size_t>(n) >= exe.size()) return "./";
  exe.resize(static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/') + 1);
}

}  // namespace platform
