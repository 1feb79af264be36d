/*
 * Sets a window's font to bold from the user's setting, except on large-font displays, and shows
 * the wait cursor while a BusyCursor lives.
 */
#include "window_support.h"

#include <QApplication>
#include <QWidget>

#include "app_settings.h"
#include "utilities.h"

namespace app {

void ApplyBoldRule(QWidget* window) {
  QFont font = window->font();
  font.setBold(AppSettings.BoldFonts && !IsLargeFonts());
  window->setFont(font);
}

BusyCursor::BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace app
