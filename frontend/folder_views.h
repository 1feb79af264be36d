#pragma once

// The places, folder and file views of the dialogs that pick files from a
// folder (the files list builder and the ZIP repacker). The places' and the
// folders' item data hold the full path an entry stands for; the dialogs keep
// the widgets and their wiring, these fill them.

#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QVBoxLayout;
class QWidget;

namespace app {

// The views stacked in a column: places, the folder shown, its subfolders,
// its files (several can be selected) and the check box that picks the masks.
struct FolderViews {
  QComboBox* places;     // "DCB1"
  QLabel* directory;     // "lDirectory"
  QListWidget* folders;  // "DLB1"
  QListWidget* files;    // "FLB1"
  QCheckBox* filter;
  QVBoxLayout* column;
};
// Built in the order above, which is their tab order; the check box is named
// `filter_name`.
FolderViews BuildFolderViews(QWidget* parent, const QString& filter_text,
                             const QString& filter_name);

// "/", the home folder and every mounted volume that is a folder, once each.
void FillPlaces(QComboBox* places);
// The place `dir` (clean and absolute) lies deepest in; -1 when none holds it.
int PlaceIndexFor(const QComboBox* places, const QString& dir);
// The path of `name` inside the folder `dir`.
QString FolderEntryPath(const QString& dir, const QString& name);
// ".." (but at the root) and the subfolders of `dir`, by name in any case.
void ListFolders(QListWidget* folders, const QString& dir);
// The files of `dir` whose names match one of `masks` in any case, by name in
// any case. A mask of "*" takes names without a dot too, which "*.*" would not.
void ListFiles(QListWidget* files, const QString& dir, const QStringList& masks);

}  // namespace app
