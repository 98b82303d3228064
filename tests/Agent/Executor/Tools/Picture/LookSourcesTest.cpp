// The colour tools' reference as the app installs it: a saved look's
// measurements when the project's active look carries them, else the last
// analysed reference; a look saved without measurements, or an id no look
// has, falls back to the analysis.

#include "Agent/Executor/Tools/Picture/LookSources.h"
#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Agent/Executor/Tools/Reference/ReferenceTools.h"
#include "Engine/Color/ReferenceLook.h"
#include "Engine/StyleProfile/StyleProfileStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

StyleReference::Measurements measuredAt(double meanIRE) {
  StyleReference::Measurements m;
  m.sourceName = QStringLiteral("ref.mp4");
  m.colour.meanIRE = meanIRE;
  return m;
}

StyleProfile savedLook(const QString& name, std::optional<StyleReference::Measurements> m) {
  StyleProfile look;
  look.name = name;
  look.measured = std::move(m);
  return look;
}

struct InstalledLookSources : ::testing::Test {
  QTemporaryDir dir;
  StyleProfileStore looks{dir.filePath(QStringLiteral("style-profiles"))};
  std::shared_ptr<ReferenceSession> session = std::make_shared<ReferenceSession>();
  InstalledLookSources() {
    LookSources::install([this] { return session; }, &looks);
  }
  ~InstalledLookSources() override { ReferenceLook::sources() = ReferenceLook::leastSources(); }
};

TEST_F(InstalledLookSources, TheActiveLooksMeasurementsWinOverTheLastAnalysis) {
  const StyleProfile measured = savedLook(QStringLiteral("Warm"), measuredAt(38));
  const StyleProfile bare = savedLook(QStringLiteral("Bare"), std::nullopt);
  ASSERT_TRUE(looks.save(measured));
  ASSERT_TRUE(looks.save(bare));

  ProjectState state;
  EXPECT_FALSE(ReferenceLook::referenceColour(state)) << "nothing saved active, nothing analysed";
  state.styleProfileID = measured.id;
  ASSERT_TRUE(ReferenceLook::referenceColour(state));
  EXPECT_EQ(ReferenceLook::referenceColour(state)->meanIRE, 38) << "read back from the look's file";

  session->lastAnalysis =
      ReferenceTools::LastAnalysis{measuredAt(71), QStringLiteral("/tmp/ref.mp4")};
  EXPECT_EQ(ReferenceLook::referenceColour(state)->meanIRE, 38);

  struct Case {
    const char* name;
    std::optional<QString> active;
  };
  for (const Case& c :
       {Case{"no active look", std::nullopt}, Case{"a look saved without measurements", bare.id},
        Case{"an id no look has", QStringLiteral("deleted-look")}}) {
    SCOPED_TRACE(c.name);
    state.styleProfileID = c.active;
    ASSERT_TRUE(ReferenceLook::referenceColour(state));
    EXPECT_EQ(ReferenceLook::referenceColour(state)->meanIRE, 71);
  }

  // The sources read afresh: a new analysis is seen at the next call.
  session->lastAnalysis = ReferenceTools::LastAnalysis{measuredAt(12), QString()};
  EXPECT_EQ(ReferenceLook::referenceRead(state)->median, 12);
}

}  // namespace
