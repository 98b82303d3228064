#include "Engine/Project/ProjectEncoder.h"

#include "Engine/Project/JsonTextWriter.h"

#include <array>

namespace ProjectEncoder {

namespace {

template <class List>
void writeRecords(JsonTextWriter& w, const List& records) {
  w.beginArray();
  for (const auto& record : records) w.value(record.toJson());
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
