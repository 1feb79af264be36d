#pragma once

#include <QString>

namespace app {

// One running program per program folder: an exclusive lock on a file in
// that folder, held until the process ends (a crash releases it too).
// Programs started from here do not inherit it.
class SingleInstance {
 public:
  SingleInstance() = default;
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  enum class Result { kAcquired, kHeldElsewhere, kUnavailable };
  // kUnavailable (the lock file cannot be opened) lets the program run as
  // the only instance, as it cannot tell otherwise.
  Result Acquire(const QString& folder);

  static QString LockFileName();

 private:
  int fd_ = -1;
};

}  // namespace app
