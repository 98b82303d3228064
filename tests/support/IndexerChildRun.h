#pragma once
// For end-to-end runs that need the shared source indexer made with the
// stand-in encoders (VisualFakes): the shared indexer can be made once per
// process, so such a test runs again in a child of its binary, where
// nothing else has made it yet, with a temporary home folder. Header-only;
// for binaries that link Engine.

#include "Engine/Footage/SourceLook.h"
#include "Engine/Footage/VisualSearch.h"
#include "support/VisualFakes.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace IndexerChildRun {

// Whether this process is the child `variable` marks.
inline bool isChild(const char* variable) { return qEnvironmentVariableIsSet(variable); }

// Runs the test `suite`.`name` again in a child process marked by
// `variable`, with a temporary home folder, and checks that it passed.
inline void runInChild(const char* suite, const char* name, const char* variable) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  QProcess child;
  child.setProgram(QCoreApplication::applicationFilePath());
  child.setArguments({QStringLiteral("--gtest_filter=") + QLatin1String(suite) + QLatin1Char('.') +
                      QLatin1String(name)});
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QLatin1String(variable), QStringLiteral("1"));
  env.insert(QStringLiteral("HOME"), home.path());
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start();
  ASSERT_TRUE(child.waitForFinished(600000));
  const QString out = QString::fromUtf8(child.readAll());
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

// The shared indexer over the real decoder and scan, the stand-in
// encoders, and a cool machine on mains power.
inline void prepareIndexer() {
  SourceIndexer::Services s;
  s.look = [](const QString& path, int frames, const CancelFlag& stop) {
    static const SourceLook::Services services = [] {
      SourceLook::Services l = SourceLook::defaultServices();
      l.index = [](const QUrl&) { return std::shared_ptr<const VisualFileIndex>(); };
      l.embed = &VisualFakes::embedImages;
      return l;
    }();
    return SourceLook::look(path, frames, services, stop);
  };
  s.embedText = &VisualFakes::embedText;
  s.isInstalled = [] { return true; };
  s.machine.thermal = [] { return MachineState::Thermal::nominal; };
  s.machine.lowPower = [] { return false; };
  SourceIndexer::prepareShared(s);
}

}  // namespace IndexerChildRun
