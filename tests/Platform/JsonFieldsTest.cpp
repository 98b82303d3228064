#include "Platform/JsonFields.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

struct Sample {
  double zeta = 0;
  std::optional<QString> alpha;
  qint64 mid = 7;
  bool written = false;
  QList<double> nested;

  QJsonObject toJson() const;
  void writeJson(JsonTextWriter& writer) const;
  static Sample fromJson(const JsonReader& reader);
};

// Table order is not key order, so the text writer must sort.
const JsonFields<Sample>& sampleFields() {
  using namespace JsonFieldKinds;
  using S = Sample;
  static const JsonFields<S> fields{
      required<&S::zeta>("zeta"),
      optional<&S::alpha>("alpha"),
      valueOr<&S::mid>("mid"),
      writtenOnly<&S::written>("written"),
      {"b/slash",
       [](S& s, const JsonReader& r, const QString& k) {
         s.nested = r.listOr<double>(
             k, [](const QJsonValue& v, const QString& path) { return jsonDouble(v, path); });
       },
       [](const S& s, QJsonObject& o, const QString& k) {
         QJsonArray a;
         for (const double v : s.nested) a.append(v);
         o.insert(k, a);
       },
       [](const S& s, JsonTextWriter& w, JsonKey k) {
         w.key(k);
         w.beginArray();
         for (const double v : s.nested) w.value(v);
         w.endArray();
       }},
  };
  return fields;
}

QJsonObject Sample::toJson() const { return sampleFields().toJson(*this); }
void Sample::writeJson(JsonTextWriter& writer) const { sampleFields().write(*this, writer); }
Sample Sample::fromJson(const JsonReader& reader) {
  Sample s;
  sampleFields().read(s, reader);
  return s;
}

QByteArray textOf(const Sample& s) {
  JsonTextWriter w;
  s.writeJson(w);
  return w.take();
}

// The text writer gives the compact text of toJson() (with "/" as "\/", as
// the writer always writes it) whatever is set; the
// reader reads back what was written, except a written-only member.
TEST(JsonFields, BothWritersAgreeAndTheReaderReadsThemBack) {
  struct Case {
    const char* name;
    Sample sample;
  };
  const std::vector<Case> cases{
      {"defaults", Sample{}},
      {"every member set", Sample{2.5, QStringLiteral("a/b \"q\""), -3, true, {1, 0.1}}},
      {"optional unset, list empty", Sample{1e300, std::nullopt, 0, false, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject object = c.sample.toJson();
    EXPECT_EQ(textOf(c.sample),
              QJsonDocument(object).toJson(QJsonDocument::Compact).replace("/", "\\/"));
    EXPECT_EQ(object.contains("alpha"), c.sample.alpha.has_value());
    const Sample back = Sample::fromJson(JsonReader(object, QStringLiteral("s")));
    EXPECT_EQ(back.zeta, c.sample.zeta);
    EXPECT_EQ(back.alpha, c.sample.alpha);
    EXPECT_EQ(back.mid, c.sample.mid);
    EXPECT_EQ(back.nested, c.sample.nested);
    EXPECT_FALSE(back.written);  // never read back
  }
}

// Missing keys take the declared value; the first failing key in table
// order is the one reported.
TEST(JsonFields, ReadsInTableOrder) {
  const Sample fallback = Sample::fromJson(JsonReader(QJsonObject{{"zeta", 1}}, "s"));
  EXPECT_EQ(fallback.mid, 7);
  EXPECT_FALSE(fallback.alpha);
  const QJsonObject bad{{"alpha", 3}, {"mid", "x"}};  // "zeta" missing comes first
  try {
    Sample::fromJson(JsonReader(bad, QStringLiteral("s")));
    FAIL() << "read a sample without zeta";
  } catch (const JsonDecodeError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("s.zeta: missing required key"));
  }
}

}  // namespace
