#pragma once

// The engine's plain-text files (error log, report and its temporary
// files): 8-bit lines ending in CR LF, written with unbuffered POSIX calls so
// every failure is seen where it happens.

#include <string>
#include <string_view>

namespace brevix {

class TextFile {
 public:
  enum class Mode { kCreate, kAppend };

  TextFile() = default;
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // kCreate replaces any file of that name. kAppend continues an existing
  // file at its end, creating it when missing; when the last 128 bytes hold
  // an end-of-file mark (character 26) the file is cut at the first one, as
  // editors of the time hid everything after it.
  bool Open(const std::string& path, Mode mode);
  // Whether Open created the file (kAppend on a missing file, or kCreate).
  bool created() const { return created_; }

  // Writes the text and a CR LF. Once a write fails, all later ones fail.
  bool WriteLine(std::string_view line);
  bool Write(std::string_view bytes);
  // Closes the file; false when any write or the close failed.
  bool Close();
  bool ok() const { return ok_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
  bool created_ = false;
};

}  // namespace brevix
