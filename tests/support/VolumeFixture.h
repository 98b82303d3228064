#pragma once
// Removable drives for the offline-media tests: a volume root and a mount
// table in the sandbox stand in for /media/<user> and /proc/self/mounts
// (through Volumes::ScopedLayout), so a test plugs and unplugs drives by
// moving folders and rewriting the table.

#include "Platform/Volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <memory>

class VolumeFixture {
 public:
  VolumeFixture() {
    base_ = QDir::tempPath() + QStringLiteral("/drives-") +
            QUuid::createUuid().toString(QUuid::WithoutBraces);
    root_ = base_ + QStringLiteral("/media/u");
    QDir().mkpath(root_);
    QDir().mkpath(base_ + QStringLiteral("/unplugged"));
    QDir().mkpath(base_ + QStringLiteral("/home"));
    table_ = base_ + QStringLiteral("/mounts");
    writeTable();
    layout_ = std::make_unique<Volumes::ScopedLayout>(Volumes::Layout{{root_}, table_});
  }
  ~VolumeFixture() {
    layout_.reset();
    QDir(base_).removeRecursively();
  }

  QString root() const { return root_; }
  QString home() const { return base_ + QStringLiteral("/home"); }
  QString base() const { return base_; }

  // A mounted drive named `name` (its folder and a line of the table).
  QString plug(const QString& name) {
    const QString folder = root_ + u'/' + name;
    const QString away = base_ + QStringLiteral("/unplugged/") + name;
    if (QDir(away).exists())
      QDir().rename(away, folder);
    else
      QDir().mkpath(folder);
    mounted_.append(name);
    writeTable();
    return folder;
  }
  // Unmounts it: the folder goes (as the desktop removes it) and so does
  // its line.
  void unplug(const QString& name) {
    QDir().rename(root_ + u'/' + name, base_ + QStringLiteral("/unplugged/") + name);
    mounted_.removeAll(name);
    writeTable();
  }
  // An empty file at `path` (folders made), as a URL.
  static QUrl file(const QString& path, int bytes = 0) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(bytes, 'x'));
    return QUrl::fromLocalFile(path);
  }

 private:
  void writeTable() {
    QFile f(table_);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("/dev/sda1 / ext4 rw,relatime 0 0\nproc /proc proc rw 0 0\n");
    for (const QString& name : mounted_) {
      QString point = root_ + u'/' + name;
      point.replace(u' ', QStringLiteral("\\040")).replace(u'\t', QStringLiteral("\\011"));
      f.write(("/dev/sdb1 " + point + " exfat rw 0 0\n").toUtf8());
    }
  }

  QString base_, root_, table_;
  QStringList mounted_;
  std::unique_ptr<Volumes::ScopedLayout> layout_;
};
