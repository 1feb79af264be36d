#include "shared/paths.h"

#include <cstdlib>

#include "shared/strings.h"

namespace wb {

namespace {
int32_t Length(std::string_view s) {
  return static_cast<int32_t>(s.size());
}
}  // namespace

std::string CopyLeft(std::string_view s, int32_t n) {
  return CopyMid(s, 1, n);
}

std::string CopyMid(std::string_view s, int32_t start, int32_t n) {
  if (start < 1) start = 1;
  if (n <= 0 || start > Length(s)) return {};
  const size_t from = static_cast<size_t>(start) - 1;
  return std::string(s.substr(from, static_cast<size_t>(n)));
}

int32_t MaxOf(int32_t a, int32_t b) {
  return a > b ? a : b;
}

std::string GetTempDir() {
  const char* env = std::getenv("TMPDIR");
  std::string dir = env != nullptr && *env != '\0' ? env : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

bool ShortenPath(std::string& path, int32_t max_len) {
  const int32_t len = Length(path);
  if (max_len >= len) return true;
  if (max_len < 4) return false;

  // Room for "..." has to come out of the path too.
  const int32_t excess = len - max_len + 3;
  const int32_t first = CharPos(path, '/', 1);
  const int32_t last = CharPosRev(path, '/', 0);

  if (first == last) {
    path = CopyLeft(path, max_len - 3) + "...";
  } else if (last - first > excess) {
    // The folders just before the file name give way; start and name stay.
    path = CopyLeft(path, last - excess - 1) + "..." + CopyMid(path, last, len);
  } else {
    // Too little between the first and last "/": keep the first part and
    // as much of the name as fits, which need not hit max_len exactly.
    const int32_t mid = MaxOf(max_len - first - 6, 2);
    path = CopyLeft(path, first) + "..." + CopyMid(path, last, mid) + "...";
  }
  return Length(path) == max_len;
}

}  // namespace wb
