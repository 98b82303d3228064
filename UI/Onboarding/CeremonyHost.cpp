#include "UI/Onboarding/CeremonyHost.h"

#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Design/QorEyebrowModifier.h"
#include "Design/QorFont.h"
#include "Design/QorLabel.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "UI/Common/HomeGlyphs.h"
#include "UI/Onboarding/CeremonyAudio.h"
#include "UI/Onboarding/CeremonyClock.h"
#include "UI/Onboarding/CeremonyVisuals.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QRadialGradient>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr double kOpeningLeadGap = 26;  // below 0.43 of the height
constexpr int kListWidth = 320;

QFont systemFont(int pixelSize, QFont::Weight weight, double tracking = 0) {
  QFont font = QorFont::make(QorFont::Design::standard, pixelSize, weight);
  if (tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
  return font;
}

using QorLabel::setTextColour;

QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
  QLabel* l = QorLabel::make(text, font, colour, parent);
  l->setAlignment(Qt::AlignCenter);
  return l;
}

// The small symbols of the closing lines and the chosen row, stroked in a
// square box.
void paintSymbol(QPainter& p, const QString& name, const QRectF& box, const QColor& colour) {
  if (name == QLatin1String("square.and.arrow.down")) {
    HomeGlyphs::paint(p, name, box, colour, 1.1);
    return;
  }
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(colour, 1.1);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const auto at = [&](double fx, double fy) {
    return QPointF(box.x() + fx * box.width(), box.y() + fy * box.height());
  };
  if (name == QLatin1String("bubble.left")) {
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(at(0.1, 0.15), at(0.9, 0.7)), 0.2 * box.width(),
                          0.2 * box.height());
    QPainterPath tail;
    tail.moveTo(at(0.22, 0.66));
    tail.lineTo(at(0.16, 0.88));
    tail.lineTo(at(0.4, 0.7));
    p.drawPath(bubble.united(tail));
  } else if (name == QLatin1String("sparkles")) {
    // Three four-pointed stars, one large and two small.
    const auto star = [&](QPointF c, double r) {
      QPainterPath s;
      s.moveTo(c.x(), c.y() - r);
      s.quadTo(c, QPointF(c.x() + r, c.y()));
      s.quadTo(c, QPointF(c.x(), c.y() + r));
      s.quadTo(c, QPointF(c.x() - r, c.y()));
      s.quadTo(c, QPointF(c.x(), c.y() - r));
      p.drawPath(s);
    };
    star(at(0.42, 0.58), 0.36 * box.width());
    star(at(0.8, 0.2), 0.16 * box.width());
    star(at(0.82, 0.82), 0.12 * box.width());
  } else if (name == QLatin1String("checkmark")) {
    pen.setWidthF(1.6);
    p.setPen(pen);
    QPainterPath tick;
    tick.moveTo(at(0.15, 0.55));
    tick.lineTo(at(0.4, 0.8));
    tick.lineTo(at(0.85, 0.22));
    p.drawPath(tick);
  }
  p.restore();
}

// The wordmark: "qor" in the display face, cream, at the host's opacity and
// scale about its centre.
class Wordmark : public QWidget {
 public:
  Wordmark(std::function<double()> opacity, std::function<double()> scale, QWidget* parent)
      : QWidget(parent), opacity_(std::move(opacity)), scale_(std::move(scale)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(std::clamp(opacity_(), 0.0, 1.0));
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.scale(scale_(), scale_());
    p.translate(-centre);
    QFont font =
        QorFont::make(QorFont::Design::serif, std::max(8, qRound(height() * 0.82)), QFont::Light);
    p.setFont(font);
    p.setPen(QorColors::cream);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("qor"));
  }

 private:
  std::function<double()> opacity_;
  std::function<double()> scale_;
};

// One answer of the question: the whole rounded row is the button; entering
// it highlights it.
class EditorRow : public QAbstractButton {
 public:
  EditorRow(CeremonyModel& model, int index, QWidget* parent)
      : QAbstractButton(parent), model_(model), index_(index) {
    setText(CeremonyHost::editors()[index].name);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kListWidth, 16 + QFontMetrics(QorFont::qorBody()).height());
    connect(this, &QAbstractButton::clicked, this, [this] { model_.choose(index_); });
    connect(&model_, &CeremonyModel::changed, this, qOverload<>(&QWidget::update));
  }

 protected:
  void enterEvent(QEnterEvent* event) override {
    QAbstractButton::enterEvent(event);
    model_.setHighlighted(index_);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool chosen = model_.chosen() == index_;
    const bool highlighted = model_.highlighted() == index_;
    QColor fill = Qt::transparent;
    if (chosen) {
      fill = QorColors::accent;
      fill.setAlphaF(0.12f);
    } else if (highlighted) {
      fill = QorColors::white(0.08);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    p.setFont(QorFont::qorBody());
    p.setPen(chosen ? QorColors::accent : highlighted ? QColor(Qt::white) : QorColors::white(0.6));
    p.drawText(QRectF(rect()).adjusted(14, 8, -14, -8), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (chosen) {
      const double side = 10;
      paintSymbol(p, QStringLiteral("checkmark"),
                  QRectF(width() - 14 - side, (height() - side) / 2, side, side),
                  QorColors::accent);
    }
  }

 private:
  CeremonyModel& model_;
  int index_;
};

// A text button with no frame: "skip · esc".
class PlainTextButton : public QAbstractButton {
 public:
  PlainTextButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setFont(QorFont::qorMicro());
    setCursor(Qt::PointingHandCursor);
    const QFontMetrics m(font());
    setFixedSize(m.horizontalAdvance(text) + 8, m.height() + 6);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(font());
    p.setPen(QorColors::white(0.3));
    p.drawText(rect(), Qt::AlignCenter, text());
  }
};

// One closing line: its symbol and its text, drawn at its own opacity (an
// opacity effect inside the scene's would not repaint).
class ReadyLine : public QWidget {
 public:
  ReadyLine(const QString& symbol, const QString& text, QWidget* parent)
      : QWidget(parent), symbol_(symbol), text_(text) {
    const QFontMetrics m(QorFont::qorBody());
    setMinimumSize(18 + 11 + m.horizontalAdvance(text) + 2, m.height() + 6);
  }
  void setOpacity(double opacity) {
    opacity_ = opacity;
    update();
  }
  double opacity() const { return opacity_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(std::clamp(opacity_, 0.0, 1.0));
    // Not yet shown: 6 px lower.
    p.translate(0, 6 * (1 - std::clamp(opacity_, 0.0, 1.0)));
    const double side = 12;
    paintSymbol(p, symbol_, QRectF((18 - side) / 2, (height() - side) / 2, side, side),
                QorColors::accent);
    p.setFont(QorFont::qorBody());
    p.setPen(QorColors::white(0.85));
    p.drawText(QRectF(18 + 11, 0, width() - 29, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
  }

 private:
  QString symbol_;
  QString text_;
  double opacity_ = 0;
};

}  // namespace

const std::array<CeremonyHost::PastEditor, 5>& CeremonyHost::editors() {
  static const std::array<PastEditor, 5> list{{
      {QStringLiteral("premiere"), QStringLiteral("Premiere Pro"), ShortcutPreset::premiere,
       QStringLiteral("Your muscle memory comes along. J K L, Q W trims, Ctrl+Shift+K cuts.")},
      {QStringLiteral("finalcut"), QStringLiteral("Final Cut Pro"), ShortcutPreset::finalCut,
       QStringLiteral("Blade and select feel like home. A, B, Ctrl+B, Shift+Z fits.")},
      {QStringLiteral("resolve"), QStringLiteral("DaVinci Resolve"), ShortcutPreset::resolve,
       QStringLiteral("Resolve hands work here. A, B, trims to the playhead.")},
      // The house map, not the "capcut" one.
      {QStringLiteral("capcut"), QStringLiteral("CapCut"), ShortcutPreset::qor,
       QStringLiteral("You'll like it here. Simple keys, and the agent does the rest.")},
      {QStringLiteral("none"), QStringLiteral("Nothing yet"), ShortcutPreset::qor,
       QStringLiteral("Perfect. You never have to learn the old way.")},
  }};
  return list;
}

CeremonyHost::CeremonyHost(CeremonyModel& model, std::function<void()> onInteractive,
                           Services services, QWidget* parent)
    : QWidget(parent), model_(model), onInteractive_(std::move(onInteractive)), s_(services) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);

  wordmark_ = new Wordmark([this] { return shown(Value::wordmark); },
                           [this] { return shown(Value::wordmarkScale); }, this);
  glow_ = new FireGlow(*wordmark_, 44);
  glow_->setActive(true);

  openingSkip_ = new PlainTextButton(QStringLiteral("skip · esc"), this);
  connect(openingSkip_, &QAbstractButton::clicked, this, [this] { model_.finish(); });

  // The question and ready scenes share one column at questionOpacity.
  scene_ = new QWidget(this);
  auto* sceneOpacity = new QGraphicsOpacityEffect(scene_);
  sceneOpacity->setOpacity(0);
  scene_->setGraphicsEffect(sceneOpacity);
  auto* column = new QVBoxLayout(scene_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  question_ = new QWidget(scene_);
  auto* q = new QVBoxLayout(question_);
  q->setContentsMargins(0, 0, 0, 0);
  q->setSpacing(18);
  auto* heading = new QVBoxLayout;
  heading->setSpacing(5);
  auto* eyebrow = new QLabel(QStringLiteral("one question"), question_);
  QorEyebrowModifier::apply(*eyebrow);
  eyebrow->setAlignment(Qt::AlignCenter);
  heading->addWidget(eyebrow);
  heading->addWidget(label(QStringLiteral("What did you cut with before?"),
                           systemFont(30, QFont::Light, -0.4), QorColors::white(0.92), question_));
  q->addLayout(heading);
  auto* list = new QVBoxLayout;
  list->setSpacing(4);
  for (int i = 0; i < 5; ++i) {
    rows_[i] = new EditorRow(model_, i, question_);
    list->addWidget(rows_[i], 0, Qt::AlignHCenter);
  }
  q->addLayout(list);
  footer_ = new QLabel(question_);
  footer_->setFixedHeight(16);
  footer_->setAlignment(Qt::AlignCenter);
  q->addWidget(footer_);
  column->addWidget(question_);

  ready_ = new QWidget(scene_);
  auto* r = new QVBoxLayout(ready_);
  r->setContentsMargins(0, 0, 0, 0);
  r->setSpacing(16);
  r->addWidget(label(QStringLiteral("Three things, then you're in."),
                     systemFont(30, QFont::Light, -0.4), QorColors::white(0.92), ready_));
  auto* lines = new QVBoxLayout;
  lines->setSpacing(12);
  const std::array<std::pair<QString, QString>, 3> readyText{{
      {QStringLiteral("square.and.arrow.down"),
       QStringLiteral("Drop footage anywhere in the window.")},
      {QStringLiteral("bubble.left"), QStringLiteral("Tell qor what you want, in plain words.")},
      {QStringLiteral("sparkles"),
       QStringLiteral("It cuts, grades, captions, and exports. The timeline stays yours.")},
  }};
  auto* linesBox = new QWidget(ready_);
  linesBox->setLayout(lines);
  for (int i = 0; i < 3; ++i) {
    readyLines_[i] = new ReadyLine(readyText[i].first, readyText[i].second, linesBox);
    lines->addWidget(readyLines_[i]);
  }
  // "Start editing" sits 6 px below the lines.
  auto* tail = new QVBoxLayout;
  tail->setSpacing(6);
  tail->addWidget(linesBox, 0, Qt::AlignHCenter);
  start_ = new QorButton(QorButtonKind::primary, QStringLiteral("Start editing"), ready_);
  // Hidden until the three lines show, keeping its place in the column.
  QSizePolicy keepPlace = start_->sizePolicy();
  keepPlace.setRetainSizeWhenHidden(true);
  start_->setSizePolicy(keepPlace);
  start_->hide();
  connect(start_, &QAbstractButton::clicked, this, [this] { model_.finish(); });
  tail->addWidget(start_, 0, Qt::AlignHCenter);
  r->addLayout(tail);
  column->addWidget(ready_);

  column->addSpacing(26);
  sceneSkip_ = new PlainTextButton(QStringLiteral("skip · esc"), scene_);
  connect(sceneSkip_, &QAbstractButton::clicked, this, [this] { model_.finish(); });
  column->addWidget(sceneSkip_, 0, Qt::AlignHCenter);
  column->addStretch(1);

  connect(&model_, &CeremonyModel::changed, this, &CeremonyHost::follow);
  follow();
}

CeremonyHost::~CeremonyHost() = default;

QAbstractButton* CeremonyHost::skipButton() const {
  return model_.phase() == CeremonyModel::Phase::cinematic ? openingSkip_ : sceneSkip_;
}

QString CeremonyHost::footerText() const { return footer_->text(); }

void CeremonyHost::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (started_) return;
  started_ = true;
  runCinematic();
}

void CeremonyHost::runCinematic() {
  model_.advance = [guard = QPointer<CeremonyHost>(this)] {
    if (guard) guard->hurried_ = true;
  };
  model_.choose = [guard = QPointer<CeremonyHost>(this)](int index) {
    if (guard) guard->choose(index);
  };
  s_.audio.play(QStringLiteral("launch-ceremony"), QStringLiteral("mp3"), 0.5f);
  step(0);
}

// The opening's timeline: each step starts its animations, then waits.
void CeremonyHost::step(int index) {
  switch (index) {
    case 0:
      animate(Value::backdrop, 1, 600);
      wait({0.4}, [this] { step(1); });
      break;
    case 1:
      animate(Value::wordmark, 1, 1500);
      animate(Value::wordmarkScale, 1, 1500);
      animate(Value::centerDarken, 1, 1500);
      wait({1.6, 1.2}, [this] { step(2); });
      break;
    case 2:
      animate(Value::headline, 1, 700);
      wait({1.0}, [this] { step(3); });
      break;
    case 3:
      animate(Value::sub, 1, 700);
      wait({1.0, 2.2}, [this] { step(4); });
      break;
    case 4:
      animate(Value::headline, 0, 800, true);
      animate(Value::sub, 0, 800, true);
      animate(Value::centerDarken, 0.6, 800, true);
      wait({0.9}, [this] { step(5); });
      break;
    default:
      enterQuestion();
      break;
  }
}

// Waits that begin after the opening was hurried end at once; one already
// under way runs to its end.
void CeremonyHost::wait(QList<double> seconds, std::function<void()> then) {
  if (seconds.isEmpty() || hurried_) {
    then();
    return;
  }
  const double first = seconds.takeFirst();
  s_.clock.after(first, this, [this, rest = std::move(seconds), then = std::move(then)]() mutable {
    wait(std::move(rest), std::move(then));
  });
}

void CeremonyHost::animate(Value value, double to, int ms, bool easeIn) {
  const int i = static_cast<int>(value);
  targets_[i] = to;
  if (animations_[i]) animations_[i]->stop();
  auto* a = new QVariantAnimation(this);
  a->setStartValue(shown_[i]);
  a->setEndValue(to);
  a->setDuration(ms);
  a->setEasingCurve(easeIn ? QEasingCurve::InQuad : QEasingCurve::OutQuad);
  connect(a, &QVariantAnimation::valueChanged, this, [this, i](const QVariant& v) {
    shown_[i] = v.toDouble();
    if (i == static_cast<int>(Value::question)) {
      if (auto* e = qobject_cast<QGraphicsOpacityEffect*>(scene_->graphicsEffect()))
        e->setOpacity(shown_[i]);
    }
    wordmark_->update();
    update();
  });
  animations_[i] = a;
  a->start(QAbstractAnimation::DeleteWhenStopped);
}

void CeremonyHost::enterQuestion() {
  if (model_.phase() != CeremonyModel::Phase::cinematic) return;
  model_.setPhase(CeremonyModel::Phase::question);
  if (onInteractive_) onInteractive_();
  s_.audio.playAmbient(QStringLiteral("onboarding-ambient"), 0.22f, 1.5);
  CeremonyAudio* audio = &s_.audio;
  // The bed dies away after 90 s even while the question is still up.
  s_.clock.after(90, this, [audio] { audio->silenceAmbient(2.5); });
  animate(Value::question, 1, 600);
}

void CeremonyHost::choose(int index) {
  if (model_.chosen() || model_.phase() != CeremonyModel::Phase::question) return;
  if (index < 0 || index >= static_cast<int>(editors().size())) return;
  const PastEditor& editor = editors()[index];
  model_.setHighlighted(index);
  s_.keys.setPreset(editor.preset);
  model_.setChosen(index);
  s_.clock.after(1.1, this, [this] {
    model_.setPhase(CeremonyModel::Phase::ready);
    // The count is 3 at once; only the lines' appearance is staggered.
    model_.setReadyLines(3);
    for (int i = 0; i < 3; ++i) {
      auto* line = static_cast<ReadyLine*>(readyLines_[i]);
      auto* fade = new QVariantAnimation(line);
      fade->setStartValue(0.0);
      fade->setEndValue(1.0);
      fade->setDuration(450);
      fade->setEasingCurve(QEasingCurve::OutQuad);
      connect(fade, &QVariantAnimation::valueChanged, line,
              [line](const QVariant& v) { line->setOpacity(v.toDouble()); });
      QTimer::singleShot(250 * (i + 1), fade,
                         [fade] { fade->start(QAbstractAnimation::DeleteWhenStopped); });
    }
    QTimer::singleShot(750, start_, [this] { start_->show(); });
  });
}

void CeremonyHost::follow() {
  const bool cinematic = model_.phase() == CeremonyModel::Phase::cinematic;
  openingSkip_->setVisible(cinematic);
  scene_->setVisible(!cinematic);
  question_->setVisible(model_.phase() == CeremonyModel::Phase::question);
  ready_->setVisible(model_.phase() == CeremonyModel::Phase::ready);
  if (const auto chosen = model_.chosen()) {
    footer_->setText(editors()[*chosen].confirmation);
    footer_->setFont(QorFont::qorCaption());
    setTextColour(*footer_, QorColors::accent);
  } else {
    footer_->setText(QStringLiteral("↑ ↓ then return, or click"));
    footer_->setFont(QorFont::qorMicro());
    setTextColour(*footer_, QorColors::white(0.3));
  }
  place();
  update();
}

void CeremonyHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void CeremonyHost::place() {
  const int w = width(), h = height();
  const int markHeight = std::max(24, qRound(0.11 * h));
  const int markWidth = markHeight * 3;
  wordmark_->setGeometry((w - markWidth) / 2, qRound(0.3 * h) - markHeight / 2, markWidth,
                         markHeight);
  openingSkip_->move(w - 24 - openingSkip_->width(), h - 24 - openingSkip_->height());
  const int top = qRound(0.43 * h + kOpeningLeadGap);
  const int columnWidth = std::min(w, 640);
  scene_->setGeometry((w - columnWidth) / 2, top, columnWidth, std::max(0, h - top));
}

void CeremonyHost::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = width(), h = height();
  p.setOpacity(std::clamp(shown(Value::backdrop), 0.0, 1.0));
  CeremonyBackdrop::paint(p, size());

  const double reach = 0.42 * std::min(w, h);
  if (reach > 0) {
    QRadialGradient darken(QPointF(0.5 * w, 0.4 * h), reach);
    darken.setColorAt(0, QColor(0, 0, 0, qRound(0.55 * 255)));
    darken.setColorAt(1, Qt::transparent);
    p.setOpacity(std::clamp(shown(Value::centerDarken), 0.0, 1.0));
    p.fillRect(rect(), darken);
  }

  if (model_.phase() != CeremonyModel::Phase::cinematic) return;
  const double top = 0.43 * h + kOpeningLeadGap;
  const QFont headlineFont = systemFont(38, QFont::Light, -0.5);
  const QFont subFont = systemFont(20, QFont::Normal);
  const int headlineHeight = QFontMetrics(headlineFont).height();
  p.setFont(headlineFont);
  p.setPen(QorColors::white(0.92));
  p.setOpacity(std::clamp(shown(Value::headline), 0.0, 1.0));
  p.drawText(QRectF(0, top, w, headlineHeight), Qt::AlignCenter,
             QStringLiteral("The video editor you talk to."));
  p.setFont(subFont);
  p.setPen(QorColors::white(0.55));
  p.setOpacity(std::clamp(shown(Value::sub), 0.0, 1.0));
  p.drawText(QRectF(0, top + headlineHeight + 10, w, QFontMetrics(subFont).height()),
             Qt::AlignCenter, QStringLiteral("Tell it what you want. It does the rest."));
}
