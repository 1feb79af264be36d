#pragma once

// Small routines the dialogs share: numbers for people, large-font test,
// placing dialogs, and a one-line text prompt.

#include <QString>
#include <cstdint>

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

}  // namespace app
