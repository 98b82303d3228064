#include "Engine/Project/ProjectEncoder.h"

#include "Engine/Model/MotionClip.h"
#include "Platform/JsonTextWriter.h"

#include <QThread>

#include <algorithm>
#include <array>
#include <future>
#include <vector>

namespace ProjectEncoder {

namespace {

// Each record writes its own text (writeJson(), driven by the same field
// table as its reader and toJson()); this file adds only the envelope, the
// document's small members and the order of the streamed lists.

// Long lists are written in runs on several threads (the records are only
// read), the runs joined in order.
constexpr qsizetype kRecordsPerRun = 1000;
// The records a run writes before it sizes its text for the rest.
constexpr qsizetype kSampledRecords = 16;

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
    // Sized from its first records, with a quarter to spare, so that the
    // text is not moved each time it doubles.
    const qsizetype sampled = std::min(to, from + kSampledRecords);
    qsizetype i = from;
    for (; i < sampled; ++i) records.at(i).writeJson(part);
    if (i < to) part.reserve(part.size() / (i - from) * (to - i) * 5 / 4);
    for (; i < to; ++i) records.at(i).writeJson(part);
    return part;
  };
  std::vector<std::future<JsonTextWriter>> others;
  for (qsizetype run = 1; run < runs; ++run)
    others.push_back(std::async(std::launch::async, writeRun, run));
  std::vector<JsonTextWriter> parts;
  parts.reserve(size_t(runs));
  parts.push_back(writeRun(0));
  for (auto& other : others) parts.push_back(other.get());
  qsizetype bytes = 0;
  for (const JsonTextWriter& part : parts) bytes += part.size();
  w.reserve(bytes + 1);
  for (qsizetype run = 0; run < runs; ++run)
    w.append(std::move(parts[size_t(run)]), n * (run + 1) / runs - n * run / runs);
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

QByteArray writeCompact(const ProjectState& state, const QJsonObject& rest, bool* nonFinite,
                        qsizetype* indentedSize) {
  JsonTextWriter w;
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
  // The compact form first: it also measures the indented one, which is
  // then laid out from it when small enough.
  QByteArray compact = writeCompact(state, rest, &nonFinite, &indentedSize);
  if (nonFinite) return std::nullopt;
  if (indentedSize > prettyLimit) return compact;
  return JsonTextWriter::indent(compact, indentedSize);
}

}  // namespace ProjectEncoder
