#include "App/SingleInstance.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <unistd.h>
#include <future>

namespace {

// A second launch, on its own thread: it blocks while it talks to the first,
// which answers from this thread's event loop.
SingleInstance::Role launchAgain(const QString& folder, const QStringList& arguments,
                                 const QString& workingFolder) {
  auto second = std::async(std::launch::async, [=] {
    SingleInstance instance(folder);
    return instance.start(arguments, workingFolder);
  });
  TestSupport::waitUntil(
      [&] { return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  return second.get();
}

TEST(SingleInstance, ASecondLaunchHandsItsArgumentsToTheFirst) {
  QTemporaryDir root;
  const QString folder = root.filePath(QStringLiteral("runtime/qor-video"));
  SingleInstance first(folder);
  QSignalSpy received(&first, &SingleInstance::received);
  ASSERT_EQ(first.start({}, QStringLiteral("/")), SingleInstance::Role::primary);

  // Made owner-only.
  EXPECT_EQ(QFile::permissions(folder) & 0x0077, QFile::Permissions());

  const QStringList arguments{QStringLiteral("qor://auth/callback#access_token=x"),
                              QStringLiteral("clips/a b.mov"), QStringLiteral("Cut.QOR")};
  EXPECT_EQ(launchAgain(folder, arguments, QStringLiteral("/home/me/films")),
            SingleInstance::Role::secondary);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return received.size() == 1; }));
  EXPECT_EQ(received.at(0).at(0).toStringList(), arguments);
  EXPECT_EQ(received.at(0).at(1).toString(), QStringLiteral("/home/me/films"));

  // And again: the first instance keeps listening.
  EXPECT_EQ(launchAgain(folder, {}, QStringLiteral("/")), SingleInstance::Role::secondary);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return received.size() == 2; }));
  EXPECT_TRUE(received.at(1).at(0).toStringList().isEmpty());
}

TEST(SingleInstance, AStaleSocketFromAnEndedRunIsReplaced) {
  QTemporaryDir root;
  const QString folder = root.filePath(QStringLiteral("qor-video"));
  ASSERT_TRUE(SingleInstance::secureFolder(folder));
  {
    SingleInstance ended(folder);
    ASSERT_EQ(ended.start({}, QStringLiteral("/")), SingleInstance::Role::primary);
  }  // its socket file may be left behind, as after a crash
  QFile leftover(folder + QStringLiteral("/instance"));
  if (!leftover.exists()) {
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
  }
  SingleInstance next(folder);
  EXPECT_EQ(next.start({}, QStringLiteral("/")), SingleInstance::Role::primary);
}

TEST(SingleInstance, AFolderOthersCouldReachIsNeverUsed) {
  QTemporaryDir root;
  const QString secure = root.filePath(QStringLiteral("secure"));
  ASSERT_TRUE(SingleInstance::secureFolder(secure));
  const struct {
    const char* name;
    std::function<QString()> make;
  } cases[] = {
      {"open to the group and others",
       [&] {
         const QString f = root.filePath(QStringLiteral("open"));
         QDir().mkpath(f);
         QFile::setPermissions(f, QFile::Permissions(0x7755));
         return f;
       }},
      {"a link to an owner-only folder",
       [&] {
         const QString f = root.filePath(QStringLiteral("link"));
         QFile::link(secure, f);
         return f;
       }},
      {"a file, not a folder",
       [&] {
         const QString f = root.filePath(QStringLiteral("file"));
         QFile file(f);
         file.open(QIODevice::WriteOnly);
         return f;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = c.make();
    QString why;
    EXPECT_FALSE(SingleInstance::secureFolder(folder, &why));
    EXPECT_FALSE(why.isEmpty());
    SingleInstance instance(folder);
    EXPECT_EQ(instance.start({}, QStringLiteral("/")), SingleInstance::Role::standalone);
  }
  // Only root can give a folder away to test a foreign owner.
  if (::getuid() == 0) {
    const QString foreign = root.filePath(QStringLiteral("foreign"));
    ASSERT_TRUE(SingleInstance::secureFolder(foreign));
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    QString why;
    EXPECT_FALSE(SingleInstance::secureFolder(foreign, &why));
    EXPECT_EQ(why, QStringLiteral("owned by another user"));
  }
}

}  // namespace
