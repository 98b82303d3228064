// Replays every seed (fuzz/corpus/<target>/) and every past finding
// (fuzz/findings/<target>/) through the fuzz targets' entry points, so a
// reader that breaks a property on a known input fails here, without clang.

#include "fuzz/FuzzTargets.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace {

struct PropertyBroken : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Target {
  const char* name;  // the folder name under fuzz/corpus and fuzz/findings
  QorFuzz::Entry entry;
};

const Target kTargets[] = {
    {"project_reader", QorFuzz::projectReader},
    {"event_stream", QorFuzz::eventStream},
    {"motion_reader", QorFuzz::motionReader},
    {"signin_request", QorFuzz::signInRequest},
    {"account_records", QorFuzz::accountRecords},
    {"cube_reader", QorFuzz::cubeReader},
    {"conversation_file", QorFuzz::conversationFile},
    {"mcp_http_request", QorFuzz::mcpHttpRequest},
    {"speech_reply", QorFuzz::speechReply},
    {"vavoz_reply", QorFuzz::vavozReply},
    {"footage_notes", QorFuzz::footageNotes},
    {"index_reply", QorFuzz::indexReply},
    {"matte_files", QorFuzz::matteFiles},
    {"visual_index_file", QorFuzz::visualIndexFile},
    {"source_manifest", QorFuzz::sourceManifest},
    {"tokenizer", QorFuzz::tokenizer},
    {"saved_look", QorFuzz::savedLook},
    {"measurement_records", QorFuzz::measurementRecords},
    {"voice_registry", QorFuzz::voiceRegistry},
    {"pixel_records", QorFuzz::pixelRecords},
    {"study_records", QorFuzz::studyRecords},
    {"hosted_sound_reply", QorFuzz::hostedSoundReply},
    {"hosted_video_reply", QorFuzz::hostedVideoReply},
    {"hosted_mask_reply", QorFuzz::hostedMaskReply},
};

void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

QStringList inputsUnder(const QString& folder) {
  QStringList paths;
  const QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) paths << dir.filePath(name);
  return paths;
}

class FuzzReplay : public ::testing::TestWithParam<Target> {};

}  // namespace

void QorFuzz::fail(const char* property) { throw PropertyBroken(property); }

TEST_P(FuzzReplay, SeedsAndFindingsKeepEveryProperty) {
  const Target& target = GetParam();
  const QString root = QStringLiteral(QOR_FUZZ_DIR);
  const QStringList seeds = inputsUnder(root + "/corpus/" + target.name);
  ASSERT_FALSE(seeds.isEmpty()) << "no seed corpus for " << target.name;
  const QStringList inputs = seeds + inputsUnder(root + "/findings/" + target.name);
  for (const QString& path : inputs) {
    SCOPED_TRACE(path.toStdString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    try {
      target.entry(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    } catch (const PropertyBroken& e) {
      ADD_FAILURE() << "property broken: " << e.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) {
                           return std::string(info.param.name);
                         });
