/*
 * Keeps the table of engine result codes with their two message lines and appends entries to a
 * text log in the program's folder. LogError looks the code up through ErrorTextOf, opens the log
 * for appending through TextFile, writes a heading only when that open created the file, then the
 * shortened document name and both message lines. A code without an entry still gets an entry,
 * with two empty message lines.
 */
#include "error_log.h"

#include "platform/program_dir.h"
#include "text_file.h"

namespace brevix {

namespace {

// Joined straight onto ProgramDirectory(), with no separator added between them.
constexpr char kLogFileName[] = "~errors.tmp";
// Names of up to 60 characters are logged whole; only longer ones are cut down.
constexpr size_t kLongName = 60;
// Caps the file-name part of a long name, and the whole name when it holds no separator.
constexpr size_t kMaxFileNamePart = 255;

// One row of the lookup table; codes are searched in order, so a repeated code would only ever
// show its first texts.
struct CodeText {
  int32_t code;
  ErrorText text;
};

// The texts are shown to users as they are, blanks included.
constexpr CodeText kCodeTexts[] = {
    {-1, {"(invalid HTML document...bad syntax or missing <HTML> tag)", ""}},
    {-2,
     {"(invalid HTML syntax...one or more tags which requires a",
      "closing tag does not have a corresponding closing tag)"}},
    {-3,
     {"(<STYLE> block processing failed...compressed style sheet",
      "could not be reinserted into document. Bad syntax likely.)"}},
    {-5,
     {"(file contains too many script blocks; only the first 255", " blocks could be processed)"}},
    {-6,
     {"(file contains too many uncompressable blocks (<PRE>,<XMP>,",
      " <LISTING>,<PLAINTEXT>). First 256 blocks were processed)"}},
    {-7,
     {"(file contains overly complex formatting; unable to ",
      " process documents containing both <XMP> and <PRE> tags)"}},
    {-8, {"(file not found...unable to process)", ""}},
    {-9, {"(write error...disk full or unable to overwrite existing", " file)"}},
    {-10,
     {"(file contains an invalid <STYLE></STYLE> tag pair...",
      " processing this document is likely to damage it)"}},
    {-11,
     {"(file formatting too complex; cannot process documents with",
      " two or more different <LISTING>/<PRE>/<XMP> tagsets)"}},
    {-12,
     {"(script block found with mismatched open/close brace pairs;",
      " unable to properly parse the script for processing)"}},
    {-13,
     {"(script compression produced corrupt output; likely",
      " due to unknown formatting in non-script doc content)"}},
    {-14,
     {"(I/O error on creation of report...report output to disk",
      " failed. Hmm...if true, how could you be reading this!?)"}},
    {-15,
     {"(I/O error on addition of report data to the current",
      " report. File may be locked or may have been erased.)"}},
    {-16,
     {"(I/O error on addition of individual file stats for this",
      " report. File may be locked or may have been erased.)"}},
    {-17,
     {"(block of HTML data >64KB in size was encountered. Document",
      " must use a <P> or <DIV> tag at least once every 64KB.)"}},
    {-18,
     {"(wordwrap value of less than 30 characters discovered; wrap",
      " has been reset either to 30 characters or default 254 chars.)"}},
    {-19,
     {"(unable to access the specified registry key; read/write of",
      " compression options to registry failed.)"}},
};

// Long paths would swamp the log, so they shrink to their file-name part.
// "/" counts as a separator beside "\" and ":" for the host's own paths.
std::string_view LoggedName(std::string_view name) {
  // A 70-character path ending in "/docs/page.html" is logged as "page.html"; a 40-character path
  // stays as it is.
  if (name.size() <= kLongName) return name;
  const size_t separator = name.find_last_of("\\:/");
  if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
  return name.substr(0, kMaxFileNamePart);
}

}  // namespace

// A linear search of the table; an unknown code, such as -4 or 0, gets two empty views.
ErrorText ErrorTextOf(int32_t code) {
  for (const CodeText& entry : kCodeTexts) {
    if (entry.code == code) return entry.text;
  }
  return {};
}

std::string ErrorLogPath() {
  return platform::ProgramDirectory() + kLogFileName;
}

void LogError(std::string_view name, int32_t code) {
  const ErrorText text = ErrorTextOf(code);
  TextFile log;
  // A log that cannot be written loses the entry: it must never stop the engine.
  if (!log.Open(ErrorLogPath(), TextFile::Mode::kAppend)) return;
  // The blank line comes before the heading too, so a new log opens with an empty line.
  log.WriteLine("");
  if (log.created()) {
    log.WriteLine("Error log:");
    log.WriteLine("==========");
  }
  log.WriteLine("Error processing " + std::string(LoggedName(name)) + ":");
  log.WriteLine(text.line1);
  log.WriteLine(text.line2);
  log.Close();
}

}  // namespace brevix
