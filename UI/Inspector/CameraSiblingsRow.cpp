#include "UI/Inspector/CameraSiblingsRow.h"

#include "Engine/Project/ProjectStore.h"
#include "UI/Inspector/InspectorRows.h"
#include "UI/Inspector/VideoCardServices.h"

#include <QHash>
#include <QSet>
#include <QVBoxLayout>

CameraSiblingsRow::CameraSiblingsRow(InspectorEnvironment env, const VideoClip& clip, What what,
                                     QWidget* parent)
    : QWidget(parent), env_(env), clip_(clip), what_(what) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  punch_ = new PunchIn(QString(), this);
  punch_->setObjectName(what == What::input ? QStringLiteral("inputSiblings")
                                            : QStringLiteral("lookSiblings"));
  column->addWidget(punch_);
  connect(punch_, &QAbstractButton::clicked, this, &CameraSiblingsRow::apply);
  connect(&env_.store, &ProjectStore::revisionChanged, this,
          &CameraSiblingsRow::refreshIfKeyChanged);
  setSiblings({});
}

bool CameraSiblingsRow::hasSetting(const GradeSettings& g, What what) {
  if (what == What::input) return g.input.has_value();
  return g.lutName.has_value() && g.lutMix > 0;
}

bool CameraSiblingsRow::differs(const GradeSettings& own, const GradeSettings& other, What what) {
  if (what == What::input) return own.input != other.input;
  if (own.lutName != other.lutName) return true;
  return own.lutMix != other.lutMix;
}

QString CameraSiblingsRow::label(qsizetype count) {
  return QStringLiteral("Apply to %1 more clip%2 from this camera")
      .arg(count)
      .arg(count == 1 ? QString() : QStringLiteral("s"));
}

QList<QUuid> CameraSiblingsRow::siblings(
    const QList<VideoClip>& clips, const VideoClip& clip, What what, const QString& ownKey,
    const std::function<std::optional<QString>(const QUrl&)>& keyOf) {
  QList<QUuid> ids;
  const GradeSettings own = clip.primaryGrade();
  for (const VideoClip& other : clips) {
    if (other.id == clip.id) continue;
    // The grade first: it is cheaper than the camera and rules most out.
    if (!differs(own, other.primaryGrade(), what)) continue;
    if (other.sourceURL != clip.sourceURL) {
      const std::optional<QString> key = keyOf(other.sourceURL);
      if (!key || *key != ownKey) continue;
    }
    ids.append(other.id);
  }
  return ids;
}

std::optional<QList<QUuid>> CameraSiblingsRow::cachedSiblings(const QList<VideoClip>& clips,
                                                              const VideoClip& clip, What what,
                                                              const VideoCardServices& services) {
  const std::optional<CameraInfo> own = services.cachedCameraInfo(cardMediaPath(clip.sourceURL));
  if (!own) return std::nullopt;
  // One look-up per file, however many clips cut from it.
  QHash<QUrl, std::optional<QString>> keys;
  bool missing = false;
  QList<QUuid> ids = siblings(clips, clip, what, own->key, [&](const QUrl& url) {
    auto it = keys.constFind(url);
    if (it == keys.constEnd()) {
      const std::optional<CameraInfo> hit = services.cachedCameraInfo(cardMediaPath(url));
      it = keys.insert(url, hit ? std::optional<QString>(hit->key) : std::nullopt);
      missing = missing || !hit;
    }
    return *it;
  });
  if (missing) return std::nullopt;
  return ids;
}

CameraSiblingsRow::TaskKey CameraSiblingsRow::currentKey() const {
  return {clip_.sourceURL, clip_.primaryGrade(), env_.store.revision()};
}

void CameraSiblingsRow::setClip(const VideoClip& clip) {
  clip_ = clip;
  refreshIfKeyChanged();
}

void CameraSiblingsRow::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (active_) {
    restart();
    return;
  }
  ++generation_;
  refreshing_ = false;
  key_.reset();
}

void CameraSiblingsRow::refreshIfKeyChanged() {
  if (!active_) return;
  if (key_ && *key_ == currentKey()) return;
  restart();
}

void CameraSiblingsRow::restart() {
  key_ = currentKey();
  const quint64 generation = ++generation_;
  const VideoCardServices& services = *env_.cards;
  if (auto ids = cachedSiblings(env_.store.state().clips, clip_, what_, services)) {
    refreshing_ = false;
    setSiblings(*std::move(ids));
    return;
  }
  refreshing_ = true;
  refreshSlowly(QPointer<CameraSiblingsRow>(this), generation);
}

QCoro::Task<> CameraSiblingsRow::refreshSlowly(QPointer<CameraSiblingsRow> self,
                                               quint64 generation) {
  const std::shared_ptr<VideoCardServices> services = self->env_.cards;
  const VideoClip clip = self->clip_;
  const What what = self->what_;
  const auto current = [&] { return self && self->generation_ == generation; };

  const QString ownPath = cardMediaPath(clip.sourceURL);
  std::optional<CameraInfo> own = services->cachedCameraInfo(ownPath);
  if (!own) {
    QCoro::Task<CameraInfo> detecting = services->cameraInfo(ownPath);
    own = co_await std::move(detecting);
    if (!current()) co_return;
  }
  // One snapshot of the clips for the whole run.
  const QList<VideoClip> clips = self->env_.store.state().clips;
  const GradeSettings grade = clip.primaryGrade();
  QHash<QUrl, QString> keys;
  keys.insert(clip.sourceURL, own->key);
  for (const VideoClip& other : clips) {
    if (other.id == clip.id || keys.contains(other.sourceURL)) continue;
    // A clip whose setting matches is never a sibling: its file is not
    // worth a detection.
    if (!differs(grade, other.primaryGrade(), what)) continue;
    const QString path = cardMediaPath(other.sourceURL);
    std::optional<CameraInfo> info = services->cachedCameraInfo(path);
    if (!info) {
      QCoro::Task<CameraInfo> detecting = services->cameraInfo(path);
      info = co_await std::move(detecting);
      if (!current()) co_return;
    }
    keys.insert(other.sourceURL, info->key);
  }
  self->refreshing_ = false;
  self->setSiblings(siblings(clips, clip, what, own->key, [&](const QUrl& url) {
    const auto it = keys.constFind(url);
    return it == keys.constEnd() ? std::nullopt : std::optional<QString>(*it);
  }));
}

void CameraSiblingsRow::setSiblings(QList<QUuid> ids) {
  siblingIDs_ = std::move(ids);
  const bool shown = hasSetting(clip_.primaryGrade(), what_) && !siblingIDs_.isEmpty();
  punch_->setText(label(siblingIDs_.size()));
  setVisible(shown);
  emit refreshed();
}

void CameraSiblingsRow::apply() {
  const GradeSettings source = clip_.primaryGrade();
  const QSet<QUuid> targets(siblingIDs_.cbegin(), siblingIDs_.cend());
  const What what = what_;
  bool anyLeft = false;
  for (const VideoClip& c : env_.store.state().clips) anyLeft = anyLeft || targets.contains(c.id);
  // Siblings deleted since the refresh are passed over; when none is left
  // there is nothing to record.
  if (anyLeft) {
    env_.store.mutate([&](ProjectState& s) {
      for (qsizetype i = 0; i < s.clips.size(); ++i) {
        if (!targets.contains(s.clips.at(i).id)) continue;
        VideoClip& c = s.clips[i];
        GradeSettings g = c.primaryGrade();
        if (what == What::input) {
          g.input = source.input;
        } else {
          g.lutName = source.lutName;
          g.lutMix = source.lutMix;
        }
        c.setPrimaryGrade(g);
      }
    });
  }
  env_.playbackRefresh();
  setSiblings({});
}
