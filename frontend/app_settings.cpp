/*
 * Holds the front end's program-wide settings as globals and fills them from the settings file
 * when the program starts. The ini helpers read and write single keys of that file through the
 * platform profile functions, converting values with the same 8-bit encoding used for file names.
 * They find the file through AppSettings.IniPath, which LoadSettings sets before it reads
 * anything, so it has to run before any other ini call. LoadSettings rebuilds a missing settings
 * file, reads each option with its default, and clears any remembered file or folder that no
 * longer exists.
 */
#include "app_settings.h"

#include <QFile>

#include "brevix.h"
#include "file_names.h"
#include "messages.h"
#include "platform/profile.h"
#include "platform/program_dir.h"
#include "services.h"
#include "shell_services.h"

namespace app {

AppSettingsRecord AppSettings;
QString CurrentFile;
QString OutputDir;
QStringList RecentFiles;
bool UsedOnce = false;

const char* const HintsCheckBoxHint =
    "This checkbox enables or disables hinting for any given WebBrevix dialog. The default is "
    "\"hints off\" because hinting is highly inconvenient once you understand the use of the "
    "controls.";

QByteArray NativePath(const QString& path) {
  return EncodeFileName(path);
}

QString FromNativePath(const std::string& path) {
  return DecodeFileName(QByteArray::fromStdString(path));
}

// Returns every global to its starting state, matching the defaults the declarations above give.
void ResetAppSettings() {
  AppSettings = AppSettingsRecord();
  CurrentFile.clear();
  OutputDir.clear();
  RecentFiles.clear();
  UsedOnce = false;
}

namespace ini {

namespace {
// The path is looked up again on every call, so changing IniPath moves all later reads and writes
// to the new file.
std::string IniFile() { return NativePath(AppSettings.IniPath).toStdString(); }
// Settings values are 8-bit text like the file names they often hold.
QString FromIni(const std::string& value) { return FromNativePath(value); }
std::string ToIni(const QString& value) { return NativePath(value).toStdString(); }
}  // namespace

QString ReadString(const char* section, const char* key, const QString& def) {
  std::optional<std::string> value = platform::ReadProfileValue(IniFile(), section, key);
  return value ? FromIni(*value) : def;
}

int32_t ReadInt(const char* section, const char* key, int32_t def) {
  return platform::GetProfileInt(IniFile(), section, key, def);
}

// Only the exact value 1 counts as true here, so a stored 2 reads as false, while ReadAboveZero
// would read it as true.
bool ReadEqualsOne(const char* section, const char* key, int32_t def) {
  return ReadInt(section, key, def) == 1;
}

bool ReadAboveZero(const char* section, const char* key, int32_t def) {
  return ReadInt(section, key, def) > 0;
}

bool WriteString(const char* section, const char* key, const QString& value) {
  return platform::WriteProfileString(IniFile(), section, key, ToIni(value));
}

bool WriteBool(const char* section, const char* key, bool value) {
  // Booleans are stored as "1" and "0", which both ReadEqualsOne and ReadAboveZero read back
  // correctly.
  return platform::WriteProfileString(IniFile(), section, key, value ? "1" : "0");
}

bool WriteInt(const char* section, const char* key, int32_t value) {
  return platform::WriteProfileString(IniFile(), section, key, std::to_string(value));
}

bool DeleteKey(const char* section, const char* key) {
  return platform::DeleteProfileKey(IniFile(), section, key);
}

bool EraseSection(const char* section) {
  return platform::DeleteProfileSection(IniFile(), section);
}

}  // namespace ini

namespace {

constexpr const char* kGeneral = "General Options";
constexpr const char* kBackup = "Backup Options";
constexpr const char* kReport = "Report Options";

bool IsFile(const QString& path) {
  return NameIsFile(path);
}

// The settings file cannot be created: jobs will refuse to start (the job
// checks look for it), so say why now, where the user can still act on it.
void ReportUnwritableSettings(const QString& ini_path) {
  // The message gives a folder occupying the name as the reason when one exists, and otherwise
  // points to the program folder's permissions.
  const QString reason = NameIsDir(ini_path)
                             ? QStringLiteral("A folder of that name is in its place.")
                             : QStringLiteral("The program folder must be writable.");
  Services().messages->Show(nullptr, QStringLiteral("Settings file not created"),
                            QStringLiteral("WebBrevix could not create its settings file:\n%1\n\n"
                                           "%2 Jobs cannot start until the settings file exists.")
                                .arg(ini_path, reason),
                            BoxIcon::kError, BoxButtons::kOk);
}

}  // namespace

bool LoadSettings() {
  // The file names are appended directly, so the program directory string has to end with a
  // separator.
  const QString dir = FromNativePath(platform::ProgramDirectory());
  AppSettings.IniPath = dir + QStringLiteral("WebBrevix.ini");
  AppSettings.OptionSource = AppSettings.IniPath;
  AppSettings.HelpPath = dir + QStringLiteral("WebBrevix.hlp");

  // A folder of that name is no settings file: rebuilding it fails and says so.
  if (!NameIsFile(AppSettings.IniPath)) {
    // Success here means both that the template writer returned nonzero and that a regular file
    // now stands at the path.
    const bool written =
        WriteSwitchTemplate(NativePath(AppSettings.OptionSource).constData(), 2) != 0;
    if (written && NameIsFile(AppSettings.IniPath))
      ShowInformation(QString(), 24);
    else
      ReportUnwritableSettings(AppSettings.IniPath);
  }

  UsedOnce = ini::ReadEqualsOne(kGeneral, "UsedOnce", 0);
  AppSettings.CloseOnEscape = ini::ReadEqualsOne(kGeneral, "CloseOnEscape", 0);
  AppSettings.ExpertMode = ini::ReadEqualsOne(kGeneral, "ExpertMode", 0);
  AppSettings.BoldFonts = ini::ReadEqualsOne(kGeneral, "BoldFonts", 1);
  AppSettings.DefaultBrowser = ini::ReadString(kGeneral, "DefaultBrowser");

  // A remembered file or folder that has since vanished is cleared rather than offered again.
  CurrentFile = ini::ReadString(kGeneral, "LastCompressedFile");
  if (!IsFile(CurrentFile)) CurrentFile.clear();
  OutputDir = ini::ReadString(kGeneral, "OutputDirectory");
  if (!NameIsDir(OutputDir)) OutputDir.clear();

  AppSettings.ShowPreviewDlg = ini::ReadAboveZero(kGeneral, "ShowPreviewDlg", 1);
  AppSettings.UseExternalEditor = ini::ReadAboveZero(kGeneral, "UseExternalEditor", 1);
  AppSettings.ExternalEditor.clear();
  if (AppSettings.UseExternalEditor) {
    AppSettings.ExternalEditor = ini::ReadString(kGeneral, "ExternalEditor");
    // When the configured editor is missing, the shell's default command for text files is used
    // instead.
    if (!IsFile(AppSettings.ExternalEditor)) {
      QString command = ReadRegDefault(QStringLiteral("HKEY_CLASSES_ROOT"),
                                       QStringLiteral("txtfile\\shell\\open\\command"));
      const qsizetype percent = command.indexOf(QLatin1Char('%'));
      // Cutting at the first "%" removes the argument placeholder, so "editor.exe %1" becomes
      // "editor.exe " with its trailing blank kept.
      if (percent >= 0) command.truncate(percent);
      AppSettings.ExternalEditor = command;
    }
  }

  AppSettings.CreateBackup = ini::ReadEqualsOne(kBackup, "CreateBackup", 1);
  AppSettings.CompressSource = ini::ReadEqualsOne(kBackup, "CompressSource", 1);
  AppSettings.OverwritePrompt = ini::ReadEqualsOne(kBackup, "OverwritePrompt", 1);

  AppSettings.BrowseReportPrompt = ini::ReadAboveZero(kReport, "BrowseReportPrompt", 1);
  // The stored key records detailed statistics, so its value is inverted: a missing key (default
  // 0) makes the report brief.
  AppSettings.BriefReport = !ini::ReadAboveZero(kReport, "WriteDetailedStats", 0);
  AppSettings.OutputReport = ini::ReadAboveZero(kReport, "OutputReport", 1);
  AppSettings.StatisticsByFile = ini::ReadAboveZero(kReport, "StatisticsByFile", 1);
  AppSettings.AppendReports = ini::ReadAboveZero(kReport, "AppendReports", 0);

  // This key lives in a section of its own, separate from the three named constants above.
  AppSettings.RecycleFiles = ini::ReadEqualsOne("Settings", "RecycleFiles", 1);
  // The result is always true; a settings file that could not be written is reported to the user
  // rather than returned.
  return true;
}

}  // namespace app
