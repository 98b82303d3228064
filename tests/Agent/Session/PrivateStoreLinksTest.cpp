// Every store that writes into qor's own folders refuses a link planted at
// its file's name: the file the link points to keeps its bytes and the link
// stays. A project the user keeps elsewhere may be a link they made, and its
// save goes through to the file it points to.

#include "Agent/Session/ConversationStore.h"
#include "Engine/Project/ProjectFile.h"
#include "Platform/AppPaths.h"
#include "Platform/Keychain/SecretStore.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

namespace {

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

void plantLink(const QString& victim, const QString& at) {
  ASSERT_TRUE(
      AppPaths::makeFolder(QFileInfo(at).absolutePath()));  // private, as the stores make it
  QFile::remove(at);
  ASSERT_TRUE(QFile::link(victim, at)) << at.toStdString();
}

}  // namespace

TEST(PrivateStoreLinks, APlantedLinkIsRefusedAndWhatItPointsToKept) {
  QTemporaryDir elsewhere;
  const QString victim = elsewhere.filePath(QStringLiteral("victim"));
  struct Case {
    const char* name;
    QString file;                 // where the store writes
    std::function<void()> write;  // one save of the store
  };
  const QString secrets = AppPaths::dataFile(QStringLiteral("link-test/secrets.json"));
  const QString key = QStringLiteral("6D3F0C8E-0000-4000-8000-0000000000AA");
  const QString autosave = AppPaths::dataFile(QStringLiteral("link-test-autosave.qor"));
  const Case cases[] = {
      {"the secret store's file", secrets,
       [&] {
         SecretStore store(SecretStore::Backend::File, secrets);
         EXPECT_FALSE(QCoro::waitFor(store.write("token", "secret-token")));
       }},
      {"a conversation", ConversationStore::url(key),
       [&] {
         ConversationStore::save(ConversationStore::Snapshot{}, key);
         ConversationStore::flush();
       }},
      {"a project inside the data folder", autosave,
       [&] { EXPECT_ANY_THROW(ProjectFile::save(ProjectState{}, autosave)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(victim);
    {
      QFile f(victim);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("the user's own file");
    }
    plantLink(victim, c.file);
    c.write();
    EXPECT_EQ(bytesOf(victim), "the user's own file");
    EXPECT_TRUE(QFileInfo(c.file).isSymLink());
    QFile::remove(c.file);
  }
}

TEST(PrivateStoreLinks, AProjectTheUserLinkedElsewhereIsSavedThroughTheLink) {
  QTemporaryDir drive, videos;
  const QString real = drive.filePath(QStringLiteral("trip.qor"));
  const QString link = videos.filePath(QStringLiteral("trip.qor"));
  ProjectFile::save(ProjectState{}, real);
  ASSERT_TRUE(QFile::link(real, link));
  ProjectState changed;
  changed.name = QStringLiteral("Linked trip");
  ProjectFile::save(changed, link);
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(ProjectFile::load(real).state.name, QStringLiteral("Linked trip"));
}
