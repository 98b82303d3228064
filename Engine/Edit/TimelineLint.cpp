#include "Engine/Edit/TimelineLint.h"

#include "Engine/Edit/TimelineLintKeys.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Speech/SpeechGuard.h"

#include <QHash>
#include <QJsonArray>
#include <QLocale>
#include <QMap>

#include <algorithm>
#include <cmath>

namespace TimelineLint {

namespace K = TimelineLintKeys;
using DocumentQueries::Span;

namespace {

constexpr double kGapSlack = 0.01;       // gaps and overlaps up to this are ignored
constexpr double kDesync = 0.02;         // linked starts further apart drift
constexpr double kUnitSpeed = 0.001;     // speed within this of 1 plays at 1
constexpr double kDurationSlack = 0.05;  // linked source lengths further apart differ
constexpr double kShortestV1Clip = 0.3;
constexpr double kEdgeMargin = 0.05;  // edges this close to the media's ends are not checked

double rounded(double x, double unit) { return std::round(x * unit) / unit; }
double r(double x) { return rounded(x, 1000); }

void sortByStart(QList<Span>& spans) {
  std::stable_sort(spans.begin(), spans.end(),
                   [](const Span& a, const Span& b) { return a.start < b.start; });
}

QJsonObject violation(QLatin1StringView type, double at) {
  QJsonObject v;
  v.insert(K::type, type);
  v.insert(K::atSeconds, r(at));
  return v;
}

void addOverlaps(const ProjectState& state, QJsonArray& out) {
  // Tracks below the declared count (at least track 0), visited in order.
  // Only tracks holding items are visited, so a damaged document's huge
  // count costs nothing.
  const qint64 tracks = std::max<qint64>(1, state.videoTrackCount);
  QMap<qint64, QList<Span>> byTrack;
  for (const VideoClip& c : state.clips)
    if (c.track >= 0 && c.track < tracks)
      byTrack[c.track].append({c.timelineStart, c.timelineEnd()});
  for (const MotionClip& m : state.motions)
    if (m.track >= 0 && m.track < tracks)
      byTrack[m.track].append({m.timelineStart, m.timelineEnd()});
  for (auto track = byTrack.begin(); track != byTrack.end(); ++track) {
    const qint64 i = track.key();
    QList<Span>& spans = track.value();
    sortByStart(spans);
    // Each item is compared with every earlier item that still covers it,
    // not only with its direct predecessor.
    std::optional<double> coveredUntil;
    for (const Span& s : spans) {
      if (coveredUntil && *coveredUntil > s.start + kGapSlack) {
        QJsonObject v = violation(K::overlap, s.start);
        v.insert(K::track, QStringLiteral("V%1").arg(i + 1));
        out.append(v);
      }
      coveredUntil = coveredUntil ? std::max(*coveredUntil, s.end) : s.end;
    }
  }
}

void addLinks(const ProjectState& state, QJsonArray& out) {
  // The first sound of each link id, found in one pass for this call only.
  QHash<QUuid, const AudioClip*> firstSound;
  for (const AudioClip& a : state.audio)
    if (a.linkID && !firstSound.contains(*a.linkID)) firstSound.insert(*a.linkID, &a);
  for (const VideoClip& c : state.clips) {
    if (!c.linkID) continue;
    const AudioClip* sound = firstSound.value(*c.linkID);
    const QString id = uuidText(c.id);
    if (!sound) {
      QJsonObject v = violation(K::orphanedLink, c.timelineStart);
      v.insert(K::clipId, id);
      out.append(v);
      continue;
    }
    if (std::abs(sound->timelineStart - c.timelineStart) > kDesync) {
      QJsonObject v = violation(K::desyncedLink, c.timelineStart);
      v.insert(K::clipId, id);
      v.insert(K::offsetSeconds, r(sound->timelineStart - c.timelineStart));
      out.append(v);
    }
    if (std::abs(c.speed - 1) < kUnitSpeed &&
        std::abs(sound->sourceDuration - c.sourceDuration) > kDurationSlack) {
      QJsonObject v = violation(K::linkedDurationMismatch, c.timelineStart);
      v.insert(K::clipId, id);
      v.insert(K::pictureSourceSeconds, r(c.sourceDuration));
      v.insert(K::soundSourceSeconds, r(sound->sourceDuration));
      out.append(v);
    }
  }
}

void addMidWordEdges(const ProjectState& state, const MidWordQuery& midWord, QJsonArray& out) {
  const auto edge = [&](QLatin1StringView which, const VideoClip& c, double at) {
    QJsonObject v = violation(K::midWordEdge, at);
    v.insert(K::edge, which);
    v.insert(K::clipId, uuidText(c.id));
    out.append(v);
  };
  // The duration of the first library asset of each file, for this call only.
  QHash<QUrl, double> assetDuration;
  for (const MediaAsset& a : state.library)
    if (!assetDuration.contains(a.url)) assetDuration.insert(a.url, a.duration);
  for (const VideoClip& c : state.clips) {
    if (c.track != 0) continue;
    if (c.sourceStart > kEdgeMargin && midWord(c.sourceStart, c.sourceURL).value_or(false))
      edge(K::edgeIn, c, c.timelineStart);
    const double outPoint = c.sourceStart + c.sourceDuration;
    const auto asset = assetDuration.constFind(c.sourceURL);
    const bool checkOut = asset == assetDuration.cend() || *asset - kEdgeMargin > outPoint;
    if (checkOut && midWord(outPoint, c.sourceURL).value_or(false))
      edge(K::edgeOut, c, c.timelineEnd());
  }
}

// Shortest text that reads back as the same number, with at least one
// digit after the point.
QString decimal(double x) {
  QString text = QString::number(x, 'f', QLocale::FloatingPointShortest);
  if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
  return text;
}

}  // namespace

QList<Span> v1Gaps(const ProjectState& state) {
  QList<Span> spans;
  for (const VideoClip& c : state.clips)
    if (c.track == 0) spans.append({c.timelineStart, c.timelineEnd()});
  for (const MotionClip& m : state.motions)
    if (m.track == 0) spans.append({m.timelineStart, m.timelineEnd()});
  sortByStart(spans);
  QList<Span> gaps;
  double cursor = 0;
  for (const Span& s : spans) {
    if (s.start > cursor + kGapSlack) gaps.append({cursor, s.start});
    cursor = std::max(cursor, s.end);
  }
  return gaps;
}

QJsonObject report(const ProjectState& state, const MidWordQuery& midWord) {
  QJsonArray found;
  for (const Span& g : v1Gaps(state)) {
    QJsonObject v = violation(K::v1Gap, g.start);
    v.insert(K::endSeconds, r(g.end));
    v.insert(K::durationSeconds, r(g.end - g.start));
    found.append(v);
  }
  addOverlaps(state, found);
  addLinks(state, found);
  qint64 v1Clips = 0;
  for (const VideoClip& c : state.clips) {
    if (c.track != 0) continue;
    ++v1Clips;
    if (c.effectiveDuration() < kShortestV1Clip) {
      QJsonObject v = violation(K::fragment, c.timelineStart);
      v.insert(K::clipId, uuidText(c.id));
      v.insert(K::durationSeconds, r(c.effectiveDuration()));
      found.append(v);
    }
  }
  addMidWordEdges(state, midWord ? midWord : MidWordQuery(SpeechGuard::isMidWord), found);

  QJsonObject out;
  out.insert(K::ok, found.isEmpty());
  out.insert(K::totalDurationSeconds, r(DocumentQueries::totalDuration(state)));
  out.insert(K::v1ClipCount, v1Clips);
  out.insert(K::violations, found);
  return out;
}

QSet<QString> fingerprints(const QJsonObject& report) {
  const QJsonValue list = report.value(K::violations);
  if (!list.isArray()) return {};
  const QJsonArray violations = list.toArray();
  for (const QJsonValue& v : violations)
    if (!v.isObject()) return {};
  QSet<QString> prints;
  for (const QJsonValue& v : violations) {
    const QJsonObject o = v.toObject();
    const QJsonValue type = o.value(K::type);
    const QJsonValue at = o.value(K::atSeconds);
    const QString name = type.isString() ? type.toString() : QStringLiteral("?");
    prints.insert(name + QLatin1Char('@') +
                  decimal(rounded(at.isDouble() ? at.toDouble() : 0, 10)));
  }
  return prints;
}

}  // namespace TimelineLint
