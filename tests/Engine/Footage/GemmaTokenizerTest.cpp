// The text encoder's tokenizer: reading tokenizer.json, normalising a
// phrase, byte fallback, merges by rank and the fixed-length row.

#include "Engine/Footage/GemmaTokenizer.h"
#include "Platform/Vision/VisualSearchError.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

class GemmaTokenizerTestPeer {
 public:
  static int rank(const GemmaTokenizer& t, const QString& key) { return t.ranks_.value(key, -1); }
};

namespace {

using Ids = std::vector<int32_t>;

// A small vocabulary with the special tokens, letters, a few merged words
// and some byte symbols; the merges build "hello" in three steps.
QJsonObject tokenizerModel() {
  QJsonObject vocab{{"<pad>", 0},
                    {"<eos>", 1},
                    {"<bos>", 2},
                    {"<unk>", 3},
                    {"h", 10},
                    {"e", 11},
                    {"l", 12},
                    {"o", 13},
                    {"w", 14},
                    {"r", 15},
                    {"d", 16},
                    {"\u2581", 17},
                    {"a", 18},
                    {"b", 19},
                    {"c", 25},
                    {"x", 26},
                    {"y", 27},
                    {"z", 28},
                    {"i", 40},
                    {"\u00e0", 41},
                    {"he", 20},
                    {"ll", 21},
                    {"hell", 22},
                    {"hello", 23},
                    {"\u2581\u2581", 24},
                    {"yz", 29},
                    {"xy", 33},
                    {"<0xF0>", 30},
                    {"<0x9F>", 31},
                    {"<0x09>", 32},
                    {"q", "not a number"}};
  const QJsonArray merges{
      "h e",                           // 0
      "l l",                           // 1
      QJsonArray{"he", "ll"},          // 2
      "hell o",                        // 3
      QJsonArray{"\u2581", "\u2581"},  // 4
      QJsonArray{"a", "b", "c"},       // 5: three strings, skipped
      "e l",                           // 6: keeps its own index
      42,                              // 7: not a merge, skipped
      "x y",                           // 8
      "y z",                           // 9
      "x y",                           // 10: the later duplicate wins
      QJsonArray{"a"},                 // 11: one string, skipped
  };
  return QJsonObject{{"version", "1.0"},
                     {"normalizer", QJsonObject{{"type", "Replace"}}},
                     {"model", QJsonObject{{"type", "BPE"}, {"vocab", vocab}, {"merges", merges}}}};
}

class GemmaTokenizerTest : public ::testing::Test {
 protected:
  QString write(const QByteArray& bytes) {
    const QString path = dir_.filePath("tokenizer.json");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
  }
  QString write(const QJsonObject& object) { return write(QJsonDocument(object).toJson()); }

  QTemporaryDir dir_;
};

Ids tokenRow(Ids ids, size_t length) {
  ids.resize(length, 0);
  return ids;
}

Ids repeatedIds(int32_t id, size_t count) { return Ids(count, id); }

TEST_F(GemmaTokenizerTest, PhrasesAreNormalisedSplitMergedAndMapped) {
  const GemmaTokenizer tokenizer(write(tokenizerModel()));
  EXPECT_EQ(tokenizer.eos(), 1);
  EXPECT_EQ(tokenizer.pad(), 0);

  struct Case {
    const char* name;
    QString text;
    Ids ids;  // before the end-of-sequence id
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"only whitespace and newlines", " \n \t \r\n ", {}},
      {"outer spaces go, the inner one becomes U+2581",
       "  Hello World  ",
       {23, 17, 14, 13, 15, 12, 16}},
      {"two spaces become two marks, then merge", "hello  world", {23, 24, 14, 13, 15, 12, 16}},
      {"three marks: the leftmost pair merges first",
       "hello   world",
       {23, 24, 17, 14, 13, 15, 12, 16}},
      {"leftmost of equal ranks", "lll", {21, 12}},
      {"lowest rank before leftmost", "ell", {11, 21}},
      {"a joined symbol outside the vocabulary is unknown", "el", {3}},
      {"the later duplicate merge's rank wins", "xyz", {26, 29}},
      {"a three-string merge is not applied", "abc", {18, 19, 25}},
      {"an emoji outside the vocabulary: four byte symbols", "\U0001F642", {30, 31, 3, 3}},
      {"an inner tab stays, as its byte symbol", "hello\tworld", {23, 32, 14, 13, 15, 12, 16}},
      {"an inner newline stays, unknown here", "hello\nworld", {23, 3, 14, 13, 15, 12, 16}},
      {"outer newlines and tabs go", "\n  Hello \t\n", {23}},
      // U+0130 lower-cases to "i" and a combining dot (CC 87, not in the
      // vocabulary); a value that is not a number is id 0.
      {"full lower-casing", "\u00c0\u0130Q", {41, 40, 3, 3, 0}},
      {"merging happens before the cut", QString("he").repeated(40), repeatedIds(20, 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ids expected = c.ids;
    expected.push_back(1);
    EXPECT_EQ(tokenizer.encode(c.text, 64), tokenRow(expected, 64));
  }
}

TEST_F(GemmaTokenizerTest, RowsAreCutToLengthMinusOneAndClosedByEos) {
  const GemmaTokenizer tokenizer(write(tokenizerModel()));
  struct Case {
    int symbols;
    Ids ids;
  };
  const Case cases[] = {
      {100,
       [] {
         Ids ids = repeatedIds(14, 63);
         ids.push_back(1);
         return ids;
       }()},
      {63,
       [] {
         Ids ids = repeatedIds(14, 63);
         ids.push_back(1);
         return ids;
       }()},
      {62,
       [] {
         Ids ids = repeatedIds(14, 62);
         ids.push_back(1);
         ids.push_back(0);
         return ids;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbols);
    EXPECT_EQ(tokenizer.encode(QString("w").repeated(c.symbols), 64), c.ids);
  }
  EXPECT_EQ(tokenizer.encode("hello world", 1), (Ids{1}));
  EXPECT_EQ(tokenizer.encode("hello", 3), (Ids{23, 1, 0}));
}

TEST_F(GemmaTokenizerTest, MissingEosAndUnkFallBackToOneAndThree) {
  const GemmaTokenizer tokenizer(
      write(QJsonObject{{"model", QJsonObject{{"vocab", QJsonObject{{"a", 5}, {"<pad>", 0}}},
                                              {"merges", QJsonArray{}}}}}));
  EXPECT_EQ(tokenizer.eos(), 1);
  EXPECT_EQ(tokenizer.encode("ab\U0001F642", 8), (Ids{5, 3, 3, 3, 3, 3, 1, 0}));
}

TEST_F(GemmaTokenizerTest, SkippedMergesKeepTheirPlaceInTheRanks) {
  const GemmaTokenizer tokenizer(write(tokenizerModel()));
  EXPECT_EQ(GemmaTokenizerTestPeer::rank(tokenizer, "h e"), 0);
  EXPECT_EQ(GemmaTokenizerTestPeer::rank(tokenizer, "he ll"), 2);
  EXPECT_EQ(GemmaTokenizerTestPeer::rank(tokenizer, "e l"), 6);
  EXPECT_EQ(GemmaTokenizerTestPeer::rank(tokenizer, "y z"), 9);
  EXPECT_EQ(GemmaTokenizerTestPeer::rank(tokenizer, "x y"), 10);
  EXPECT_EQ(GemmaTokenizerTestPeer::rank(tokenizer, "a b"), -1);
  EXPECT_EQ(GemmaTokenizerTestPeer::rank(tokenizer, "a b c"), -1);
}

TEST_F(GemmaTokenizerTest, UnreadableFilesFailWithTheirReason) {
  using Kind = VisualSearchError::Kind;
  const QString unreadable = "Tokenizer problem: unreadable tokenizer.json";
  struct Case {
    const char* name;
    std::optional<QByteArray> content;  // none: no file at all
    Kind kind;
    QString description;  // exact, or the start of it for the io cases
  };
  const Case cases[] = {
      {"no file", std::nullopt, Kind::io, "tokenizer.json: No such file or directory"},
      {"not JSON", "{\"model\": {\"vocab\": {", Kind::io, "tokenizer.json: "},
      {"top level not an object", "[1, 2]", Kind::tokenizer, unreadable},
      {"no model", "{}", Kind::tokenizer, unreadable},
      {"model not an object", R"({"model": []})", Kind::tokenizer, unreadable},
      {"no vocabulary", R"({"model": {"merges": []}})", Kind::tokenizer, unreadable},
      {"vocabulary not an object", R"({"model": {"vocab": [], "merges": []}})", Kind::tokenizer,
       unreadable},
      {"no merges", R"({"model": {"vocab": {"a": 1}}})", Kind::tokenizer, unreadable},
      {"merges not an array", R"({"model": {"vocab": {}, "merges": {}}})", Kind::tokenizer,
       unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(dir_.filePath("tokenizer.json"));
    const QString path = c.content ? write(*c.content) : dir_.filePath("tokenizer.json");
    try {
      GemmaTokenizer tokenizer(path);
      ADD_FAILURE() << "no error";
    } catch (const VisualSearchError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      if (c.kind == Kind::io) {
        EXPECT_TRUE(e.description().startsWith(c.description)) << e.description().toStdString();
        EXPECT_GT(e.description().size(), QString("tokenizer.json: ").size());
      } else {
        EXPECT_EQ(e.description(), c.description);
      }
    }
  }
}

}  // namespace
