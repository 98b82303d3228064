#include "UI/Inspector/VideoClipInspector.h"

#include "Engine/Model/BlendMode.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Inspector/CameraCard.h"
#include "UI/Inspector/ColorReadCard.h"
#include "UI/Inspector/GeneratedShotCard.h"
#include "UI/Inspector/InspectorCard.h"
#include "UI/Inspector/InspectorHeaders.h"
#include "UI/Inspector/InspectorRows.h"
#include "UI/Inspector/QorDropdown.h"
#include "UI/Inspector/QorSliderRow.h"
#include "UI/Inspector/SpeedChips.h"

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

int audioIndex(const ProjectState& state, const QUuid& id) {
  for (int i = 0; i < state.audio.size(); ++i)
    if (state.audio.at(i).id == id) return i;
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
  InspectorPage* colorBody = nullptr;
  InspectorPage* soundBody = nullptr;
  pages_->addWidget(buildSubPage(QStringLiteral("Color"), &colorHeader_, &colorBody));
  pages_->addWidget(buildSubPage(QStringLiteral("Sound"), &soundHeader_, &soundBody));
  buildColorPage(colorBody);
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
  ProjectStore& store = env_.store;
  if (const auto audio = linkedAudio()) {
    const QUuid id = audio->id;
    return QorSliderBinding::overStore(
        store,
        [&store, id] {
          const int i = audioIndex(store.state(), id);
          return i < 0 ? 1.0 : store.state().audio.at(i).volume;
        },
        [&store, id](double x) {
          ProjectState s = store.state();
          if (const int i = audioIndex(s, id); i >= 0) s.audio[i].volume = x;
          store.setState(s);
        });
  }
  const QUuid id = clip_.id;
  return QorSliderBinding::overStore(
      store,
      [&store, id] {
        const int i = clipIndex(store.state(), id);
        return i < 0 ? 1.0 : store.state().clips.at(i).volume;
      },
      [&store, id](double x) {
        ProjectState s = store.state();
        if (const int i = clipIndex(s, id); i >= 0) s.clips[i].volume = x;
        store.setState(s);
      });
}

QorSliderBinding VideoClipInspector::opacityBinding() const {
  ProjectStore& store = env_.store;
  const InspectorEnvironment env = env_;
  const QUuid id = clip_.id;
  return QorSliderBinding::overStore(
      store,
      [&store, id] {
        const int i = clipIndex(store.state(), id);
        return i < 0 ? 1.0 : store.state().clips.at(i).opacity;
      },
      [env, id](double x) {
        ProjectState s = env.store.state();
        if (const int i = clipIndex(s, id); i >= 0) s.clips[i].opacity = x;
        env.store.setState(s);
        env.playbackRefresh();
      });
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

void VideoClipInspector::buildColorPage(InspectorPage* page) {
  auto* read = new InspectorCard;
  read->addRow(new CardTitle(QStringLiteral("read")));
  colorRead_ = new ColorReadCard(env_, clip_);
  read->addRow(colorRead_);
  page->addCard(read);
  auto* camera = new InspectorCard;
  camera_ = new CameraCard(env_, clip_);
  camera->addRow(camera_);
  page->addCard(camera);
}

QWidget* VideoClipInspector::buildSubPage(const QString& title, PageHeader** header,
                                          InspectorPage** body) {
  auto* sub = new QWidget(this);
  auto* column = new QVBoxLayout(sub);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  *header = new PageHeader(
      title, [this] { page_.set(Page::root); }, sub);
  column->addWidget(*header);
  *body = new InspectorPage(sub);
  column->addWidget(*body, 1);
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
  colorRead_->setClip(clip_);
  camera_->setClip(clip_);
  // The colour page's cards measure and detect only while it is shown.
  const bool colorShown = shownPage() == Page::color;
  colorRead_->setActive(colorShown);
  camera_->setActive(colorShown);
}
