#include "UI/Library/LibraryAddSourceMenu.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSet>

namespace LibraryAddSourceMenu {

QList<MediaSource> unattached(const QList<MediaSource>& offers,
                              const QList<MediaSource>& attached) {
  QSet<QString> paths;
  for (const MediaSource& s : attached) paths.insert(s.path);
  QList<MediaSource> out;
  for (const MediaSource& s : offers)
    if (!paths.contains(s.path)) out.append(s);
  return out;
}

MediaSource folderSource(const QString& path) {
  MediaSource s;
  s.kind = MediaSource::Kind::folder;
  s.path = QDir::cleanPath(path);
  s.name = QFileInfo(s.path).fileName();
  return s;
}

QString symbolName(MediaSource::Kind kind) {
  switch (kind) {
    case MediaSource::Kind::vavoz:
      return QStringLiteral("cloud.fill");
    case MediaSource::Kind::googleDrive:
      return QStringLiteral("triangle.fill");
    case MediaSource::Kind::dropbox:
      return QStringLiteral("shippingbox.fill");
    case MediaSource::Kind::oneDrive:
      return QStringLiteral("cloud");
    case MediaSource::Kind::box:
      return QStringLiteral("cube.fill");
    case MediaSource::Kind::iCloud:
      return QStringLiteral("icloud.fill");
    case MediaSource::Kind::volume:
      return QStringLiteral("externaldrive.fill");
    case MediaSource::Kind::folder:
      return QStringLiteral("folder.fill");
  }
  return QStringLiteral("folder.fill");
}

void populate(QMenu& menu, const QList<MediaSource>& offers, bool vavozConnected,
              const Actions& actions) {
  menu.clear();
  menu.setToolTip(kHelp);
  if (!offers.isEmpty()) {
    menu.addSection(kSection);
    for (const MediaSource& offer : offers) {
      QAction* a = menu.addAction(offer.name);
      a->setData(symbolName(offer.kind));
      QObject::connect(a, &QAction::triggered, &menu, [add = actions.add, offer] {
        if (add) add(offer);
      });
    }
  }
  QAction* folder = menu.addAction(kChooseFolder);
  folder->setData(QStringLiteral("folder"));
  QObject::connect(folder, &QAction::triggered, &menu, [f = actions.chooseFolder] {
    if (f) f();
  });
  QAction* vavoz = menu.addAction(vavozConnected ? kVavozDrives : kConnectVavoz);
  vavoz->setData(QStringLiteral("cloud"));
  QObject::connect(vavoz, &QAction::triggered, &menu, [f = actions.vavoz] {
    if (f) f();
  });
  if (offers.isEmpty()) {
    menu.addSeparator();
    QAction* note = menu.addAction(kNote);
    note->setEnabled(false);
  }
}

}  // namespace LibraryAddSourceMenu
