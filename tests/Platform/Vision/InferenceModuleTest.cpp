// The program's loader of the inference module when the module is not what
// it should be: each failure is the user's sentence naming the file and
// why, the same on every later load, and never a crash.

#include "Platform/Vision/InferenceModule.h"
#include "Platform/Vision/VisualEncoder.h"
#include "Platform/Vision/VisualSearchError.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace {

class InferenceModuleTest : public ::testing::Test {
 protected:
  void TearDown() override { VisualEncoders::install({}); }
  QTemporaryDir dir;
};

TEST_F(InferenceModuleTest, AModuleThatIsNotThereOrNotALibraryFailsTheLoadWithItsReason) {
  const QString text = dir.filePath(QStringLiteral("libqor-inference.so"));
  {
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a library\n");
  }
  struct Case {
    const char* name;
    QString path;
    const char* why;
  };
  const Case cases[] = {
      {"missing", dir.filePath(QStringLiteral("absent/libqor-inference.so")), "no such file"},
      {"not a library", text, "libqor-inference.so"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InferenceModule::install(c.path);
    // A thread setting before the first load neither opens nor fails.
    VisualEncoders::setThreads(2);
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        (void)VisualEncoders::load(QStringLiteral("/models/ImageEncoder.pt"));
        ADD_FAILURE() << "loaded through a module that is not there";
      } catch (const VisualSearchError& e) {
        EXPECT_EQ(e.kind(), VisualSearchError::Kind::model);
        EXPECT_TRUE(e.description().contains(c.path)) << e.description().toStdString();
        EXPECT_TRUE(e.description().contains(QLatin1String(c.why)))
            << e.description().toStdString();
      }
    }
  }
}

}  // namespace
