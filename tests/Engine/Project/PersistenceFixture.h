#pragma once
// A document controller over a private data folder, user defaults, recent
// list and notification hub, with short timings.

#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Project/FileWrites.h"
#include "Engine/Project/ProjectFile.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Project/RecentProjects.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"

#include "ProjectFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <memory>

struct PersistenceFixture : ::testing::Test {
  QTemporaryDir root;
  QString data = root.path() + QStringLiteral("/data");
  UserDefaults defaults{root.path() + QStringLiteral("/defaults.conf")};
  RecentProjects recents{defaults};
  NotificationHub hub;
  ProjectStore store;
  QDateTime clock = QDateTime(QDate(2025, 3, 7), QTime(14, 5, 0));
  std::unique_ptr<ProjectPersistence> controller;

  void TearDown() override {
    if (controller) TestSupport::waitUntil([&] { return !controller->isAutosaving(); }, 10000);
    FileWrites::setFaultHook({});
  }

  ProjectPersistence::Options options(int debounceMs = 40) {
    ProjectPersistence::Options o;
    o.debounceMs = debounceMs;
    o.retryDelaysMs = {30, 60, 90};
    o.saveOnQuit = false;
    o.saveOnTermination = false;
    o.defaults = &defaults;
    o.recents = &recents;
    o.hub = &hub;
    o.dataRoot = data;
    o.localNow = [this] { return clock; };
    return o;
  }

  ProjectPersistence& make(int debounceMs = 40) {
    controller = std::make_unique<ProjectPersistence>(store, options(debounceMs));
    return *controller;
  }

  QString write(const QString& name, const ProjectState& state) {
    const QString path = root.path() + QLatin1Char('/') + name;
    ProjectFile::save(state, path);
    return path;
  }

  static QByteArray bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  static QString nameIn(const QString& path) {
    try {
      return ProjectFile::load(path).state.name;
    } catch (const ProjectFile::Error&) {
      return QStringLiteral("<unreadable>");
    }
  }

  void edit(const QString& name) {
    store.mutate([&](ProjectState& s) { s.name = name; });
  }

  bool settle(int ms = 20000) {
    return TestSupport::waitUntil([&] { return !controller->isAutosaving(); }, ms);
  }
};
