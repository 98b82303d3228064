#include "UI/Inspector/TextClipInspector.h"

#include "Agent/Session/AgentSession.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Subject/SubjectFootage.h"
#include "Engine/Subject/SubjectMaskCache.h"
#include "Engine/TextStyles/TextStyles.h"
#include "Engine/Typography/QorFonts.h"
#include "UI/Inspector/InspectorHeaders.h"
#include "UI/Inspector/MotionDuration.h"
#include "UI/Inspector/QorSliderRow.h"
#include "UI/Inspector/TextColorCard.h"
#include "UI/Inspector/TextContentCard.h"
#include "UI/Inspector/TextDecorationCards.h"
#include "UI/Inspector/TextPositionCards.h"
#include "UI/Inspector/TextRefineCard.h"
#include "UI/Inspector/TextStyleCard.h"
#include "UI/Inspector/TextTypeCard.h"
#include "UI/TypeBrowser/FontBrowser.h"

#include <QDialog>
#include <QVBoxLayout>

#include <utility>

TextClipInspector::Fonts TextClipInspector::Fonts::standard() {
  return {[](const QString& family) { return QorFonts::isAvailable(family); },
          [](const QString& family, const QList<int>& weights, bool italic) {
            // Runs on by itself; nothing waits for it and its outcome is dropped.
            QorFonts::ensure(family, weights, italic);
          }};
}

TextClipInspector::TextClipInspector(InspectorEnvironment env, const MotionClip& motion,
                                     QSet<QUuid> targetIDs, QWidget* parent)
    : TextClipInspector(env, motion, std::move(targetIDs), Fonts::standard(), parent) {}

TextClipInspector::TextClipInspector(InspectorEnvironment env, const MotionClip& motion,
                                     QSet<QUuid> targetIDs, Fonts fonts, QWidget* parent)
    : ClipInspector(parent),
      env_(env),
      motion_(motion),
      targetIDs_(std::move(targetIDs)),
      fonts_(std::move(fonts)) {
  build();
}

TextClipInspector::~TextClipInspector() {
  // Typed text still shown live is recorded, not left without an undo step.
  if (textBegan_) commitText();
  delete sheet_;
}

void TextClipInspector::build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new InspectorHeader(env_.ui, QString(), QString(), this);
  column->addWidget(header_);
  page_ = new InspectorPage(this);
  column->addWidget(page_, 1);
  showHeader();

  const auto add = [this](TextCard* card) {
    cards_.append(card);
    page_->addCard(card);
  };
  if (!isBatch()) add(content_ = new TextContentCard(*this));
  add(new TextTypeCard(*this));
  add(new TextColorCard(*this));
  add(new TextDecorationCard(*this, TextDecoration::shadow()));
  add(new TextFocusCard(*this));
  add(new TextDecorationCard(*this, TextDecoration::outline()));
  add(new TextDecorationCard(*this, TextDecoration::pill()));
  add(new TextPositionCard(*this));
  if (!isBatch()) {
    auto* timing = new TextTimingCard(*this);
    duration_ = timing->durationRow();
    add(timing);
  }
  add(style_ = new TextStyleCard(*this));
  add(refine_ = new TextRefineCard(*this));
}

void TextClipInspector::showHeader() {
  if (isBatch()) {
    header_->setTitle(QString::number(targetIDs_.size()) + QStringLiteral(" text clips"));
    header_->setKind(QStringLiteral("batch · edits all selected"));
    return;
  }
  const MotionClip* live = current();
  const MotionClip& shown = live ? *live : motion_;
  header_->setTitle(shown.name);
  header_->setKind(QStringLiteral("text · v") + QString::number(shown.track + 1));
}

void TextClipInspector::refresh(const InspectorRouting::Route& route) {
  if (route.motion && route.motion->id == motion_.id) motion_ = *route.motion;
  showHeader();
  for (TextCard* card : cards_) card->refresh();
}

TextCard* TextClipInspector::card(const QString& title) const {
  for (TextCard* c : cards_)
    if (c->title()->title() == title) return c;
  return nullptr;
}

const MotionClip* TextClipInspector::current() const {
  return TextTargets::find(env_.store.state(), motion_.id);
}

const MotionLayer* TextClipInspector::layer() const {
  const MotionClip* clip = current();
  return clip ? TextTargets::firstTextLayer(*clip) : nullptr;
}

double TextClipInspector::canvasHeight() const {
  return TextTargets::canvasHeight(env_.store.state());
}

void TextClipInspector::mutateTextLayers(const TextTargets::LayerEdit& edit) {
  if (!TextTargets::anyPresent(env_.store.state(), targetIDs_)) return;
  env_.store.mutate([&](ProjectState& s) { TextTargets::apply(s, targetIDs_, edit); });
  env_.playbackRefresh();
}

QorSliderBinding TextClipInspector::recordingOnlyFor(QorSliderBinding binding, QSet<QUuid> ids) {
  binding.commit = [&store = env_.store, ids = std::move(ids)](const ProjectState& base) {
    if (TextTargets::anyPresent(base, ids)) store.commitLive(base);
  };
  return binding;
}

QorSliderBinding TextClipInspector::layerBinding(double MotionLayer::*field) {
  auto binding = QorSliderBinding::overStore(
      env_.store,
      [this, field] {
        const MotionLayer* l = layer();
        return l ? l->*field : 0.0;
      },
      [this, field](double v) {
        ProjectState s = env_.store.state();
        TextTargets::apply(s, targetIDs_, [field, v](MotionLayer& l) { l.*field = v; });
        env_.store.setState(s);
        env_.playbackRefresh();
      });
  return recordingOnlyFor(std::move(binding), targetIDs_);
}

QorSliderBinding TextClipInspector::fontSizeBinding() {
  auto binding = QorSliderBinding::overStore(
      env_.store,
      [this] {
        const MotionLayer* l = layer();
        return (l ? l->sizeRel : TextTargets::kDefaultSizeRel) * canvasHeight();
      },
      [this](double px) {
        ProjectState s = env_.store.state();
        const double rel = TextTargets::sizeRelFor(px, TextTargets::canvasHeight(s));
        TextTargets::apply(s, targetIDs_, [rel](MotionLayer& l) { l.sizeRel = rel; });
        env_.store.setState(s);
        env_.playbackRefresh();
      });
  return recordingOnlyFor(std::move(binding), targetIDs_);
}

QorSliderBinding TextClipInspector::durationBinding() {
  return recordingOnlyFor(
      MotionDuration::binding(env_.store, motion_.id, MotionDuration::kTextFallback), {motion_.id});
}

bool TextClipInspector::writeText(ProjectState& s, const QString& text, const QString& name) const {
  const qsizetype i = s.motions.indexOfId(motion_.id);
  if (i < 0) return false;
  MotionClip& m = s.motions[i];
  for (MotionLayer& layer : m.spec.layers)
    if (layer.kind == MotionLayer::Kind::text) layer.text = text;
  m.name = name;
  return true;
}

void TextClipInspector::previewText() {
  if (!content_) return;
  const MotionClip* clip = current();
  if (!clip) return;
  if (!textBegan_) {
    const MotionLayer* l = layer();
    textBegan_ = TextBegan{l && l->text ? *l->text : QString(), clip->name};
  }
  const QString draft = content_->draftText().trimmed();
  ProjectState s = env_.store.state();
  if (draft.isEmpty())
    writeText(s, textBegan_->text, textBegan_->name);
  else
    writeText(s, draft, TextTargets::nameFor(draft));
  env_.store.setState(s);
  env_.playbackRefresh();
}

void TextClipInspector::commitText() {
  if (!content_) return;
  // A live preview goes back to where the editing began, so the step below
  // is the only record of it and its undo returns there.
  if (const std::optional<TextBegan> began = std::exchange(textBegan_, std::nullopt)) {
    ProjectState s = env_.store.state();
    if (writeText(s, began->text, began->name)) {
      env_.store.setState(s);
      env_.playbackRefresh();
    }
  }
  const QString text = content_->draftText().trimmed();
  if (text.isEmpty()) return;
  const MotionLayer* l = layer();
  if (l && l->text && TextTargets::sameText(*l->text, text)) return;
  if (!current()) return;  // gone: nothing to write, no empty undo step
  env_.store.mutate([&](ProjectState& s) { writeText(s, text, TextTargets::nameFor(text)); });
  env_.playbackRefresh();
}

void TextClipInspector::applyStyle(const QString& id) {
  const std::optional<TextStyles::Style> style = TextStyles::style(id);
  if (!style) return;
  const double height = canvasHeight();
  mutateTextLayers(
      [&style = *style, height](MotionLayer& l) { TextStyles::apply(style, l, height); });
  appliedStyleID_ = id;
  style_->refresh();
  const QJsonValue font = style->defaults.value(QStringLiteral("font"));
  if (!font.isString()) return;
  const QString family = font.toString();
  // "system" and an empty name mean the system font: nothing to install.
  if (family.trimmed().isEmpty() ||
      family.compare(QStringLiteral("system"), Qt::CaseInsensitive) == 0)
    return;
  if (fonts_.isAvailable && fonts_.isAvailable(family)) return;
  if (fonts_.install) fonts_.install(family, {400, 700}, false);
}

void TextClipInspector::toggleBehindPerson() {
  const ProjectState& before = env_.store.state();
  const MotionClip* clip = TextTargets::find(before, motion_.id);
  const bool on = !clip || !clip->behindSubject;
  if (!TextTargets::anyPresent(before, targetIDs_)) return;
  QList<VideoClip> footage;
  env_.store.mutate([&](ProjectState& s) {
    for (qsizetype i = 0; i < s.motions.size(); ++i) {
      if (!targetIDs_.contains(s.motions.at(i).id)) continue;
      MotionClip& m = s.motions[i];
      m.behindSubject = on ? std::optional(SubjectMaskMode::person()) : std::nullopt;
      if (on) footage += SubjectFootage::footageUnder(s, m);
    }
  });
  for (const VideoClip& v : footage)
    SubjectMaskCache::shared().prebake(v.sourceURL, v.sourceStart, v.sourceStart + v.sourceDuration,
                                       SubjectMaskMode::person(), std::nullopt,
                                       SubjectMaskCache::Priority::utility, {});
  env_.playbackRefresh();
}

void TextClipInspector::sendRefinement() {
  RefineField* field = refine_->field();
  const QString prompt = field->toPlainText().trimmed();
  if (prompt.isEmpty()) return;
  field->clear();
  const MotionClip* live = current();
  const TextRefine::Request r =
      TextRefine::request(targetIDs_, live ? live->name : motion_.name, motion_.id);
  if (env_.session) env_.session->submit(prompt, r.context, r.label);
}

void TextClipInspector::setBrowsingFonts(bool on) {
  if (on == isBrowsingFonts()) return;
  if (!on) {
    QDialog* sheet = sheet_;
    sheet_ = nullptr;
    browser_ = nullptr;
    sheet->close();
    sheet->deleteLater();
    return;
  }
  const MotionLayer* l = layer();
  auto* sheet = new QDialog(this, Qt::Sheet);
  sheet->setWindowTitle(QStringLiteral("Fonts"));
  sheet->setWindowModality(Qt::WindowModal);
  sheet->resize(420, 560);
  auto* box = new QVBoxLayout(sheet);
  box->setContentsMargins(0, 0, 0, 0);
  auto* browser = new FontBrowser(
      l ? l->fontName : std::nullopt, [this](const QString& family) { pickFont(family); }, sheet);
  box->addWidget(browser);
  connect(browser, &FontBrowser::done, this, [this] { setBrowsingFonts(false); });
  // Closed by the window manager or Escape: dismissed without a pick.
  connect(sheet, &QDialog::finished, this, [this, sheet] {
    if (sheet_ == sheet) setBrowsingFonts(false);
  });
  sheet_ = sheet;
  browser_ = browser;
  sheet->show();
}

void TextClipInspector::pickFont(const QString& family) {
  mutateTextLayers([family](MotionLayer& l) { l.fontName = family; });
  setBrowsingFonts(false);
}
