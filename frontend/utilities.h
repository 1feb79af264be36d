#pragma once

// Small routines the dialogs share: numbers for people, large-font test,
// placing dialogs, and a one-line text prompt.

#include <QString>
#include <cstdint>
#include <memory>

class QTemporaryDir;
class QWidget;

namespace app {

// Groups of three digits with "," between them: -1234 gives "-1,234". In 64
// bits because job and archive sizes pass 2 GB easily.
QString FormatThousands(int64_t n);
// 108 or more pixels per logical inch (through DisplayMetrics).
bool IsLargeFonts();
void CenterOverMainForm(QWidget* main_form, QWidget* form);
// True when OK was pressed; `value` then holds the edit's text.
bool InputQueryDialog(const QString& caption, const QString& prompt, QString& value,
                      QWidget* owner_form);

// The temporary folder as the environment names it (TMPDIR, else /tmp).
QString TemporaryFolderName();
// A fresh folder of the job's own inside the temporary folder; null, or not
// valid, when it cannot be made there.
std::unique_ptr<QTemporaryDir> NewPrivateTemporaryFolder();

}  // namespace app
