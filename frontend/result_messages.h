#pragma once

// What the job dialogs tell the user about an engine result: a box for a
// document's result code and one for a report's, plus the refusal of an
// output folder that would overwrite the documents themselves.

#include <QString>
#include <cstdint>

class QWidget;

namespace app {

// The box for a CompressHTMLFile result other than 0; `name` is the document.
void ShowCompressionResult(QWidget* owner, const QString& name, int32_t code);
// The box for a backup of `name` that CopyFileWithOptions could not make
// (`copy_code` is its result): error 3, with the cause where it is known.
void ShowBackupFailure(QWidget* owner, const QString& name, uint8_t copy_code);
// The box for a WriteCompressionReport result other than 0.
void ShowReportResult(QWidget* owner, const QString& report_name, int32_t code);
// The text of ShowCompressionResult's box (its caption is "Compression
// error " and the code).
QString CompressionResultText(const QString& name, int32_t code);

// True when compressing `document` into `output_dir` would write over the
// document itself: the folder is, or resolves to, the document's own folder,
// or the output name resolves to the document.
bool OutputFolderHoldsDocument(const QString& output_dir, const QString& document);
// The refusal of such an output folder: it names the document's folder, or
// the output folder when a link there leads to the document.
void ShowOutputFolderRefusal(QWidget* owner, const QString& output_dir, const QString& document);
// A job's record of what it wrote could not be saved (see undo_record.h):
// Undo cannot tell later edits apart, so the user hears it once, after the
// job.
void ShowUndoRecordFailure(QWidget* owner);
// An analysis whose private copy of `document` could not be made in the
// temporary folder (full, missing or not writable).
void ShowTemporaryCopyFailure(QWidget* owner, const QString& document);

}  // namespace app
