#include "folder_views.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QVBoxLayout>
#include <algorithm>

#include "file_names.h"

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
  QStringList roots{QStringLiteral("/"), HomeFolder()};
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

namespace {

// By name in any case, as QDir sorts with QDir::IgnoreCase: names that
// differ only in case stay in the order the folder gave them.
void SortByName(QStringList& names) {
  std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    return a.toLower().compare(b.toLower()) < 0;
  });
}

}  // namespace

QString FolderEntryPath(const QString& dir, const QString& name) {
  return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

void ListFolders(QListWidget* folders, const QString& dir) {
  folders->clear();
  if (dir != QLatin1String("/")) {
    auto* up = new QListWidgetItem(QStringLiteral(".."), folders);
    up->setData(Qt::UserRole, QDir::cleanPath(dir + QStringLiteral("/..")));
  }
  // Read by the names' bytes: QDir would hand each name that is no UTF-8
  // back in another spelling, which names no folder.
  QStringList subfolders = FolderEntries(dir, /*folders=*/true);
  SortByName(subfolders);
  for (const QString& name : subfolders) {
    auto* item = new QListWidgetItem(name, folders);
    item->setData(Qt::UserRole, FolderEntryPath(dir, name));
  }
}

void ListFiles(QListWidget* files, const QString& dir, const QStringList& masks) {
  QList<QRegularExpression> patterns;
  for (const QString& mask : masks)
    patterns.append(QRegularExpression::fromWildcard(mask, Qt::CaseInsensitive));
  QStringList names;
  for (const QString& name : FolderEntries(dir, /*folders=*/false)) {
    // The masks are matched as the name is shown, each byte that is no
    // UTF-8 a character of its own.
    const QString shown = DisplayFileName(name);
    for (const QRegularExpression& pattern : patterns) {
      if (pattern.match(shown).hasMatch()) {
        names.append(name);
        break;
      }
    }
  }
  SortByName(names);
  files->clear();
  files->addItems(names);
}

}  // namespace app
