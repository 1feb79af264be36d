#pragma once

#include <string>
#include <string_view>

namespace brevix {

// Processes one document; the outcome is the run state's LastError. `doc` is
// a document file name (file mode: the result goes to the file `dest_name`)
// or, when it holds "<HTML", the document itself, which the result replaces
// (buffer mode). `log_name` names the document in error-log entries. On a
// failure `doc` stays as it was.
void CompressDocument(std::string& doc, std::string_view log_name, std::string_view dest_name);

}  // namespace brevix
