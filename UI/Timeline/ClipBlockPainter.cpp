#include "UI/Timeline/ClipBlockPainter.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Library/FilmstripCache.h"
#include "Engine/Library/MediaAvailability.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Motion/MotionScenes.h"
#include "Engine/Project/DocumentQueries.h"
#include "UI/Canvas/MissingMediaLabel.h"
#include "UI/Canvas/MissingMediaText.h"
#include "UI/Timeline/ClipBlock.h"
#include "UI/Timeline/FilmstripLayout.h"
#include "UI/Timeline/WaveformBars.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr qreal kBadgeSpacing = 4;
constexpr qreal kInsertRadius = 7;

QColor alpha(QColor c, qreal a) {
  c.setAlphaF(c.alphaF() * a);
  return c;
}

QPainterPath rounded(const QRectF& r, qreal radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

// The name on its dark rounded box in the bottom-left corner.
void paintName(QPainter& p, const QRectF& r, const QString& name) {
  const QFont font = QorFont::qorMicro();
  const QFontMetricsF fm(font);
  const qreal maxText = std::min(190.0, r.width() - 8) - 10;
  if (maxText <= 0) return;
  const QString shown = fm.elidedText(name, Qt::ElideRight, maxText);
  const QSizeF box(fm.horizontalAdvance(shown) + 10, fm.height() + 5);
  const QRectF boxRect(r.left() + 4, r.bottom() - 4 - box.height(), box.width(), box.height());
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 128));
  p.drawRoundedRect(boxRect, 3, 3);
  p.setFont(font);
  p.setPen(QorColors::fg80);
  p.drawText(boxRect, Qt::AlignCenter, shown);
}

}  // namespace

ClipBlockPainter::OfflineProbe ClipBlockPainter::sharedAvailability() {
  return [](const QUrl& url) { return MediaAvailability::shared().offlineURLs().contains(url); };
}

QString ClipBlockPainter::placeText(const QUrl& url) {
  // The tracker answers from what its last refresh read: nothing is
  // touched on disk while painting.
  return MissingMediaText::placeText(
      url, [](const QUrl& u) { return MediaAvailability::shared().isMounted(u); });
}

std::optional<double> ClipBlockPainter::linkOffset(const QUuid& id, const ProjectState& state) {
  // Each look-up scans the document for the partner: remembered until the
  // document changes, so repaints of an unchanged document (a drag in
  // progress) pay for each linked block once.
  const auto it = linkOffsets_.constFind(id);
  if (it != linkOffsets_.cend()) return *it;
  const std::optional<double> offset = EditorOps::linkOffset(id, state);
  linkOffsets_.insert(id, offset);
  return offset;
}

QRectF ClipBlockPainter::blockRect(const LaneItemIndex::Item& item, const ProjectState& state,
                                   const TimelineMetrics& m) {
  const qreal x = m.x(item.start);
  const qreal w = ClipBlock::width(item.end - item.start, m.pps);
  switch (item.kind) {
    case LaneItemIndex::Kind::video:
    case LaneItemIndex::Kind::motion: {
      const qint64 track = item.kind == LaneItemIndex::Kind::video
                               ? state.clips[item.index].track
                               : state.motions[item.index].track;
      return QRectF(x, m.videoTrackTop(int(track)) + ClipBlock::kInset, w,
                    ClipBlock::height(m.videoLaneHeight()));
    }
    case LaneItemIndex::Kind::audio:
      return QRectF(x, m.audioTrackTop(int(state.audio[item.index].track)) + ClipBlock::kInset, w,
                    std::max(ClipBlock::height(m.audioLaneHeight()), 2.0));
  }
  return {};
}

void ClipBlockPainter::paint(QPainter& p, const QList<LaneItemIndex::Item>& items,
                             const ProjectState& state, const TimelineMetrics& metrics,
                             const EditorUIState& ui, const std::optional<QUuid>& hovered,
                             Pass pass) {
  const QSet<QUuid>& dragging = ui.dragGhost().draggingIDs();
  if (pass != Pass::ghosts)
    for (const auto& item : items)
      if (!dragging.contains(item.id))
        paintItem(p, item, state, metrics, ui, false, hovered == item.id);
  if (dragging.isEmpty() || pass == Pass::rest) return;
  for (const auto& item : items)
    if (dragging.contains(item.id)) paintItem(p, item, state, metrics, ui, true, false);
}

void ClipBlockPainter::paintItem(QPainter& p, const LaneItemIndex::Item& item,
                                 const ProjectState& state, const TimelineMetrics& metrics,
                                 const EditorUIState& ui, bool ghosted, bool hovered) {
  QRectF r = blockRect(item, state, metrics);
  const qreal radius = ClipBlock::cornerRadius(r.width());
  const bool audio = item.kind == LaneItemIndex::Kind::audio;
  if (ghosted) {
    const DragGhost& ghost = ui.dragGhost();
    const qreal step = audio ? metrics.audioPitch() : -metrics.videoPitch();
    const int rows = audio ? ghost.audioRowDelta() : ghost.videoRowDelta();
    r.translate(ghost.dxSeconds() * metrics.pps, rows * step);
  }
  bool locked = false;
  bool selected = ui.selectedIDs().contains(item.id);
  p.save();
  switch (item.kind) {
    case LaneItemIndex::Kind::video: {
      const VideoClip& clip = state.clips[item.index];
      locked = DocumentQueries::isLockedVideoTrack(state, clip.track);
      p.setOpacity((locked ? ClipBlock::kLockedOpacity : 1) *
                   (ghosted ? ClipBlock::kGhostOpacity : 1));
      paintVideo(p, r, clip, state, metrics);
      break;
    }
    case LaneItemIndex::Kind::motion: {
      const MotionClip& motion = state.motions[item.index];
      locked = DocumentQueries::isLockedVideoTrack(state, motion.track);
      p.setOpacity((locked ? ClipBlock::kLockedOpacity : 1) *
                   (ghosted ? ClipBlock::kGhostOpacity : 1));
      paintMotion(p, r, motion, ui, selected || hovered, metrics.pps);
      break;
    }
    case LaneItemIndex::Kind::audio: {
      const AudioClip& sound = state.audio[item.index];
      locked = DocumentQueries::isLockedAudioTrack(state, sound.track);
      p.setOpacity((locked ? ClipBlock::kLockedOpacity : 1) *
                   (ghosted ? ClipBlock::kGhostOpacity : 1));
      paintAudio(p, r, sound, state);
      break;
    }
  }
  // Outline, inside the block's edge.
  p.setBrush(Qt::NoBrush);
  const bool provisional =
      item.kind == LaneItemIndex::Kind::video && state.clips[item.index].isProvisional;
  if (selected) {
    p.setPen(QPen(QorColors::accent, 1.5));
    p.drawPath(rounded(r.adjusted(0.75, 0.75, -0.75, -0.75), radius));
  } else if (item.kind == LaneItemIndex::Kind::audio) {
    const AudioClip& sound = state.audio[item.index];
    const QColor c = QorColors::label(sound.label).value_or(QorColors::teal);
    if (sound.isProvisional) {
      QPen dashed(alpha(c, hovered ? 0.9 : 0.65), 1);
      dashed.setDashPattern({3, 2.5});
      p.setPen(dashed);
    } else {
      p.setPen(QPen(QorColors::white(hovered ? 0.18 : 0.08), 1));
    }
    p.drawPath(rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), radius));
  } else if (item.kind == LaneItemIndex::Kind::motion) {
    const QColor c = QorColors::label(state.motions[item.index].label).value_or(QorColors::accent);
    p.setPen(QPen(alpha(c, hovered ? 0.55 : 0.3), 1));
    p.drawPath(rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), radius));
  } else if (provisional) {
    QPen dashed(alpha(QorColors::accent, hovered ? 0.9 : 0.6), 1);
    dashed.setDashPattern({3, 2.5});
    p.setPen(dashed);
    p.drawPath(rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), radius));
  } else {
    p.setPen(QPen(QorColors::white(hovered ? 0.22 : 0.1), 1));
    p.drawPath(rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), radius));
  }
  if (ghosted && ui.dragGhost().mode() == EditorOps::DropMode::insert) {
    // Insert mode: a chevron at the leading edge and an accent border.
    p.setPen(QPen(QorColors::accent, 1.5));
    p.drawPath(rounded(r.adjusted(0.75, 0.75, -0.75, -0.75), kInsertRadius));
    const qreal cy = r.center().y();
    const qreal x0 = r.left() + 3;
    for (qreal dx : {0.0, 4.0}) {
      QPainterPath chevron;
      chevron.moveTo(x0 + dx, cy - 3);
      chevron.lineTo(x0 + dx + 3, cy);
      chevron.lineTo(x0 + dx, cy + 3);
      p.drawPath(chevron);
    }
  }
  p.restore();
}

void ClipBlockPainter::paintAudio(QPainter& p, const QRectF& r, const AudioClip& sound,
                                  const ProjectState& state) {
  const QColor c = QorColors::label(sound.label).value_or(QorColors::teal);
  const qreal radius = ClipBlock::cornerRadius(r.width());
  const qreal w = r.width();
  p.setPen(Qt::NoPen);
  p.setBrush(alpha(c, sound.isMuted ? 0.15 : 0.3));
  p.drawPath(rounded(r, radius));
  const bool offline = isOffline(sound.sourceURL);
  p.save();
  p.setClipPath(rounded(r, radius), Qt::IntersectClip);
  if (offline) {
    MissingMediaHatch::paint(p, r, radius);
  } else {
    paintWaveform(p, r.adjusted(2, 0, -2, -1), sound.sourceURL, sound.sourceStart,
                  sound.sourceDuration, alpha(c, sound.isMuted ? 0.35 : 0.85));
  }
  p.restore();

  // The label row.
  const QFont font = QorFont::qorMicro();
  const QFontMetricsF fm(font);
  p.setFont(font);
  qreal x = r.left() + 6;
  const qreal cy = r.center().y();
  if (offline) {
    if (w > ClipBlock::kOfflineNameMinWidth) {
      // The tag reaches 4 beyond the row's padding.
      const QString place = w < ClipBlock::kCompactBelow ? QString() : placeText(sound.sourceURL);
      const QSizeF tag = MissingMediaLabel::size(sound.name, place);
      MissingMediaLabel::paintAt(p,
                                 QPointF(x - 4 + MissingMediaLabel::kInset, cy - tag.height() / 2),
                                 r.right() - 2 - x, sound.name, place);
    }
  } else if (w > ClipBlock::kAudioIconsMinWidth) {
    if (sound.isMuted) {
      p.setPen(QPen(alpha(c, 0.9), 1));
      p.drawLine(QPointF(x, cy - 3), QPointF(x + 6.5, cy + 3));
      p.setBrush(alpha(c, 0.9));
      p.drawRect(QRectF(x + 1, cy - 1.5, 2, 3));
      x += 6.5 + 4;
    }
    if (sound.linkID) {
      p.setPen(QPen(alpha(QorColors::accentHi, 0.9), 1));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(x, cy - 2, 5, 4));
      p.drawEllipse(QRectF(x + 3, cy - 2, 5, 4));
      x += 8;
      if (const auto drift = ClipBlock::driftText(linkOffset(sound.id, state))) {
        p.setPen(QorColors::accentHi);
        p.drawText(QPointF(x + 2, cy + fm.ascent() / 2 - 1), *drift);
        x += 2 + fm.horizontalAdvance(*drift);
      }
      x += 4;
    }
    if (w > ClipBlock::kAudioNameMinWidth && r.right() - 6 > x) {
      p.setPen(QorColors::fg60);
      p.drawText(
          QRectF(x, r.top(), r.right() - 6 - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
          fm.elidedText(ClipBlock::displayName(sound.name), Qt::ElideRight, r.right() - 6 - x));
    }
  }

  // The gain envelope.
  if (sound.gain && sound.gain->size() > 1) {
    p.save();
    p.translate(r.topLeft());
    p.setPen(QPen(alpha(QorColors::accent, 0.85), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(ClipBlock::gainEnvelope(r.size(), *sound.gain, sound.sourceDuration));
    p.restore();
  }
}

void ClipBlockPainter::paintMotion(QPainter& p, const QRectF& r, const MotionClip& motion,
                                   const EditorUIState& ui, bool lit, qreal pps) {
  const QColor c = QorColors::label(motion.label).value_or(QorColors::accent);
  const qreal radius = ClipBlock::cornerRadius(r.width());
  p.setPen(Qt::NoPen);
  p.setBrush(alpha(c, lit ? 0.26 : 0.18));
  p.drawPath(rounded(r, radius));
  const QList<MotionScene> scenes = MotionScenes::scenes(motion.spec);
  const QFont font = QorFont::qorMicro();
  p.setFont(font);
  if (scenes.size() >= 2 && r.width() > ClipBlock::kSceneMarksMinWidth) {
    std::optional<int> focused;
    if (const auto& f = ui.motionFocus(); f && f->motionID == motion.id && !f->path.isEmpty())
      focused = f->path.first();
    p.save();
    p.setClipPath(rounded(r, radius), Qt::IntersectClip);
    for (const MotionScene& scene : scenes) {
      const QRectF mark(r.left() + scene.start * pps + 0.5, r.top() + 3,
                        std::max(scene.duration * pps - 1, 2.0), r.height() - 6);
      const bool isFocused = focused == scene.index;
      p.setPen(Qt::NoPen);
      p.setBrush(alpha(c, isFocused ? 0.34 : 0.12));
      p.drawRoundedRect(mark, 1.5, 1.5);
      if (mark.width() > ClipBlock::kSceneNameMinWidth) {
        p.setPen(isFocused ? QorColors::fg : QorColors::fg60);
        const QRectF text = mark.adjusted(5, 0, -5, 0);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(scene.name, Qt::ElideRight, text.width()));
      }
    }
    p.restore();
  } else if (r.width() > ClipBlock::kMotionNameMinWidth) {
    p.setPen(QorColors::fg80);
    const QRectF text = r.adjusted(8, 0, -8, 0);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(motion.name, Qt::ElideRight, text.width()));
  }
}

void ClipBlockPainter::paintVideo(QPainter& p, const QRectF& r, const VideoClip& clip,
                                  const ProjectState& state, const TimelineMetrics& metrics) {
  const qreal w = r.width();
  const qreal h = r.height();
  const qreal radius = ClipBlock::cornerRadius(w);
  const QPainterPath shape = rounded(r, radius);
  p.setPen(Qt::NoPen);
  p.setBrush(QorColors::raised);
  p.drawPath(shape);

  const bool offline = isOffline(clip.sourceURL);
  p.save();
  p.setClipPath(shape, Qt::IntersectClip);
  if (offline) {
    MissingMediaHatch::paint(p, r, radius);
  } else {
    paintFilmstrip(p, r, clip, metrics.pps);
    if (!clip.isMuted && h > ClipBlock::kWaveformMinHeight) {
      const qreal wh = ClipBlock::waveformHeight(h);
      paintWaveform(p, QRectF(r.left() + 1, r.bottom() - wh, w - 2, wh), clip.sourceURL,
                    clip.sourceStart, clip.sourceDuration, QorColors::white(0.25));
    }
  }
  // Colour label strip across the top.
  if (const auto colour = QorColors::label(clip.label); colour && w > ClipBlock::kStripMinWidth)
    p.fillRect(QRectF(r.left(), r.top(), w, 2), *colour);
  p.restore();

  if (offline && w > ClipBlock::kOfflineNameMinWidth) {
    const QString place = w < ClipBlock::kCompactBelow ? QString() : placeText(clip.sourceURL);
    const QString name = ClipBlock::displayName(clip.name);
    const QSizeF tag = MissingMediaLabel::size(name, place);
    MissingMediaLabel::paintAt(p,
                               QPointF(r.left() + MissingMediaLabel::kInset,
                                       r.bottom() - MissingMediaLabel::kInset - tag.height()),
                               w - 2 * MissingMediaLabel::kInset, name, place);
  } else if (w > ClipBlock::kNameMinWidth)
    paintName(p, r, ClipBlock::displayName(clip.name));

  // Badges in the top-right corner.
  const auto speed = ClipBlock::speedBadge(clip.speed);
  const bool linked = clip.linkID.has_value();
  const bool graded = !clip.primaryGrade().isNeutral();
  if (w <= ClipBlock::kBadgesMinWidth || !(speed || linked || clip.isMuted || graded)) return;
  const QFont font = QorFont::qorMicro();
  const QFontMetricsF fm(font);
  std::optional<QString> drift;
  if (linked) drift = ClipBlock::driftText(linkOffset(clip.id, state));
  qreal content = 0;
  auto add = [&](qreal width) { content += (content > 0 ? kBadgeSpacing : 0) + width; };
  if (speed) add(fm.horizontalAdvance(*speed));
  if (linked) add(8 + (drift ? 2 + fm.horizontalAdvance(*drift) : 0));
  if (clip.isMuted) add(7);
  if (graded) add(4);
  const QRectF capsule(r.right() - 5 - content - 12, r.top() + 5, content + 12, fm.height() + 6);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 115));
  p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
  p.setFont(font);
  qreal x = capsule.left() + 6;
  const qreal cy = capsule.center().y();
  if (speed) {
    p.setPen(QorColors::fg80);
    p.drawText(QRectF(x, capsule.top(), fm.horizontalAdvance(*speed), capsule.height()),
               Qt::AlignCenter, *speed);
    x += fm.horizontalAdvance(*speed) + kBadgeSpacing;
  }
  if (linked) {
    // Two interlocked rings: the link symbol.
    p.setPen(QPen(alpha(QorColors::accentHi, 0.9), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(x, cy - 2, 5, 4));
    p.drawEllipse(QRectF(x + 3, cy - 2, 5, 4));
    x += 8;
    if (drift) {
      p.setPen(QorColors::accentHi);
      p.drawText(QRectF(x + 2, capsule.top(), fm.horizontalAdvance(*drift), capsule.height()),
                 Qt::AlignCenter, *drift);
      x += 2 + fm.horizontalAdvance(*drift);
    }
    x += kBadgeSpacing;
  }
  if (clip.isMuted) {
    // A small speaker with a slash.
    p.setPen(QPen(QorColors::fg60, 1));
    p.drawLine(QPointF(x, cy - 3), QPointF(x + 7, cy + 3));
    p.setBrush(QorColors::fg60);
    p.drawRect(QRectF(x + 1, cy - 1.5, 2, 3));
    x += 7 + kBadgeSpacing;
  }
  if (graded) {
    p.setPen(Qt::NoPen);
    p.setBrush(QorColors::accent);
    p.drawEllipse(QRectF(x, cy - 2, 4, 4));
  }
}

void ClipBlockPainter::forgetRequests(const QList<QUrl>& urls) {
  // An ask's key begins with the file's path and a bar (FilmstripLayout).
  QStringList prefixes;
  for (const QUrl& url : urls)
    prefixes << (url.isLocalFile() ? url.toLocalFile() : url.toString()) + QLatin1Char('|');
  stripKeys_.removeIf([&](const QHash<QUuid, QString>::iterator& it) {
    return std::any_of(prefixes.cbegin(), prefixes.cend(),
                       [&](const QString& prefix) { return it.value().startsWith(prefix); });
  });
}

void ClipBlockPainter::paintFilmstrip(QPainter& p, const QRectF& r, const VideoClip& clip,
                                      qreal pps) {
  FilmstripLayout::Strip strip;
  strip.url = clip.sourceURL;
  strip.sourceStart = clip.sourceStart;
  strip.sourceDuration = clip.sourceDuration;
  strip.rate = clip.playRate();
  strip.width = r.width();
  strip.height = r.height();
  strip.pps = pps;
  const QList<double> times = FilmstripLayout::tileTimes(strip);
  const int pixels = FilmstripLayout::pixelHeight(strip.height);
  const qreal tile = FilmstripLayout::tileWidth(strip.height);
  bool missing = false;
  for (qsizetype i = 0; i < times.size(); ++i) {
    const QRectF frame(r.left() + i * tile, r.top(), tile, r.height());
    if (frame.left() >= r.right()) break;
    const auto image = filmstrip_.cachedFrame(strip.url, times[i], pixels);
    if (!image) {
      missing = true;
      continue;
    }
    // Fill the tile keeping the aspect; the overflow is cut off equally.
    const QSizeF scaled =
        QSizeF(image->size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(frame.center().x() - scaled.width() / 2,
                        frame.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
    p.save();
    p.setClipRect(frame.intersected(r), Qt::IntersectClip);
    p.drawImage(target, *image);
    p.restore();
  }
  if (!missing) return;
  // Ask once per reload key; a failed thumbnail waits for the next key.
  const QString key = FilmstripLayout::taskKey(strip);
  QString& asked = stripKeys_[clip.id];
  if (asked == key) return;
  asked = key;
  if (request_) request_(strip.url, times, pixels);
}

void ClipBlockPainter::paintWaveform(QPainter& p, const QRectF& area, const QUrl& url,
                                     double sourceStart, double sourceDuration,
                                     const QColor& colour) {
  const QList<float>* peaks = peaks_.peaks(url);
  if (!peaks) return;
  p.save();
  p.translate(area.topLeft());
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.setRenderHint(QPainter::Antialiasing);
  for (const QRectF& bar :
       WaveformBars::bars(*peaks, sourceStart, sourceDuration, area.width(), area.height()))
    p.drawRect(bar);
  p.restore();
}
