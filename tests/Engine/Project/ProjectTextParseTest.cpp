#include "Engine/Project/ProjectFile.h"
#include "Engine/Project/ProjectTextParse.h"
#include "ProjectFixtures.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonObject>

#include <vector>

namespace {

// Runs this short make every list below cut into several runs.
constexpr qsizetype kTinyRuns = 8;

struct Parsed {
  QJsonDocument doc;
  QJsonParseError error{};
};

Parsed inOnePiece(const QByteArray& text) {
  Parsed p;
  p.doc = QJsonDocument::fromJson(text, &p.error);
  return p;
}

Parsed inRuns(const QByteArray& text, int threads) {
  Parsed p;
  p.doc = ProjectTextParse::parse(text, &p.error, threads, kTinyRuns);
  return p;
}

void expectSameAsOnePiece(const QByteArray& text) {
  const Parsed whole = inOnePiece(text);
  for (const int threads : {1, 2, 3, 5}) {
    SCOPED_TRACE(threads);
    const Parsed split = inRuns(text, threads);
    EXPECT_EQ(split.error.error, whole.error.error);
    EXPECT_EQ(split.error.offset, whole.error.offset);
    EXPECT_EQ(split.doc, whole.doc);
  }
}

ProjectState documentOf(int clips) {
  ProjectState s;
  for (int i = 0; i < clips; ++i) {
    VideoClip v = ProjectFixtures::videoClip(i * 4, 4, i % 3);
    v.name = QStringLiteral("Shot %1").arg(i);
    s.clips.append(v);
    if (i % 2 == 0) s.audio.append(ProjectFixtures::audioClip(i * 4, 4, i % 2));
    if (i % 4 == 0) s.motions.append(ProjectFixtures::motionClip(i * 4, 2));
  }
  for (int i = 0; i < 10; ++i)
    s.markers.append(Marker{QUuid::createUuid(), double(i), QStringLiteral("Beat %1").arg(i)});
  return s;
}

QByteArray compactTextOf(const ProjectState& s) {
  return QJsonDocument(QJsonObject{{"state", s.toJson()}, {"version", 1}})
      .toJson(QJsonDocument::Compact);
}

TEST(ProjectTextParse, SavedFilesReadAsInOnePiece) {
  ProjectState tricky = documentOf(12);
  // Names that look like the structure the lists are cut at.
  tricky.clips[3].name = QStringLiteral("},{\"clips\":[\"x\"]");
  tricky.clips[4].name = QStringLiteral("back\\slash \" quote ] ,");
  tricky.clips[5].name = QStringLiteral("caf\u00e9 \u2014 \U0001F3AC");
  struct Case {
    const char* name;
    QByteArray text;
  };
  const std::vector<Case> cases{
      {"indented", ProjectFile::encode(documentOf(40))},
      {"compact", compactTextOf(documentOf(40))},
      {"strings that look like structure", ProjectFile::encode(tricky)},
      {"strings that look like structure, compact", compactTextOf(tricky)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectSameAsOnePiece(c.text);
    EXPECT_EQ(inRuns(c.text, 4).doc.object().value("state").toObject().value("clips").toArray(),
              inOnePiece(c.text).doc.object().value("state").toObject().value("clips").toArray());
  }
}

TEST(ProjectTextParse, AnyOtherTextReadsAsInOnePiece) {
  // Four elements per list so that every case is cut into runs.
  const QByteArray clips = R"([{"a":1},{"a":"2"},{"a":[3]},{"a":{"b":4}}])";
  const auto inState = [&](const QByteArray& state) {
    return QByteArray(R"({"state":{)") + state + R"(},"version":1})";
  };
  QByteArray deep;
  for (int i = 0; i < 1100; ++i) deep += '[';
  for (int i = 0; i < 1100; ++i) deep += ']';
  struct Case {
    const char* name;
    QByteArray text;
  };
  const std::vector<Case> cases{
      {"plain", inState(R"("clips":)" + clips + R"(,"name":"x")")},
      {"every list", inState(R"("audio":)" + clips + R"(,"clips":)" + clips + R"(,"markers":)" +
                             clips + R"(,"motions":)" + clips)},
      {"scalars and nesting as elements",
       inState(R"("markers":[1,2.5e3,"s",true,null,[1,[2]],{"k":{}},-0])")},
      {"spacing around the commas",
       inState("\"clips\" :\r\n [ {\"a\":1}\t,\n{\"a\":2} ,{\"a\":3}\n,\t{\"a\":4} \r\n]")},
      {"empty list", inState(R"("clips":[ ],"audio":)" + clips)},
      {"a list that is no array", inState(R"("clips":3,"audio":)" + clips)},
      {"a list key twice", inState(R"("clips":)" + clips + R"(,"clips":[{"b":1},{"b":2}])")},
      {"a list key written with an escape",
       inState(R"("clips":)" + clips + R"(,"cl\u0069ps":[{"b":1},{"b":2}])")},
      {"state twice", R"({"state":{"clips":)" + clips + R"(},"state":{"clips":[]}})"},
      {"lists outside state", R"({"clips":)" + clips + R"(,"state":{}})"},
      {"a byte order mark", "\xEF\xBB\xBF" + inState(R"("clips":)" + clips)},
      {"a document that is an array", "[" + clips + "," + clips + "]"},
      {"a trailing comma in a list", inState(R"("clips":[{"a":1},{"a":2},{"a":3},])")},
      {"a missing comma in a list", inState(R"("clips":[{"a":1},{"a":2} {"a":3},{"a":4}])")},
      {"a broken element late in a list", inState(R"("clips":[{"a":1},{"a":2},{"a":3},{"a":}])")},
      {"an unterminated string in a list", inState(R"("clips":[{"a":1},{"a":2},{"a":"3}])")},
      {"nesting past the parser's limit in a list",
       inState(R"("clips":[{"a":1},{"a":2},{"a":3},)" + deep + "]")},
      {"an unclosed list", R"({"state":{"clips":[{"a":1},{"a":2},{"a":3})"},
      {"text after the document", inState(R"("clips":)" + clips) + " x"},
      {"a broken value after the lists", inState(R"("clips":)" + clips + R"(,"name":tru)")},
      {"a key that is not a string", inState(R"("clips":)" + clips + R"(,name:1)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectSameAsOnePiece(c.text);
  }
}

// A document read from text parsed in runs reads, fails and names its first
// failing record exactly as one read from the text parsed in one piece,
// with the bad records next to where the runs are cut.
TEST(ProjectTextParse, BadRecordsAtRunBoundariesFailAsInOnePiece) {
  const ProjectState good = documentOf(60);
  const QJsonObject goodState = good.toJson();
  struct Case {
    const char* name;
    const char* list;
    std::vector<int> broken;  // records whose "sourceDuration" is a string
  };
  const std::vector<Case> cases{
      {"none", "clips", {}},
      {"one in the middle of the clips", "clips", {29, 30}},
      {"clips around every third", "clips", {19, 20, 40, 41}},
      {"the last sound", "audio", {29}},
      {"the first and the last clip", "clips", {59, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject state = goodState;
    QJsonArray list = state.value(c.list).toArray();
    for (const int i : c.broken) {
      QJsonObject record = list.at(i).toObject();
      record.insert("sourceDuration", "four");
      list.replace(i, record);
    }
    state.insert(c.list, list);
    const QByteArray text = QJsonDocument(QJsonObject{{"state", state}, {"version", 1}})
                                .toJson(QJsonDocument::Indented);
    QString wholeError;
    const auto whole =
        ProjectState::decode(inOnePiece(text).doc.object().value("state").toObject(), &wholeError);
    for (const int threads : {2, 3, 5}) {
      SCOPED_TRACE(threads);
      QString splitError;
      const auto split = ProjectState::decode(
          inRuns(text, threads).doc.object().value("state").toObject(), &splitError);
      EXPECT_EQ(split.has_value(), whole.has_value());
      EXPECT_EQ(splitError, wholeError);
      if (split && whole) {
        EXPECT_EQ(split->clips, whole->clips);
        EXPECT_EQ(split->audio, whole->audio);
        EXPECT_EQ(split->motions, whole->motions);
        EXPECT_EQ(split->markers, whole->markers);
      }
    }
    EXPECT_EQ(whole.has_value(), c.broken.empty()) << wholeError.toStdString();
  }
}

}  // namespace
