#include "UI/Inspector/VideoClipInspector.h"

#include "Engine/Edit/EditorOps.h"
#include "Engine/Edit/EditorOpsMore.h"
#include "Engine/Effects/CubeLUT.h"
#include "Engine/Model/BlendMode.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Inspector/CameraCard.h"
#include "UI/Inspector/ColorPage.h"
#include "UI/Inspector/ColorReadCard.h"
#include "UI/Inspector/GeneratedShotCard.h"
#include "UI/Inspector/InspectorCard.h"
#include "UI/Inspector/InspectorHeaders.h"
#include "UI/Inspector/InspectorRows.h"
#include "UI/Inspector/QorDropdown.h"
#include "UI/Inspector/QorSliderRow.h"
#include "UI/Inspector/SoundPage.h"
#include "UI/Inspector/SpeedChips.h"

#include <QFileInfo>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

const QStringList VideoClipInspector::kBlendOptions = {
    QStringLiteral("screen"), QStringLiteral("multiply"), QStringLiteral("overlay"),
    QStringLiteral("softLight"), QStringLiteral("add")};

namespace {

int clipIndex(const ProjectState& state, const QUuid& id) {
  for (int i = 0; i < state.clips.size(); ++i)
    if (state.clips.at(i).id == id) return i;
  return -1;
}

}  // namespace

VideoClipInspector::VideoClipInspector(InspectorEnvironment env, const VideoClip& clip,
                                       PageBinding page, QWidget* parent)
    : ClipInspector(parent), env_(env), clip_(clip), page_(std::move(page)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  pages_ = new QStackedWidget(this);
  column->addWidget(pages_);
  pages_->addWidget(buildRoot());
  colorPage_ = new ColorPage(*this, env_, clip_);
  pages_->addWidget(buildSubPage(QStringLiteral("Color"), &colorHeader_, colorPage_));
  soundPage_ = new SoundPage(*this, env_);
  pages_->addWidget(buildSubPage(QStringLiteral("Sound"), &soundHeader_, soundPage_));
  showClip(clip);
}

std::optional<VideoClip> VideoClipInspector::current() const {
  const ProjectState& s = env_.store.state();
  const int i = clipIndex(s, clip_.id);
  if (i < 0) return std::nullopt;
  return s.clips.at(i);
}

std::optional<AudioClip> VideoClipInspector::linkedAudio() const {
  if (!clip_.linkID) return std::nullopt;
  for (const AudioClip& a : env_.store.state().audio)
    if (a.linkID == clip_.linkID) return a;
  return std::nullopt;
}

QString VideoClipInspector::headerKind() const {
  QString kind = QStringLiteral("clip · v") + QString::number(clip_.track + 1);
  if (const auto audio = linkedAudio())
    kind += QStringLiteral(" + a") + QString::number(audio->track + 1);
  return kind;
}

bool VideoClipInspector::isSoundMuted() const {
  if (const auto audio = linkedAudio()) return audio->isMuted;
  return clip_.isMuted;
}

QorSliderBinding VideoClipInspector::volumeBinding() const {
  if (const auto audio = linkedAudio())
    return QorSliderBinding::audioField(env_.store, audio->id, &AudioClip::volume, 1.0);
  return QorSliderBinding::clipField(env_.store, clip_.id, &VideoClip::volume, 1.0);
}

QorSliderBinding VideoClipInspector::opacityBinding() const {
  const InspectorEnvironment env = env_;
  return QorSliderBinding::clipField(env_.store, clip_.id, &VideoClip::opacity, 1.0,
                                     [env] { env.playbackRefresh(); });
}

QorSliderBinding VideoClipInspector::gradeBinding(double GradeSettings::*field) const {
  ProjectStore& store = env_.store;
  const InspectorEnvironment env = env_;
  const QUuid id = clip_.id;
  return QorSliderBinding::overStore(
      store,
      [&store, id, field] {
        const int i = clipIndex(store.state(), id);
        return i < 0 ? 0.0 : store.state().clips.at(i).primaryGrade().*field;
      },
      [env, id, field](double v) {
        ProjectState s = env.store.state();
        if (const int i = clipIndex(s, id); i >= 0) {
          GradeSettings g = s.clips.at(i).primaryGrade();
          g.*field = v;
          s.clips[i].setPrimaryGrade(g);
        }
        env.store.setState(s);
        env.playbackRefresh();
      });
}

void VideoClipInspector::setBlendMode(std::optional<QString> option) {
  const BlendMode mode =
      option ? blendModeFromRawValue(*option).value_or(BlendMode::normal) : BlendMode::normal;
  const QUuid id = clip_.id;
  env_.store.mutate([id, mode](ProjectState& s) {
    if (const int i = clipIndex(s, id); i >= 0) s.clips[i].blendMode = mode;
  });
  env_.playbackRefresh();
}

QWidget* VideoClipInspector::buildRoot() {
  auto* root = new QWidget(this);
  auto* column = new QVBoxLayout(root);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new InspectorHeader(env_.ui, clip_.name, QString(), root);
  column->addWidget(header_);
  auto* page = new InspectorPage(root);
  column->addWidget(page, 1);

  generatedCard_ = new InspectorCard;
  generated_ = new GeneratedShotCard(env_, clip_);
  generatedCard_->addRow(generated_);
  page->addCard(generatedCard_);

  auto* color = new InspectorCard;
  colorTitle_ = new CardTitle(QStringLiteral("color"));
  color->addRow(colorTitle_);
  const struct {
    const char* label;
    double GradeSettings::*field;
    double lower, upper;
    const char* format;
  } grades[] = {{"exposure", &GradeSettings::exposure, -4, 4, "%+.2f"},
                {"contrast", &GradeSettings::contrast, -100, 100, "%+.0f"},
                {"saturation", &GradeSettings::saturation, -100, 100, "%+.0f"}};
  for (const auto& g : grades) {
    QorSliderRow::Options o;
    o.label = QString::fromLatin1(g.label);
    o.lower = g.lower;
    o.upper = g.upper;
    o.format = QString::fromLatin1(g.format);
    o.neutral = 0;
    auto* row = new QorSliderRow(o, gradeBinding(g.field));
    gradeRows_.append(row);
    color->addRow(row);
  }
  colorPunch_ = new PunchIn(QStringLiteral("All color controls"));
  connect(colorPunch_, &QAbstractButton::clicked, this, [this] { page_.set(Page::color); });
  color->addRow(colorPunch_);
  page->addCard(color);

  auto* sound = new InspectorCard;
  soundTitle_ = new CardTitle(QStringLiteral("sound"));
  sound->addRow(soundTitle_);
  QorSliderRow::Options vo;
  vo.label = QStringLiteral("volume");
  vo.format = QStringLiteral("%.0f%%");
  vo.neutral = 1;
  vo.display = &QorSliderRow::percentText;
  volume_ = new QorSliderRow(vo, volumeBinding());
  sound->addRow(volume_);
  soundPunch_ = new PunchIn(QStringLiteral("All sound controls"));
  connect(soundPunch_, &QAbstractButton::clicked, this, [this] { page_.set(Page::sound); });
  sound->addRow(soundPunch_);
  page->addCard(sound);

  auto* speed = new InspectorCard;
  speed->addRow(new CardTitle(QStringLiteral("speed")));
  speed_ = new SpeedChips(env_.store, env_.ui, clip_.id, clip_.speed);
  speed->addRow(speed_);
  page->addCard(speed);

  auto* blend = new InspectorCard;
  blend->addRow(new CardTitle(QStringLiteral("blend")));
  blend_ = new QorDropdown(std::nullopt, QStringLiteral("Normal"), kBlendOptions);
  connect(blend_, &QorDropdown::selected, this,
          [this](std::optional<QString> option) { setBlendMode(option); });
  blend->addRow(blend_);
  QorSliderRow::Options oo = vo;
  oo.label = QStringLiteral("opacity");
  opacity_ = new QorSliderRow(oo, opacityBinding());
  blend->addRow(opacity_);
  page->addCard(blend);
  return root;
}

QWidget* VideoClipInspector::buildSubPage(const QString& title, PageHeader** header,
                                          QWidget* body) {
  auto* sub = new QWidget(this);
  auto* column = new QVBoxLayout(sub);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  *header = new PageHeader(
      title, [this] { page_.set(Page::root); }, sub);
  column->addWidget(*header);
  body->setParent(sub);
  column->addWidget(body, 1);
  return sub;
}

bool VideoClipInspector::showsGeneratedShot() const { return !generatedCard_->isHidden(); }

VideoClipInspector::Page VideoClipInspector::shownPage() const {
  return static_cast<Page>(pages_->currentIndex());
}

void VideoClipInspector::refresh(const InspectorRouting::Route& route) {
  if (route.video) showClip(*route.video);
}

void VideoClipInspector::showClip(const VideoClip& clip) {
  clip_ = clip;
  pages_->setCurrentIndex(static_cast<int>(page_.get ? page_.get() : Page::root));
  header_->setTitle(clip_.name);
  header_->setKind(headerKind());
  colorTitle_->setBadge(clip_.primaryGrade().isNeutral()
                            ? std::nullopt
                            : std::optional<QString>(QStringLiteral("on")));
  const bool muted = isSoundMuted();
  soundTitle_->setBadge(muted ? std::optional<QString>(QStringLiteral("muted")) : std::nullopt);
  volume_->setBinding(volumeBinding());
  volume_->setDisabled(muted);
  opacity_->setBinding(opacityBinding());
  static constexpr double GradeSettings::*fields[] = {
      &GradeSettings::exposure, &GradeSettings::contrast, &GradeSettings::saturation};
  for (int i = 0; i < gradeRows_.size(); ++i) gradeRows_[i]->setBinding(gradeBinding(fields[i]));
  speed_->setClip(clip_.id, clip_.speed);
  blend_->setSelection(clip_.blendMode == BlendMode::normal
                           ? std::nullopt
                           : std::optional<QString>(blendModeRawValue(clip_.blendMode)));
  for (QWidget* w : findChildren<QorSliderRow*>()) w->update();
  generated_->setClip(clip_);
  generatedCard_->setHidden(!clip_.genSpec.has_value());
  colorPage_->showClip(clip_);
  soundPage_->showClip();
  // The colour page's cards measure and detect only while it is shown.
  colorPage_->setActive(shownPage() == Page::color);
}

ColorReadCard* VideoClipInspector::colorReadCard() const { return colorPage_->colorReadCard(); }
CameraCard* VideoClipInspector::cameraCard() const { return colorPage_->cameraCard(); }

WheelBinding VideoClipInspector::wheelBinding(ColorWheels::Wheel ColorWheels::*wheel) const {
  ProjectStore& store = env_.store;
  const InspectorEnvironment env = env_;
  const QUuid id = clip_.id;
  WheelBinding b;
  b.get = [&store, id, wheel] {
    const int i = clipIndex(store.state(), id);
    return i < 0 ? ColorWheels::Wheel{0, 0, 0}
                 : store.state().clips.at(i).primaryGrade().wheels.*wheel;
  };
  b.set = [env, id, wheel](const ColorWheels::Wheel& w) {
    ProjectState s = env.store.state();
    if (const int i = clipIndex(s, id); i >= 0) {
      GradeSettings g = s.clips.at(i).primaryGrade();
      g.wheels.*wheel = w;
      s.clips[i].setPrimaryGrade(g);
    }
    env.store.setState(s);
    env.playbackRefresh();
  };
  b.beginBase = [&store] { return store.state(); };
  b.commit = [&store](const ProjectState& base) { store.commitLive(base); };
  return b;
}

QorSliderBinding VideoClipInspector::effectAmountBinding(const QUuid& stage) const {
  ProjectStore& store = env_.store;
  const InspectorEnvironment env = env_;
  const QUuid id = clip_.id;
  const auto find = [](const VideoClip& c, const QUuid& stage) {
    for (int k = 0; k < c.effects.size(); ++k)
      if (c.effects.at(k).id == stage) return k;
    return -1;
  };
  return QorSliderBinding::overStore(
      store,
      [&store, id, stage, find] {
        const int i = clipIndex(store.state(), id);
        if (i < 0) return 100.0;
        const VideoClip& c = store.state().clips.at(i);
        const int k = find(c, stage);
        return k < 0 ? 100.0 : c.effects.at(k).amount;
      },
      [env, id, stage, find](double v) {
        ProjectState s = env.store.state();
        if (const int i = clipIndex(s, id); i >= 0) {
          if (const int k = find(s.clips.at(i), stage); k >= 0) s.clips[i].effects[k].amount = v;
        }
        env.store.setState(s);
        env.playbackRefresh();
      });
}

void VideoClipInspector::mutateClip(const std::function<void(VideoClip&)>& change) {
  const QUuid id = clip_.id;
  if (clipIndex(env_.store.state(), id) >= 0) {
    env_.store.mutate([&](ProjectState& s) {
      if (const int i = clipIndex(s, id); i >= 0) change(s.clips[i]);
    });
  }
  env_.playbackRefresh();
}

void VideoClipInspector::mutateEffect(const QUuid& stage,
                                      const std::function<void(ClipEffect&)>& edit) {
  mutateClip([&](VideoClip& c) {
    for (ClipEffect& e : c.effects) {
      if (e.id != stage) continue;
      edit(e);
      return;
    }
  });
}

void VideoClipInspector::toggleEffect(const QUuid& stage) {
  mutateEffect(stage, [](ClipEffect& e) { e.enabled = !e.enabled; });
}

void VideoClipInspector::moveEffect(const QUuid& stage, int step) {
  mutateClip([&](VideoClip& c) {
    for (int j = 0; j < c.effects.size(); ++j) {
      if (c.effects.at(j).id != stage) continue;
      const int n = j + step;
      if (n >= 0 && n < c.effects.size()) c.effects.move(j, n);
      return;
    }
  });
}

void VideoClipInspector::removeEffect(const QUuid& stage) {
  mutateClip([&](VideoClip& c) {
    c.effects.removeIf([&](const ClipEffect& e) { return e.id == stage; });
  });
}

void VideoClipInspector::setLUT(std::optional<QString> name) {
  mutateClip([&](VideoClip& c) {
    GradeSettings g = c.primaryGrade();
    g.lutName = name;
    if (name && g.lutMix == 0) g.lutMix = 100;
    c.setPrimaryGrade(g);
  });
}

QStringList VideoClipInspector::importLUTs(const QStringList& paths) {
  QStringList failed;
  std::optional<QString> first;
  for (const QString& path : paths) {
    try {
      const CubeLUT::LUT lut = CubeLUT::importCube(path);
      if (!first) first = lut.name;
    } catch (const QorError&) {
      failed.append(QFileInfo(path).fileName());
    }
  }
  if (first) setLUT(first);
  return failed;
}

void VideoClipInspector::resetAllColor() {
  mutateClip([](VideoClip& c) {
    c.setPrimaryGrade(GradeSettings{});
    c.effects.clear();
  });
}

QorSliderBinding VideoClipInspector::fadeBinding(double VideoClip::*videoField,
                                                 double AudioClip::*audioField) const {
  if (const auto audio = linkedAudio())
    return QorSliderBinding::audioField(env_.store, audio->id, audioField, 0.0);
  return QorSliderBinding::clipField(env_.store, clip_.id, videoField, 0.0);
}

void VideoClipInspector::toggleMute() {
  const auto audio = linkedAudio();
  EditorOps::toggleMute(audio ? audio->id : clip_.id, env_.store);
}

void VideoClipInspector::separateAudio() { EditorOps::separateAudio(clip_.id, env_.store); }

void VideoClipInspector::unlinkAudio() { EditorOps::unlink(clip_.id, env_.store); }
