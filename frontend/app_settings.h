#pragma once

// The program's one settings record, the globals that travel with it, and
// the settings file they are loaded from ("WebBrevix.ini" in the program
// folder). The record is this run's working copy: dialogs that change an
// option write the file themselves at once.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace app {

struct AppSettingsRecord {
  QString IniPath;       // program folder + "WebBrevix.ini"
  QString OptionSource;  // the option source handed to the engine: IniPath
  QString HelpPath;      // where the help file would be
  bool AnalyzeOnly = false;
  bool IsFilesList = false;
  bool CompressSource = false;
  bool CreateBackup = false;
  bool OverwritePrompt = false;
  bool UseExternalEditor = false;
  bool StatisticsByFile = false;
  bool OutputReport = false;
  bool BrowseReportPrompt = false;
  bool BriefReport = false;
  bool AppendReports = false;
  bool RecycleFiles = false;
  bool CloseOnEscape = false;
  bool ShowPreviewDlg = false;
  QString ExternalEditor;
  bool ExpertMode = false;
  bool BoldFonts = false;
  QString DefaultBrowser;
};

extern AppSettingsRecord AppSettings;
// The document or files list queued for processing; empty when there is none.
extern QString CurrentFile;
// Receives compressed documents when they are not compressed in place.
extern QString OutputDir;
// The nine most recent current files, newest first; "+" marks an empty slot.
extern QStringList RecentFiles;
extern bool UsedOnce;

// What the current-file edit shows when there is no current file. It is
// never a file name.
inline constexpr const char* kNoCurrentFile = "(none selected)";

extern const char* const HintsCheckBoxHint;

// Clears the record and the globals, as at program start.
void ResetAppSettings();

// Fills AppSettings and the globals from the settings file, creating the
// file with the engine's safe preset when it is missing. Always true.
bool LoadSettings();

// The settings file, section by section. Every call reads or rewrites the
// file at AppSettings.IniPath afresh.
namespace ini {
QString ReadString(const char* section, const char* key, const QString& def = QString());
int32_t ReadInt(const char* section, const char* key, int32_t def);
// Rules of the key table: "equal to 1" and "greater than 0".
bool ReadEqualsOne(const char* section, const char* key, int32_t def);
bool ReadAboveZero(const char* section, const char* key, int32_t def);
bool WriteString(const char* section, const char* key, const QString& value);
bool WriteBool(const char* section, const char* key, bool value);
bool WriteInt(const char* section, const char* key, int32_t value);
bool DeleteKey(const char* section, const char* key);
bool EraseSection(const char* section);
}  // namespace ini

// Paths as the engine and the file system take them (8-bit names); bytes
// that are no UTF-8 survive the round trip (see file_names.h).
QByteArray NativePath(const QString& path);
QString FromNativePath(const std::string& path);

}  // namespace app
