#include "Engine/Project/ProjectEncoder.h"

#include "Engine/Model/ModelJson.h"
#include "Engine/Project/JsonTextWriter.h"

#include <QThread>

#include <algorithm>
#include <array>
#include <future>
#include <vector>

namespace ProjectEncoder {

namespace {

// Record writers for the lists that grow with the timeline, member for
// member what each record's toJson() holds, keys in sorted order. Nested
// records of their own (grades, effects, transforms) go through toJson().

using Key = QLatin1StringView;

void writeEnvelope(JsonTextWriter& w, const QList<GainPoint>& points) {
  w.beginArray();
  for (const GainPoint& p : points) {
    w.beginObject();
    w.key(Key("curve"));
    w.value(p.curve);
    w.key(Key("level"));
    w.value(p.level);
    w.key(Key("t"));
    w.value(p.t);
    w.endObject();
  }
  w.endArray();
}

void writeRecord(JsonTextWriter& w, const VideoClip& c) {
  w.beginObject();
  w.key(Key("blendMode"));
  w.value(blendModeRawValue(c.blendMode));
  w.key(Key("effects"));
  w.beginArray();
  for (const ClipEffect& e : c.effects) w.value(e.toJson());
  w.endArray();
  w.key(Key("fadeIn"));
  w.value(c.fadeIn);
  w.key(Key("fadeOut"));
  w.value(c.fadeOut);
  if (c.gain) {
    w.key(Key("gain"));
    writeEnvelope(w, *c.gain);
  }
  w.key(Key("gainDb"));
  w.value(c.gainDb);
  if (c.genSpec) {
    w.key(Key("genSpec"));
    w.value(c.genSpec->toJson());
  }
  w.key(Key("grade"));
  w.value(c.grade.toJson());
  w.key(Key("id"));
  w.value(uuidText(c.id));
  w.key(Key("isMuted"));
  w.value(c.isMuted);
  w.key(Key("isProvisional"));
  w.value(c.isProvisional);
  w.key(Key("label"));
  w.value(clipLabelRawValue(c.label));
  if (c.linkID) {
    w.key(Key("linkID"));
    w.value(uuidText(*c.linkID));
  }
  w.key(Key("name"));
  w.value(c.name);
  w.key(Key("opacity"));
  w.value(c.opacity);
  w.key(Key("sourceDuration"));
  w.value(c.sourceDuration);
  w.key(Key("sourceStart"));
  w.value(c.sourceStart);
  w.key(Key("sourceURL"));
  w.value(urlText(c.sourceURL));
  w.key(Key("speed"));
  w.value(c.speed);
  w.key(Key("timelineStart"));
  w.value(c.timelineStart);
  w.key(Key("track"));
  w.value(c.track);
  if (c.transform) {
    w.key(Key("transform"));
    w.value(c.transform->toJson());
  }
  w.key(Key("volume"));
  w.value(c.volume);
  w.endObject();
}

void writeRecord(JsonTextWriter& w, const AudioClip& a) {
  w.beginObject();
  w.key(Key("fadeIn"));
  w.value(a.fadeIn);
  w.key(Key("fadeOut"));
  w.value(a.fadeOut);
  if (a.gain) {
    w.key(Key("gain"));
    writeEnvelope(w, *a.gain);
  }
  w.key(Key("gainDb"));
  w.value(a.gainDb);
  w.key(Key("id"));
  w.value(uuidText(a.id));
  w.key(Key("isMuted"));
  w.value(a.isMuted);
  w.key(Key("isProvisional"));
  w.value(a.isProvisional);
  w.key(Key("label"));
  w.value(clipLabelRawValue(a.label));
  if (a.linkID) {
    w.key(Key("linkID"));
    w.value(uuidText(*a.linkID));
  }
  w.key(Key("name"));
  w.value(a.name);
  w.key(Key("sourceDuration"));
  w.value(a.sourceDuration);
  w.key(Key("sourceStart"));
  w.value(a.sourceStart);
  w.key(Key("sourceURL"));
  w.value(urlText(a.sourceURL));
  w.key(Key("timelineStart"));
  w.value(a.timelineStart);
  w.key(Key("track"));
  w.value(a.track);
  w.key(Key("volume"));
  w.value(a.volume);
  w.endObject();
}

void writeRecord(JsonTextWriter& w, const Marker& m) {
  w.beginObject();
  w.key(Key("id"));
  w.value(uuidText(m.id));
  w.key(Key("name"));
  w.value(m.name);
  w.key(Key("time"));
  w.value(m.time);
  w.endObject();
}

void writeRecord(JsonTextWriter& w, const MotionClip& m) { w.value(m.toJson()); }

// Long lists are written in runs on several threads (the records are only
// read), the runs joined in order.
constexpr qsizetype kRecordsPerRun = 1000;

template <class List>
void writeRecords(JsonTextWriter& w, const List& records) {
  w.beginArray();
  const qsizetype n = records.size();
  const qsizetype runs =
      std::clamp<qsizetype>(n / kRecordsPerRun, 1, std::max(QThread::idealThreadCount(), 1));
  const auto writeRun = [&](qsizetype run) {
    const qsizetype from = n * run / runs;
    const qsizetype to = n * (run + 1) / runs;
    JsonTextWriter part = JsonTextWriter::continuing(w, from);
    for (qsizetype i = from; i < to; ++i) writeRecord(part, records.at(i));
    return part;
  };
  std::vector<std::future<JsonTextWriter>> others;
  for (qsizetype run = 1; run < runs; ++run)
    others.push_back(std::async(std::launch::async, writeRun, run));
  w.append(writeRun(0), n / runs);
  for (qsizetype run = 1; run < runs; ++run)
    w.append(others[size_t(run - 1)].get(), n * (run + 1) / runs - n * run / runs);
  w.endArray();
}

// The document object: the small members from toJsonExceptRecordLists(),
// the record lists streamed, every key in QJsonObject's sorted order.
void writeState(JsonTextWriter& w, const ProjectState& state, const QJsonObject& rest) {
  struct Streamed {
    QLatin1StringView key;
    void (*write)(JsonTextWriter&, const ProjectState&);
  };
  static const std::array<Streamed, 4> lists{{
      {QLatin1StringView("audio"),
       [](JsonTextWriter& w, const ProjectState& s) { writeRecords(w, s.audio); }},
      {QLatin1StringView("clips"),
       [](JsonTextWriter& w, const ProjectState& s) { writeRecords(w, s.clips); }},
      {QLatin1StringView("markers"),
       [](JsonTextWriter& w, const ProjectState& s) { writeRecords(w, s.markers); }},
      {QLatin1StringView("motions"),
       [](JsonTextWriter& w, const ProjectState& s) { writeRecords(w, s.motions); }},
  }};
  w.beginObject();
  auto member = rest.constBegin();
  size_t next = 0;
  while (member != rest.constEnd() || next < lists.size()) {
    if (next < lists.size() && (member == rest.constEnd() || lists[next].key < member.key())) {
      w.key(lists[next].key);
      lists[next].write(w, state);
      ++next;
    } else {
      w.key(member.key());
      w.value(member.value());
      ++member;
    }
  }
  w.endObject();
}

QByteArray write(JsonTextWriter::Form form, const ProjectState& state, const QJsonObject& rest,
                 bool* nonFinite, qsizetype* indentedSize, qsizetype reserve) {
  JsonTextWriter w(form, reserve);
  w.beginObject();
  w.key(QLatin1StringView("state"));
  writeState(w, state, rest);
  w.key(QLatin1StringView("version"));
  w.value(qint64(1));
  w.endObject();
  *nonFinite = w.hasNonFinite();
  *indentedSize = w.indentedSize();
  return w.take();
}

}  // namespace

std::optional<QByteArray> encode(const ProjectState& state, qsizetype prettyLimit) {
  const QJsonObject rest = state.toJsonExceptRecordLists();
  bool nonFinite = false;
  qsizetype indentedSize = 0;
  // The compact form first: it also measures the indented one.
  QByteArray compact =
      write(JsonTextWriter::Form::compact, state, rest, &nonFinite, &indentedSize, 0);
  if (nonFinite) return std::nullopt;
  if (indentedSize > prettyLimit) return compact;
  return write(JsonTextWriter::Form::indented, state, rest, &nonFinite, &indentedSize,
               indentedSize);
}

}  // namespace ProjectEncoder
