#pragma once

// What the engine itself makes of a document: the job dialogs' results are
// compared with a direct call of the engine's interface, with the same
// settings file, on a copy in a folder of its own.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>

#include "app_settings.h"
#include "brevix.h"
#include "platform/host.h"

namespace fakes {

struct EngineResult {
  int32_t code = 0;
  QByteArray output;   // the document as the engine wrote it
  QByteArray saved;    // CompressionSavings(0, document, bytes)
  int32_t errors = 0;  // GetOptErrors' count
};

// Compresses a copy of `document` (bytes) named `file_name` in place, with
// the options of the settings file in force.
inline EngineResult EngineCompress(const QByteArray& document,
                                   const QString& file_name = QStringLiteral("page.html")) {
  EngineResult result;
  QTemporaryDir folder;
  const QString path = folder.filePath(file_name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size()) return result;
  file.close();
  const QByteArray native = QFile::encodeName(path);
  int32_t option_error = 0;
  ReadCompressionParams(app::NativePath(app::AppSettings.OptionSource).constData(), &option_error);
  SetCompressionMode(1, 0, 0);
  ResetCompressionStatistics(1);
  result.code = CompressHTMLFile(native.constData(), native.constData(), native.constData());
  result.saved = CompressionSavings(0, 0, 0);
  int32_t last_error = 0;
  GetOptErrors(&last_error, &result.errors);
  QFile written(path);
  if (written.open(QIODevice::ReadOnly)) result.output = written.readAll();
  return result;
}

// The pump the program installs: the engine lets Qt handle its events while
// it works on a document.
inline void InstallProgramPump() {
  platform::SetMessagePump([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
}

// Documents the safe preset makes smaller.
inline QByteArray SampleDocument(const QByteArray& words = "Hello") {
  return "<HTML>\r\n<HEAD>\r\n<TITLE>  Sample   page  </TITLE>\r\n</HEAD>\r\n<BODY>\r\n\r\n\r\n"
         "<P>" +
         words +
         "     world,     and     more     words.</P>\r\n\r\n\r\n<!-- a comment -->\r\n"
         "<P>Second     paragraph</P>\r\n\r\n</BODY>\r\n</HTML>\r\n";
}

}  // namespace fakes
