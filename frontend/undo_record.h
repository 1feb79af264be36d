#pragma once

// What each job left in the documents it compressed beside a backup: size
// and SHA-256 of the bytes, kept in UndoRecord.dat in the program folder.
// Undo compares a document with it before the backup takes its place, so
// that edits made after the job are never thrown away unasked. Neither
// Restore.log nor the settings file carries any of it.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>

namespace app {

enum class SinceJob {
  kUnknown,  // no job of this program left a record for the document
  kAsLeft,   // the document holds the bytes the job left in it
  kChanged,  // edited, replaced or gone since
};

class UndoRecord {
 public:
  // The record as the program folder holds it; empty when there is none or
  // it cannot be read.
  static UndoRecord Load();

  // Notes the document's bytes as a job that made its backup left them;
  // `backup_dropped` when they are the bytes it had before the job and the
  // backup was dropped for that reason.
  void NoteJobResult(const QString& document, bool backup_dropped);
  // Notes that the job did not write `document` and kept its backup: the
  // document was meant to hold the backup's bytes still, so whatever else it
  // holds came from elsewhere during the job and counts as changed.
  void NoteNotWritten(const QString& document, const QString& backup);

  SinceJob Compare(const QString& document) const;
  // Whether the last job left `document` as it was (and dropped its
  // backup), and it still holds those bytes: nothing is there to restore.
  bool LeftUnchanged(const QString& document) const;
  void Forget(const QString& document);

  // Writes the record back when it changed; false when it could not be.
  bool Save();
  // The file the record is kept in.
  static QString FileName();

 private:
  struct Entry {
    bool left_unchanged = false;
    int64_t size = 0;
    QByteArray digest;
  };

  const Entry* Find(const QString& document) const;
  static bool Matches(const Entry& entry, const QString& document);

  // Keyed by the document's resolved path: a document reached through a
  // link is written at the link's target.
  std::map<QByteArray, Entry> entries_;
  bool changed_ = false;
};

}  // namespace app
