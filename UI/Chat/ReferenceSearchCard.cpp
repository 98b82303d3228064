#include "UI/Chat/ReferenceSearchCard.h"

#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Platform/NotificationHub.h"
#include "UI/Takes/TakeText.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int kRowPadding = 6;  // above and below a row's text
constexpr double kRowRadius = 8;

// One decimal below ten of a unit ("3.4M"), none above ("12K").
QString scaled(double value, const QString& unit) {
  const QString number = value < 10 ? QString::number(std::floor(value * 10) / 10, 'f', 1)
                                    : QString::number(qint64(std::floor(value)));
  return (number.endsWith(QLatin1String(".0")) ? number.chopped(2) : number) + unit;
}

}  // namespace

// ---- one result

ReferenceResultRow::ReferenceResultRow(const ReferenceSearch::Result& result, QWidget* parent)
    : QAbstractButton(parent), result_(result) {
  setObjectName(QStringLiteral("referenceResultRow"));
  setCursor(Qt::PointingHandCursor);
  setToolTip(ReferenceSearch::linkText(result.url));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, kRowPadding, 0, kRowPadding);
  row->setSpacing(10);
  auto* text = new QVBoxLayout;
  text->setSpacing(3);
  title_ = new TakeText(
      result.title.isEmpty() ? ReferenceSearch::linkText(result.url) : result.title,
      TakeText::styled(QorFont::Design::standard, 12.5, QFont::Medium), QorColors::fg, this);
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);
  meta_ = new TakeText(ReferenceSearchCard::metaLine(result),
                       TakeText::styled(QorFont::Design::monospaced, 9.5, QFont::Medium),
                       QorColors::fg45, this);
  meta_->setAttribute(Qt::WA_TransparentForMouseEvents);
  text->addWidget(title_);
  text->addWidget(meta_);
  row->addLayout(text, 1);
  use_ = new QorButton(QorButtonKind::ghost, QStringLiteral("Use"), this);
  use_->setToolTip(QStringLiteral("Tell qor this is the one"));
  connect(use_, &QAbstractButton::clicked, this, [this] { emit used(result_.url); });
  row->addWidget(use_, 0, Qt::AlignVCenter);
}

QSize ReferenceResultRow::sizeHint() const { return layout()->sizeHint(); }

void ReferenceResultRow::paintEvent(QPaintEvent*) {
  if (!hovered_ && !isDown()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kRowRadius, kRowRadius);
  QColor wash = QorColors::fg;
  wash.setAlphaF(isDown() ? 0.09 : 0.05);
  p.fillPath(shape, wash);
}

void ReferenceResultRow::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void ReferenceResultRow::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

// ---- the card

ReferenceSearchCard::ReferenceSearchCard(QString groupID, ReferenceSearch& search,
                                         std::function<void(const QString&)> pick, QWidget* parent,
                                         std::function<void(const QUrl&)> open)
    : TakeCard(parent),
      groupID_(std::move(groupID)),
      search_(search),
      pick_(std::move(pick)),
      open_(open ? std::move(open) : [](const QUrl& url) { QDesktopServices::openUrl(url); }) {
  setObjectName(QStringLiteral("referenceSearchCard"));
  column_ = makeColumn(6);
  eyebrow_ = new TakeText({}, TakeText::styled(QorFont::Design::monospaced, 9, QFont::Medium),
                          QorColors::fg45, this);
  eyebrow_->setLines(2);  // a long query wraps
  column_->addWidget(eyebrow_);
  list_ = new QWidget(this);
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  listLayout_->setSpacing(0);
  column_->addWidget(list_);
  showAll_ = new QorButton(QorButtonKind::ghost, QString(), this);
  connect(showAll_, &QAbstractButton::clicked, this, [this] {
    showsAll_ = !showsAll_;
    showRows();
  });
  column_->addWidget(showAll_, 0, Qt::AlignLeft);
  NotificationHub::shared().addObserver(ReferenceSearch::kPublished, this,
                                        [this](const QVariant& id) {
                                          if (id.toString() == groupID_) refresh();
                                        });
  hide();
  refresh();
}

bool ReferenceSearchCard::isShowing() const {
  const std::optional<ReferenceSearch::Group> g = search_.group(groupID_);
  return g && !g->results.isEmpty();
}

QString ReferenceSearchCard::lengthText(qint64 seconds) {
  if (seconds <= 0) return {};
  const qint64 h = seconds / 3600, m = (seconds / 60) % 60, s = seconds % 60;
  if (h > 0)
    return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QChar(u'0')).arg(s, 2, 10, QChar(u'0'));
  return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QChar(u'0'));
}

QString ReferenceSearchCard::viewsText(qint64 views) {
  if (views <= 0) return {};
  const QString word = QStringLiteral(" views");
  if (views < 1000) return QString::number(views) + (views == 1 ? QStringLiteral(" view") : word);
  if (views < 1'000'000) return scaled(views / 1e3, QStringLiteral("K")) + word;
  if (views < 1'000'000'000) return scaled(views / 1e6, QStringLiteral("M")) + word;
  return scaled(views / 1e9, QStringLiteral("B")) + word;
}

QString ReferenceSearchCard::metaLine(const ReferenceSearch::Result& r) {
  QStringList parts;
  for (const QString& part : {r.channel, lengthText(r.durationSeconds), viewsText(r.views)})
    if (!part.isEmpty()) parts << part;
  return parts.join(QStringLiteral(" · "));
}

QString ReferenceSearchCard::pickMessage(const ReferenceSearch::Result& r) {
  return QStringLiteral("Use this as the reference: ") + ReferenceSearch::linkText(r.url);
}

void ReferenceSearchCard::refresh() {
  const std::optional<ReferenceSearch::Group> g = search_.group(groupID_);
  if (!g || g->results.isEmpty()) {
    enter(false);
    return;
  }
  eyebrow_->setText(QStringLiteral("REFERENCES · ") + g->query.toUpper());
  qDeleteAll(rows_);
  rows_.clear();
  for (const ReferenceSearch::Result& r : g->results) {
    auto* row = new ReferenceResultRow(r, list_);
    connect(row, &QAbstractButton::clicked, this, [this, url = r.url] { open_(url); });
    connect(row, &ReferenceResultRow::used, this, [this, r] {
      if (pick_) pick_(pickMessage(r));
    });
    listLayout_->addWidget(row);
    rows_.append(row);
  }
  showRows();
  enter(true);
}

void ReferenceSearchCard::showRows() {
  const qsizetype total = rows_.size();
  for (qsizetype i = 0; i < total; ++i) rows_[i]->setVisible(showsAll_ || i < kCollapsedRows);
  showAll_->setVisible(total > kCollapsedRows);
  showAll_->setText(showsAll_ ? QStringLiteral("Show fewer")
                              : QStringLiteral("Show all %1").arg(total));
  reportHeight();
}
