#include "UI/Inspector/GeneratedShotCard.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Design/QorLabel.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/QorError.h"
#include "UI/Inspector/InspectorCard.h"
#include "UI/Inspector/VideoCardServices.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextLayout>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kInset = 9;

// Spaces and tabs, or with line breaks too, trimmed from both ends.
QString trimmed(const QString& text, bool lineBreaks) {
  const auto blank = [lineBreaks](QChar c) {
    return c == u' ' || c == u'\t' || (lineBreaks && (c == u'\n' || c == u'\r'));
  };
  qsizetype from = 0, to = text.size();
  while (from < to && blank(text.at(from))) ++from;
  while (to > from && blank(text.at(to - 1))) --to;
  return text.mid(from, to - from);
}

}  // namespace

RepromptButton::RepromptButton(QWidget* parent) : KitButton(0, parent) {
  setCursor(Qt::PointingHandCursor);
  spinner_ = new QVariantAnimation(this);
  spinner_->setStartValue(0.0);
  spinner_->setEndValue(360.0);
  spinner_->setDuration(900);
  spinner_->setLoopCount(-1);
  connect(spinner_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    spin_ = v.toDouble();
    update();
  });
}

void RepromptButton::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy_)
    spinner_->start();
  else
    spinner_->stop();
  updateGeometry();
  update();
}

QSize RepromptButton::sizeHint() const {
  const QFontMetrics fm(QorFont::qorCaption());
  const int content = busy_ ? 10 + 5 + fm.horizontalAdvance(QStringLiteral("rendering\u2026"))
                            : fm.horizontalAdvance(text());
  return {content + 22, fm.height() + 12};
}

void RepromptButton::changeEvent(QEvent* event) {
  KitButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) update();
}

void RepromptButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = QorColors::accent;
  fill.setAlphaF(busy_ ? 0.35f : 0.9f);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  p.setFont(QorFont::qorCaption());
  p.setPen(QorColors::ink);
  if (!busy_) {
    p.drawText(r, Qt::AlignCenter, text());
    return;
  }
  const QRectF ring(11, (height() - 10) / 2.0, 10, 10);
  QPen pen(QorColors::ink, 1.5);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.drawArc(ring, int(-spin_ * 16), 270 * 16);
  p.setPen(QorColors::ink);
  p.drawText(QRectF(ring.right() + 5, 0, width() - ring.right() - 5, height()),
             Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("rendering\u2026"));
}

GeneratedShotCard::GeneratedShotCard(InspectorEnvironment env, const VideoClip& clip,
                                     QWidget* parent)
    : QWidget(parent), env_(env), clip_(clip) {
  setObjectName(QStringLiteral("generatedShot"));
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(13);
  title_ = new CardTitle(QStringLiteral("generated shot"), std::nullopt, this);
  rows->addWidget(title_);

  field_ = new QPlainTextEdit(this);
  field_->setObjectName(QStringLiteral("shotPrompt"));
  field_->setPlaceholderText(QStringLiteral("Describe the shot\u2026"));
  field_->setFont(QorFont::qorBody());
  field_->setFrameShape(QFrame::NoFrame);
  field_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  field_->document()->setDocumentMargin(kInset);
  field_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; "
                                       "border-radius: 8px; }")
                            .arg(QorColors::raised.name(), QorColors::fg.name()));
  connect(field_, &QPlainTextEdit::textChanged, this, [this] {
    fitField();
    showState();
  });
  rows->addWidget(field_);

  auto* buttonRow = new QHBoxLayout;
  buttonRow->setSpacing(8);
  button_ = new RepromptButton(this);
  button_->setObjectName(QStringLiteral("shotReprompt"));
  connect(button_, &QAbstractButton::clicked, this, &GeneratedShotCard::reprompt);
  buttonRow->addWidget(button_);
  buttonRow->addStretch(1);
  rows->addLayout(buttonRow);

  note_ = new WrapLabel(kAuditionNote, QorFont::qorCaption(), QorColors::fg45, this);
  rows->addWidget(note_);
  problemLabel_ = new WrapLabel(QString(), QorFont::qorCaption(), QorColors::error, this);
  problemLabel_->setObjectName(QStringLiteral("shotProblem"));
  rows->addWidget(problemLabel_);

  if (VideoTakes* takes = env_.cards->takes)
    connect(takes, &VideoTakes::groupsChanged, this, &GeneratedShotCard::showState);
  resetDraft();
  fitField();
  showState();
}

void GeneratedShotCard::fitField() {
  const QFontMetricsF fm(field_->font());
  // The lines the text takes at the field's width, laid out here so the
  // count does not wait for the field's own layout.
  const double width = std::max(40.0, double(field_->viewport()->width()) - 2 * kInset);
  int lines = 0;
  for (QTextBlock b = field_->document()->begin(); b.isValid(); b = b.next()) {
    QTextLayout layout(b.text(), field_->font());
    layout.beginLayout();
    int n = 0;
    while (true) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      ++n;
    }
    layout.endLayout();
    lines += std::max(1, n);
  }
  lines = std::clamp(lines, 2, 5);
  field_->setFixedHeight(int(std::ceil(lines * fm.lineSpacing() + 2 * kInset + 2)));
}

void GeneratedShotCard::resetDraft() {
  setDraft(clip_.genSpec ? clip_.genSpec->prompt : QString());
}

QLabel* GeneratedShotCard::note() const { return note_; }
QLabel* GeneratedShotCard::problemLabel() const { return problemLabel_; }

QString GeneratedShotCard::draft() const { return field_->toPlainText(); }

void GeneratedShotCard::setDraft(const QString& text) {
  if (field_->toPlainText() != text) field_->setPlainText(text);
}

void GeneratedShotCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitField();
}

void GeneratedShotCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) resetDraft();
}

void GeneratedShotCard::setClip(const VideoClip& clip) {
  const bool otherClip = clip.id != clip_.id;
  clip_ = clip;
  if (otherClip) {
    resetDraft();
    problem_.reset();
  }
  showState();
}

GeneratedShotCard::Neighbours GeneratedShotCard::neighbours(const ProjectState& state,
                                                            const VideoClip& shot) {
  Neighbours n;
  const double start = shot.timelineStart;
  const double end = shot.timelineEnd();
  for (const VideoClip& c : state.clips) {
    if (c.track != shot.track || c.id == shot.id) continue;
    if (!n.before && std::abs(c.timelineEnd() - start) < kButtTolerance) n.before = c;
    if (!n.after && std::abs(c.timelineStart - end) < kButtTolerance) n.after = c;
  }
  return n;
}

std::optional<VideoTakes::Group> GeneratedShotCard::liveGroup() const {
  const VideoTakes* takes = env_.cards->takes;
  if (!takes) return std::nullopt;
  for (const VideoTakes::Group& g : takes->groups)
    if (g.clipID == clip_.id && !g.isKept) return g;
  return std::nullopt;
}

bool GeneratedShotCard::isRendering() const {
  const auto group = liveGroup();
  return group && group->isGenerating;
}

void GeneratedShotCard::showState() {
  const bool auditioning = isAuditioning();
  const bool rendering = isRendering();
  const bool busy = working_ || rendering;
  title_->setBadge(auditioning ? std::optional<QString>(QStringLiteral("auditioning"))
                               : std::nullopt);
  button_->setText(auditioning ? QStringLiteral("Take another") : QStringLiteral("Re-imagine"));
  button_->setBusy(busy);
  button_->setEnabled(!busy && !trimmed(draft(), false).isEmpty());
  note_->setVisible(auditioning && !rendering);
  problemLabel_->setWrapped(problem_.value_or(QString()));
  problemLabel_->setVisible(problem_.has_value());
}

void GeneratedShotCard::reprompt() {
  if (!clip_.genSpec) return;
  const QString prompt = trimmed(draft(), true);
  if (prompt.isEmpty()) return;
  const ProjectState& state = env_.store.state();
  const Neighbours n = neighbours(state, clip_);
  if (!n.before || !n.after) {
    problem_ = kMoved;
    showState();
    return;
  }
  working_ = true;
  problem_.reset();
  showState();
  capture(QPointer<GeneratedShotCard>(this), *n.before, *n.after, clip_, prompt, state);
}

QCoro::Task<> GeneratedShotCard::capture(QPointer<GeneratedShotCard> self, VideoClip before,
                                         VideoClip after, VideoClip shot, QString prompt,
                                         ProjectState project) {
  const std::shared_ptr<VideoCardServices> services = self->env_.cards;
  QByteArray start, end;
  std::optional<QString> failure;
  try {
    QCoro::Task<QByteArray> first = services->sourceFrame(
        project, cardMediaPath(before.sourceURL),
        before.sourceStart + before.sourceDuration - kFrame, before.transform);
    start = co_await std::move(first);
    QCoro::Task<QByteArray> second = services->sourceFrame(project, cardMediaPath(after.sourceURL),
                                                           after.sourceStart, after.transform);
    end = co_await std::move(second);
  } catch (const QorError& e) {
    failure = e.errorDescription();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // The user asked for this shot: the take starts even when the inspector
  // has moved on; a failure is shown only while the card shows the shot.
  if (!failure && services->takes) failure = services->takes->reprompt(shot, prompt, start, end);
  if (!self) co_return;
  self->working_ = false;
  if (self->clip_.id == shot.id) self->problem_ = failure;
  self->showState();
  emit self->captureEnded();
}
