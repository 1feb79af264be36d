// The numbered message catalogues. Each entry is a caption and a
// text template; WB_ARG marks where the caller's argument goes. The texts are
// kept letter for letter, quirks included (the double blank in information
// 18, "If this is file is" in question 20, and the missing blanks after the
// argument in errors 25, 29 and 30).

#include "messages.h"

#include <QtGlobal>
#include <cstddef>

#include "file_names.h"
#include "services.h"

namespace app {

namespace {

// Marks the argument's place inside a text template. Adjacent literals are
// joined after escapes are read, so a following letter never extends it.
#define WB_ARG "\x01"
constexpr char kArgMark = '\x01';

struct Entry {
  int code;
  const char* caption;
  const char* text;  // literal pieces, WB_ARG where the argument goes
};

// Questions: question icon, Yes and No buttons.
const Entry kQuestions[] = {
    {19, "Previous backup detected",
     "WebBrevix has detected a backed-up document from a previous application of the "
     "compressor. If you continue, the existing backup will be overwritten by a fresh backup. "
     "If you do not have a copy of the original, uncompressed document, you will lose the only "
     "uncompressed copy of this document.\n\nContinue with the current job and overwrite "
     "existing backups if found?"},
    // Shown by the ASP assistant before it overwrites an output file.
    {20, "Overwrite warning",
     "An optimized copy of this file already exists in the " WB_ARG
     " directory. Continuing will overwrite this file. If this is file is a copy of your "
     "original document, and not the original document, then this action should be "
     "safe.\n\nOverwrite existing file?"},
    {36, "About to clear current files list",
     "Clearing the list will reset the job profile for this job to \"no files\". You may wish "
     "to back up the current profile prior to continuing.\n\nClear the list now?"},
    // Asked by the files list builder and the ZIP repacker before they let go of a list.
    {39, "Large files list",
     "Your files list holds " WB_ARG " files. Close the files list builder?"},
    {40, "About to clear archive list", "Clear the list of archives?"},
    {44, "Unfinished optimization job",
     "You have unoptimized archives on the workbench. Are you sure you want to quit?"},
    {47, "List contains missing files",
     "Your files list contains files which cannot be found on the system. Do you want to load "
     "the files list as-is?\n\nPress Yes to load the list with all filenames. Press No to "
     "automatically remove unfound files from the list."},
    {48, "Files list saved",
     "Updated files list created as " WB_ARG
     ".\nDo you want this file set as the current file for processing?"},
    {50, "Overwrite warning...existing backups detected",
     "WebBrevix has detected backed-up HTML documents from a previous application of the "
     "compressor. If you continue, all existing backups will be overwritten by fresh backups. "
     "When backups are overwritten, you could lose the only existing uncompressed copy of this "
     "document.\n\nContinue with the current job and overwrite existing backups?"},
    {51, "Confirming restoration",
     "This will restore ALL backed-up files created using the current files list. Are you sure "
     "you want to restore these files?"},
};

// Information: information icon, OK button.
const Entry kInformations[] = {
    {16, "Files list saved", "Updated files list created as " WB_ARG "."},
    {18, "Large batch detected",
     "This batch of files is fairly large and may take  some time to recompress. You can "
     "safely work in other programs (although performance may be slow) while the optimization "
     "is in progress. A message will be displayed when the job is complete."},
    {21, "Backup file restored", WB_ARG " restored to uncompressed state."},
    {23, "Default browser recorded",
     WB_ARG " recorded as the new default browser for previewing documents. Change this "
            "setting at any time using the same menu item you just selected."},
    {24, "Default WebBrevix.ini created",
     "No WebBrevix.ini file found (either first-time use or .ini file erased). WebBrevix.ini "
     "has been rebuilt using the safe compression parameter set."},
    {25, "Script block exported", "Server Side Include file saved as " WB_ARG "."},
    {26, "First-time use detected",
     "The ASP Brevix assistant simplifies the export of large ASP scripts to external HTML "
     "files which do not need to be transferred to remote PCs. It does not use the compression "
     "filters used by normal HTML documents.\n\nThis means that for complete optimization of "
     "your ASP pages, you should also run them through the HTML compressor after using the ASP "
     "Brevix optimizer.\n\nThis first-time-use message disappears after your first use of ASP "
     "Brevix. For additional help, with this utility, press F1 from the ASP Brevix dialog."},
};

// Warnings: warning icon, OK button.
const Entry kWarnings[] = {
    {13, "Backup restoration failed",
     "Unable to rename " WB_ARG ".wbbak"
     " to " WB_ARG
     ". File permissions may not permit this operation.\n\nYou will need to restore this file "
     "manually."},
    {14, "Backup restoration failed",
     "Unable to delete the compressed file " WB_ARG
     ".\n\nYou will need to restore this file manually."},
    {15, "Unable to browse file",
     "Either your last-compressed file no longer exists in the expected location or you have "
     "not compressed any files yet. Unable to browse last-compressed file."},
};

// Errors: error icon, OK button.
const Entry kErrors[] = {
    {15, "No browser found",
     "No default browser could be found on your system. You must either correct your file "
     "associations or reinstall your browser in order to correct this problem."},
    {16, "Restoration failed",
     "WebBrevix was unable to find " WB_ARG ". Restoration not possible...no backup file found."},
    {18, "Directory selection invalid",
     "The directory you specified as the target location for the compressed version of this "
     "file (" WB_ARG ") is not a valid directory. Please reselect the target directory."},
    {20, "Illegal file selection",
     "Sorry, but " WB_ARG
     " does not have a .lst extension. Only files with this extension are acceptable for use "
     "as WebBrevix files lists."},
    {21, "Illegal save operation",
     "Unable to save this list. You must specify at least one file, and you must have already "
     "specified a file name, before the list file can be saved.\n\nUse Save As... instead."},
    {22, "File not found...aborting",
     WB_ARG " could not be found. Either reselect this file or rebuild the files list prior to "
            "proceeding."},
    {23, "Files list invalid...aborting",
     "The first file in " WB_ARG
     " could not be found. The current files list is possibly invalid and should be modified "
     "or rebuilt prior to retrying compression."},
    // Callers pass the current output directory as the argument.
    {24, "Target directory invalid...aborting",
     "The specified target directory (" WB_ARG
     ") does not exist. Unable to continue compression.\n\nSpecify a valid target directory or "
     "disable compression output to the target directory prior to continuing."},
    {25, "INI file not found...aborting",
     "WebBrevix's INI file (" WB_ARG
     ")cannot be found in WebBrevix's directory. This file must be in the application's "
     "directory (not the Windows directory) to be accessed correctly.\n\nRestarting WebBrevix "
     "will initialize the INI file with factory defaults, but all other information will be "
     "lost unless you can manually restore the original INI."},
    {28, "Processing aborted",
     "WebBrevix was unable to find " WB_ARG
     ". Continuing with compression could result in damaged files and erroneous compression "
     "statistics.\n\nRebuild the files list selecting only files which currently exist on your "
     "system prior to retrying compression."},
    {29, "ASP processing aborted",
     "Unable to read " WB_ARG
     "from disk. File may be locked, in use by another application, or corrupted. Unable to "
     "compress this file at this time."},
    {30, "ASP script error...processing aborted",
     "No closing brace found for " WB_ARG
     "in at least one ASP block. Unable to compress this file."},
    {31, "Unable to save backup file",
     "Unable to rename " WB_ARG " to " WB_ARG
     ".wbbak for backup purposes. File may be locked or in use by another application. "
     "Compression will need to be executed again. Restarting Windows will usually correct this "
     "problem."},
    {32, "Invalid option combination",
     "No target directory has been specified for your compressed files. You have specified "
     "that compressed files are to be saved to a different directory, but you have not "
     "specified a directory where the files should be saved.\n\nEither use the Select Folder "
     "button to specify an output directory or specify overwriting of source documents from "
     "the user options assistant before continuing."},
};

#undef WB_ARG

// ConfirmDiscard's one dialog kind.
constexpr int kDiscardJobKind = 10;
const char kDiscardCaption[] = "Confirming exit...";
const char kDiscardText[] =
    "Cancelling out of this dialog will abort the current compression job.\n\nAre you sure "
    "this is what you want?";

// The caption of the box shown when a caller asks for a message that has no
// entry.
const char kMissingCaption[] = "WebBrevix";

template <std::size_t N>
const Entry* Find(const Entry (&entries)[N], int code) {
  for (const Entry& entry : entries)
    if (entry.code == code) return &entry;
  return nullptr;
}

const Entry* FindEntry(Catalogue catalogue, int code) {
  switch (catalogue) {
    case Catalogue::kQuestion:
      return Find(kQuestions, code);
    case Catalogue::kInformation:
      return Find(kInformations, code);
    case Catalogue::kWarning:
      return Find(kWarnings, code);
    case Catalogue::kError:
      return Find(kErrors, code);
  }
  return nullptr;
}

// Joins the literal pieces and the argument in the template's order. The
// argument is inserted as it is: nothing inside it is read as a mark. It is
// mostly a file name, shown with its bytes that are no UTF-8 as U+FFFD.
QString Fill(const char* text_template, const QString& arg) {
  QString out;
  for (const char* p = text_template; *p != '\0';) {
    if (*p == kArgMark) {
      out += DisplayFileName(arg);
      ++p;
      continue;
    }
    const char* start = p;
    while (*p != '\0' && *p != kArgMark) ++p;
    out += QLatin1String(start, p - start);
  }
  return out;
}

QString CatalogueName(Catalogue catalogue) {
  switch (catalogue) {
    case Catalogue::kQuestion:
      return QStringLiteral("question");
    case Catalogue::kInformation:
      return QStringLiteral("information message");
    case Catalogue::kWarning:
      return QStringLiteral("warning");
    case Catalogue::kError:
      return QStringLiteral("error message");
  }
  return QString();
}

BoxIcon CatalogueIcon(Catalogue catalogue) {
  switch (catalogue) {
    case Catalogue::kQuestion:
      return BoxIcon::kQuestion;
    case Catalogue::kInformation:
      return BoxIcon::kInformation;
    case Catalogue::kWarning:
      return BoxIcon::kWarning;
    case Catalogue::kError:
      return BoxIcon::kError;
  }
  return BoxIcon::kInformation;
}

// A code without an entry is a mistake in the program, not in the user's
// work: the user is still told that a message was due (with its catalogue,
// code and argument) rather than seeing nothing. A question without an entry
// cannot be answered sensibly, so it is shown as a warning with an OK button
// that says the question counts as answered No, and No is returned.
void ShowMissingEntry(Catalogue catalogue, int code, const QString& arg) {
  qWarning("WebBrevix: no entry for %s %d", qPrintable(CatalogueName(catalogue)), code);
  QString text =
      QStringLiteral("WebBrevix has no text for %1 %2.").arg(CatalogueName(catalogue)).arg(code);
  if (!arg.isEmpty()) text += QStringLiteral("\n\nDetails: ") + arg;
  BoxIcon icon = CatalogueIcon(catalogue);
  if (catalogue == Catalogue::kQuestion) {
    text += QStringLiteral("\n\nThe question is answered No.");
    icon = BoxIcon::kWarning;
  }
  Services().messages->Show(nullptr, QString::fromLatin1(kMissingCaption), text, icon,
                            BoxButtons::kOk);
}

// Shows an information, warning or error entry, or the box for a missing one.
void ShowOkEntry(Catalogue catalogue, const QString& arg, int code) {
  const std::optional<CatalogueBox> box = CatalogueEntry(catalogue, code, arg);
  if (!box) {
    ShowMissingEntry(catalogue, code, arg);
    return;
  }
  Services().messages->Show(nullptr, box->caption, box->text, CatalogueIcon(catalogue),
                            BoxButtons::kOk);
}

}  // namespace

std::optional<CatalogueBox> CatalogueEntry(Catalogue catalogue, int code, const QString& arg) {
  const Entry* entry = FindEntry(catalogue, code);
  if (entry == nullptr) return std::nullopt;
  return CatalogueBox{Fill(entry->caption, arg), Fill(entry->text, arg)};
}

int ShowQuestion(const QString& arg, int code) {
  const std::optional<CatalogueBox> box = CatalogueEntry(Catalogue::kQuestion, code, arg);
  if (!box) {
    ShowMissingEntry(Catalogue::kQuestion, code, arg);
    return kAnswerNo;
  }
  const int answer = Services().messages->Show(nullptr, box->caption, box->text, BoxIcon::kQuestion,
                                               BoxButtons::kYesNo);
  return answer == kAnswerYes ? kAnswerYes : kAnswerNo;
}

void ShowInformation(const QString& arg, int code) {
  ShowOkEntry(Catalogue::kInformation, arg, code);
}

void ShowWarning(const QString& arg, int code) {
  ShowOkEntry(Catalogue::kWarning, arg, code);
}

void ShowError(const QString& arg, int code) {
  ShowOkEntry(Catalogue::kError, arg, code);
}

void ShowInfoBox(const QString& text, const QString& caption) {
  Services().messages->Show(nullptr, caption, text, BoxIcon::kInformation, BoxButtons::kOk);
}

int ConfirmDiscard(QWidget* owner, int kind) {
  if (kind != kDiscardJobKind) {
    // Same rule as a catalogue code without an entry: tell, then answer No
    // (No keeps the dialog and its job).
    qWarning("WebBrevix: no exit confirmation for dialog kind %d", kind);
    Services().messages->Show(
        owner, QString::fromLatin1(kMissingCaption),
        QStringLiteral("WebBrevix has no exit confirmation for dialog kind %1.\n\n"
                       "The question is answered No.")
            .arg(kind),
        BoxIcon::kWarning, BoxButtons::kOk);
    return kAnswerNo;
  }
  const int answer = Services().messages->Show(owner, QString::fromLatin1(kDiscardCaption),
                                               QString::fromLatin1(kDiscardText),
                                               BoxIcon::kQuestion, BoxButtons::kYesNo);
  return answer == kAnswerYes ? kAnswerYes : kAnswerNo;
}

}  // namespace app
