#include "Platform/Keychain/SecretStore.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QFile>

#include <sys/stat.h>

namespace {

// The file's mode bits, as `ls -l` shows them in octal.
int modeOf(const QString& path) {
  struct stat st {};
  if (stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return int(st.st_mode & 0777);
}

}  // namespace

TEST(SecretStore, BackendChoice) {
  using B = SecretStore::Backend;
  struct Case {
    const char* name;
    SecretStore::Environment env;
    B expected;
  };
  const Case cases[] = {
      {"no session bus: private file", {"", false}, B::File},
      {"session bus: secret service", {"", true}, B::SecretService},
      {"forced file", {"file", true}, B::File},
      {"forced keychain", {"keychain", false}, B::SecretService},
      {"unknown override is ignored", {"vault", false}, B::File},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SecretStore::chooseBackend(c.env), c.expected);
  }
}

TEST(SecretStore, FileFallbackKeepsSecretsPrivate) {
  const QString path = TestSupport::sandboxRoot() + "/secrets/store.json";
  SecretStore store(SecretStore::Backend::File, path);
  EXPECT_EQ(QCoro::waitFor(store.read("missing")), std::nullopt);
  EXPECT_TRUE(QCoro::waitFor(store.remove("missing")));

  ASSERT_TRUE(QCoro::waitFor(store.write("a", QByteArray("secret-a\x00\xff", 10))));
  ASSERT_TRUE(QCoro::waitFor(store.write("b", "secret-b")));
  EXPECT_EQ(modeOf(path), 0600);
  EXPECT_EQ(QCoro::waitFor(store.read("a")), QByteArray("secret-a\x00\xff", 10));

  // A file that someone widened is narrowed again on the next write.
  chmod(QFile::encodeName(path).constData(), 0644);
  ASSERT_TRUE(QCoro::waitFor(store.remove("a")));
  EXPECT_EQ(modeOf(path), 0600);
  EXPECT_EQ(QCoro::waitFor(store.read("a")), std::nullopt);
  EXPECT_EQ(QCoro::waitFor(SecretStore(SecretStore::Backend::File, path).read("b")), "secret-b");
}
