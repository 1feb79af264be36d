/*
 * Turns engine result codes and job failures into error-box text and shows each box through the
 * shared message service. CompressionResultText is where a code becomes words:
 * ShowCompressionResult shows that text with the code in the caption, and ShowBackupFailure always
 * uses code 3's text plus a cause. OutputFolderHoldsDocument and ShowOutputFolderRefusal run the
 * same folder comparison, so the refusal names the case the check found. Every box here has a
 * single OK button; all are errors except the undo-record box, which is a warning.
 */
#include "result_messages.h"

#include <QDir>
#include <QFileInfo>

#include "file_names.h"
#include "file_services.h"
#include "services.h"
#include "undo_record.h"
#include "utilities.h"

namespace app {

// Most texts place `name` in them, but codes 1, 2, -3, -13, -18 and -19 ignore it, so their box
// reads the same for every document.
QString CompressionResultText(const QString& name, int32_t code) {
  switch (code) {
    case 3:
      return QStringLiteral("Unable to backup ") + name + QStringLiteral(".") +
             QStringLiteral(" Aborting compression...continuing with the ") +
             QStringLiteral("procedure could destroy the original document.");
    case 2:
      return QStringLiteral(" File name to be processed points to non-existent file.");
    case 1:
      return QStringLiteral(
          "INI file containing compression parameters is missing. Unable to read compression "
          "parameters.");
    case -1:
      return name + QStringLiteral(
                        " failed basic HTML validation checks. Compression of this file is "
                        "likely to result in a damaged output file.");
    case -2:
      return name + QStringLiteral(
                        " contains a large number of <LISTING> tags. This formatting cannot be "
                        "reliably compressed. Check compressed file thoroughly to insure its "
                        "displayability prior to publishing the compressed file.");
    case -3:
      return QStringLiteral(
          "Style block contains faulty syntax Processing of. this block will likely result in "
          "display errors. It is likely that display errors will be found in the original "
          "document. Skipping style block compression. ");
    case -5:
      return name + QStringLiteral(
                        " contains too many <SCRIPT> blocks. The maximum allowable number of "
                        "<SCRIPT> blocks in an compressable file is 255. Exporting some script "
                        "blocks to a server-side include may reduce block count sufficiently to "
                        "permit processing.");
    case -6:
      return name + QStringLiteral(
                        " contains too many <PRE>/<XMP>/<PLAINTEXT>/<LISTING> blocks. The "
                        "maximum allowable number of preformatted text blocks in an compressable "
                        "file is 255. It may not be possible to compress this file.");
    case -8:
      return QStringLiteral("No opening <HTML> or closing </HTML> tag was found in ") + name +
             QStringLiteral(
                 ". This file fails the most basic validity check for an HTML document and "
                 "cannot be safely compressed.");
    // The second sentence extends code -9 to files left as they were for owner or concurrent-save
    // reasons, so one box covers every write refusal under that code.
    case -9:
      return QStringLiteral("Unable to write ") + name +
             QStringLiteral(
                 " to disk. Disk may be full or compressor may be trying to overwrite an "
                 "existing copy of this file which is set to read-only.") +
             QStringLiteral(
                 " A file whose owner cannot be kept, or that was saved again while it was "
                 "being compressed, is also left as it was.");
    case -10:
      return QStringLiteral("Bad <STYLE> block syntax detected in ") + name +
             QStringLiteral(". Unable to compress one or more <STYLE> blocks in this file.");
    case -11:
      return QStringLiteral("The HTML formatting in ") + name +
             QStringLiteral(
                 " is too complex for the compressor to analyze. Unable to compress "
                 "this file.");
    case -12:
      return QStringLiteral("The document selected for processing (") + name + QStringLiteral(")") +
             QStringLiteral(
                 " contains invalid ASP brace pairs. All ASP blocks must be delimited by proper "
                 "\"<%\" and \"%>\" brace pairs in order for the compressor to properly process "
                 "the file.");
    case -13:
      return QStringLiteral(
          "Script compression produced corrupt output; likely due to unknown formatting in "
          "non-script portions of the document. HTML content of the document may be OK, but "
          "the script block is corrupt.");
    case -14:
      return QStringLiteral(
                 "I/O errors were reported by the system when attempting to create the report ") +
             name + QStringLiteral(".") +
             QStringLiteral(
                 " The file may be in use by another application, or the output location may "
                 "not be writable at this time.");
    case -15:
      return QStringLiteral(
                 "I/O errors were reported by the system when attempting to add report data to "
                 "the current report ") +
             name + QStringLiteral(".") +
             QStringLiteral(" Report file may be locked or may have been erased.");
    case -16:
      return QStringLiteral(
                 "I/O errors were reported by the system when attempting to append individual "
                 "file statistics the current report ") +
             name + QStringLiteral(".") +
             QStringLiteral(" Report file may be locked or may have been erased.");
    // The 30-character minimum is fixed in this text; the text states only what the engine
    // reports, and nothing here checks the wrap value.
    case -18:
      return QStringLiteral(
          "A word wrap value of more than 0 but less than 30 characters was encountered in "
          "compression options. This value is likely to corrupt the document. Wordwrap value "
          "was reset to the 30 character \"safe minimum.\"");
    case -19:
      return QStringLiteral("Unable to access the specified key in the registry. ") +
             QStringLiteral(
                 "If this is not a valid path to a registry key, or if the key is in use by an "
                 "application or by the system when access is requested, compression options "
                 "will not be read from or written to the registry.");
    // Any code without a case lands here, including 0, -4, -7, -17 and positives above 3; code -4
    // for a.htm gives "The compressor reported error -4 while processing a.htm."
    default:
      // Codes the engine never gives a meaning of its own.
      return QStringLiteral("The compressor reported error %1 while processing ").arg(code) + name +
             QStringLiteral(".");
  }
}

// The caption carries the code, e.g. "Compression error -9", so codes that share wording can still
// be told apart.
void ShowCompressionResult(QWidget* owner, const QString& name, int32_t code) {
  Services().messages->Show(owner, QStringLiteral("Compression error %1").arg(code),
                            CompressionResultText(name, code), BoxIcon::kError, BoxButtons::kOk);
}

void ShowBackupFailure(QWidget* owner, const QString& name, uint8_t copy_code) {
  // Only the file name is kept, so "docs/a.htm" yields "a.htm.wbbak" in the cause text, without
  // its folder.
  const QString backup = QFileInfo(name).fileName() + QStringLiteral(".wbbak");
  QString cause;
  switch (copy_code) {
    case kCopyNameTooLong:
      cause = QStringLiteral(
                  "The backup's name, %1, is longer than a file name may be in its "
                  "folder.")
                  .arg(backup);
      break;
    case kCopyReadOnly:
      cause = QStringLiteral("The existing backup %1 is read-only.").arg(backup);
      break;
    case kCopyOwnerNotKept:
      cause = QStringLiteral(
                  "The existing backup %1 belongs to another user, and its owner "
                  "cannot be kept.")
                  .arg(backup);
      break;
    // Any other copy code leaves `cause` empty, and the box then shows only the plain error-3
    // text.
    default:
      break;
  }
  // Reusing code 3's text keeps this box worded exactly like an error 3 from the engine.
  QString text = CompressionResultText(name, 3);
  if (!cause.isEmpty()) text += QStringLiteral("\n\n") + cause;
  // The caption is fixed to match what ShowCompressionResult would give for code 3.
  Services().messages->Show(owner, QStringLiteral("Compression error 3"), text, BoxIcon::kError,
                            BoxButtons::kOk);
}

// The code appears only in the caption; the text is the same for every code, unlike the -14 to -16
// texts of CompressionResultText.
void ShowReportResult(QWidget* owner, const QString& report_name, int32_t code) {
  Services().messages->Show(
      owner, QStringLiteral("Report generation error %1").arg(code),
      QStringLiteral("The compression report could not be written to ") + report_name +
          QStringLiteral(".\n\nThe file may be in use by another application, or its folder may "
                         "not be writable."),
      BoxIcon::kError, BoxButtons::kOk);
}

bool OutputFolderHoldsDocument(const QString& output_dir, const QString& document) {
  // The document's folder as named, not the folder a link to it points to:
  // the output name is made from that folder.
  const QString doc_folder = NameCanonicalPath(NameFolder(document));
  // Both sides are canonicalized, so a folder named through a link or with "." and ".." parts
  // still matches the document's folder.
  const QString out_folder = NameCanonicalPath(output_dir);
  // An empty canonical path never counts as a match, so two folders that both resolve to nothing
  // are not taken as the same.
  if (!out_folder.isEmpty() && out_folder == doc_folder) return true;
  // A link in the output folder that leads to the document is written
  // through by the engine.
  const QString target =
      NameCanonicalPath(QDir(output_dir).filePath(QFileInfo(document).fileName()));
  // The second test builds the name the output would get (output folder plus the document's file
  // name) and compares where it resolves; e.g. out/a.htm being a link to docs/a.htm returns true
  // even though out and docs differ.
  return !target.isEmpty() && target == NameCanonicalPath(AbsoluteName(document));
}

// Repeats the first test of OutputFolderHoldsDocument rather than taking its result, so a folder
// match wins over a link match when both hold.
void ShowOutputFolderRefusal(QWidget* owner, const QString& output_dir, const QString& document) {
  const QString doc_folder = NameCanonicalPath(NameFolder(document));
  const QString out_folder = NameCanonicalPath(output_dir);
  // The folder itself, or a link inside it that leads to the document: the
  // box names the folder the user has to change in either case.
  const QString text =
      !out_folder.isEmpty() && out_folder == doc_folder
          ? QStringLiteral("The output directory is the folder of the document itself:\n") +
                DisplayFileName(NameFolder(document))
          : QStringLiteral("The output directory holds a link to the document itself:\n") +
                DisplayFileName(AbsoluteName(output_dir));
  // The text offers the two ways out: another folder, or in-place compression with a backup.
  Services().messages->Show(
      owner, QStringLiteral("Output directory"),
      text + QStringLiteral("\n\nChoose another output directory, or compress in place with a "
                            "backup."),
      BoxIcon::kError, BoxButtons::kOk);
}

// Takes no document: the box names only the record's file, from UndoRecord::FileName, and is meant
// to be shown once after the job.
void ShowUndoRecordFailure(QWidget* owner) {
  Services().messages->Show(
      owner, QStringLiteral("Undo record not saved"),
      QStringLiteral("WebBrevix could not save its record of the documents this job compressed "
                     "to ") +
          DisplayFileName(UndoRecord::FileName()) +
          QStringLiteral(
              ".\n\nUndo will not be able to tell later edits of these documents apart: it "
              "will restore their backups without asking, and changes made after this job "
              "would be lost. Check that the program folder is writable."),
      BoxIcon::kWarning, BoxButtons::kOk);
}

// The document name goes in as given, not through DisplayFileName as in the refusal and undo
// boxes, while the temporary folder comes from TemporaryFolderName.
void ShowTemporaryCopyFailure(QWidget* owner, const QString& document) {
  Services().messages->Show(
      owner, QStringLiteral("Analysis aborted"),
      QStringLiteral("Unable to copy ") + document +
          QStringLiteral(" to the temporary directory ") + TemporaryFolderName() +
          QStringLiteral(". The directory may be full or may not be writable."),
      BoxIcon::kError, BoxButtons::kOk);
}

}  // namespace app
