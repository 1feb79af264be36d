#include "folder_views.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QStorageInfo>
#include <QVBoxLayout>

namespace app {

FolderViews BuildFolderViews(QWidget* parent, const QString& filter_text,
                             const QString& filter_name) {
  FolderViews views{};
  views.places = new QComboBox(parent);
  views.places->setObjectName(QStringLiteral("DCB1"));
  views.directory = new QLabel(parent);
  views.directory->setObjectName(QStringLiteral("lDirectory"));
  views.directory->setTextFormat(Qt::PlainText);
  views.folders = new QListWidget(parent);
  views.folders->setObjectName(QStringLiteral("DLB1"));
  views.files = new QListWidget(parent);
  views.files->setObjectName(QStringLiteral("FLB1"));
  views.files->setSelectionMode(QAbstractItemView::ExtendedSelection);
  views.filter = new QCheckBox(filter_text, parent);
  views.filter->setObjectName(filter_name);

  views.column = new QVBoxLayout;
  views.column->addWidget(views.places);
  views.column->addWidget(views.directory);
  views.column->addWidget(views.folders, 2);
  views.column->addWidget(views.files, 3);
  views.column->addWidget(views.filter);
  return views;
}

void FillPlaces(QComboBox* places) {
  QStringList roots{QStringLiteral("/"), QDir::cleanPath(QDir::homePath())};
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    const QString root = QDir::cleanPath(volume.rootPath());
    // Files bound into a container show up as mounts too.
    if (volume.isValid() && volume.isReady() && QFileInfo(root).isDir() && !roots.contains(root))
      roots << root;
  }
  for (const QString& root : roots) places->addItem(root, root);
}

int PlaceIndexFor(const QComboBox* places, const QString& dir) {
  int best = -1;
  qsizetype best_length = -1;
  for (int i = 0; i < places->count(); ++i) {
    const QString place = places->itemData(i).toString();
    const bool inside =
        place == QLatin1String("/") || dir == place || dir.startsWith(place + QLatin1Char('/'));
    if (inside && place.size() > best_length) {
      best = i;
      best_length = place.size();
    }
  }
  return best;
}

void ListFolders(QListWidget* folders, const QString& dir) {
  folders->clear();
  const QDir folder(dir);
  if (!folder.isRoot()) {
    auto* up = new QListWidgetItem(QStringLiteral(".."), folders);
    up->setData(Qt::UserRole, QDir::cleanPath(dir + QStringLiteral("/..")));
  }
  const QStringList subfolders =
      folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  for (const QString& name : subfolders) {
    auto* item = new QListWidgetItem(name, folders);
    item->setData(Qt::UserRole, folder.filePath(name));
  }
}

void ListFiles(QListWidget* files, const QString& dir, const QStringList& masks) {
  QDir folder(dir);
  folder.setNameFilters(masks);
  folder.setFilter(QDir::Files);
  folder.setSorting(QDir::Name | QDir::IgnoreCase);
  files->clear();
  files->addItems(folder.entryList());
}

}  // namespace app
