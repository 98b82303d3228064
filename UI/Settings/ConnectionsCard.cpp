#include "UI/Settings/ConnectionsCard.h"

#include "Agent/MCP/MCPAccess.h"
#include "Agent/MCP/MCPBridge.h"
#include "Agent/MCP/MCPHTTPServer.h"
#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Design/QorLabel.h"
#include "UI/Settings/SettingsSwitch.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Three points joined by a dotted triangle: the header's symbol, 11 pt.
class LinkGlyph : public QWidget {
 public:
  explicit LinkGlyph(QWidget* parent) : QWidget(parent) { setFixedSize(13, 13); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF a(6.5, 2), b(2, 11), c(11, 11);
    QPen dotted(QorColors::fg45, 0.9, Qt::DotLine);
    p.setPen(dotted);
    p.drawPolygon(QPolygonF{a, b, c});
    p.setPen(Qt::NoPen);
    p.setBrush(QorColors::fg45);
    for (const QPointF& point : {a, b, c}) p.drawEllipse(point, 1.8, 1.8);
  }
};

// One line of text cut in the middle when it does not fit (the token).
class MiddleElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;
  QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(text(), Qt::ElideMiddle, width()));
  }
};

QWidget* divider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  QColor colour = QorColors::border;
  colour.setAlphaF(colour.alphaF() * 0.4f);
  palette.setColor(QPalette::Window, colour);
  line->setPalette(palette);
  return line;
}

}  // namespace

ConnectionsCard::ConnectionsCard(QWidget* parent) : ConnectionsCard(Services{}, parent) {}

ConnectionsCard::ConnectionsCard(Services services, QWidget* parent)
    : QWidget(parent),
      http_(services.http ? *services.http : MCPHTTPServer::shared()),
      bridge_(services.bridge ? *services.bridge : MCPBridge::shared()),
      setClipboard_(std::move(services.setClipboard)) {
  setObjectName(QStringLiteral("connectionsCard"));
  if (!setClipboard_)
    setClipboard_ = [](const QString& text) {
      QClipboard* clipboard = QGuiApplication::clipboard();
      clipboard->clear();
      clipboard->setText(text);
    };
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 9, 12, 9);
  column->setSpacing(10);

  auto* header = new QHBoxLayout;
  header->setSpacing(9);
  auto* glyphBox = new QVBoxLayout;
  glyphBox->setContentsMargins(0, 2, 0, 0);
  glyphBox->addWidget(new LinkGlyph(this));
  glyphBox->addStretch(1);
  header->addLayout(glyphBox);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  title_ = QorLabel::make({}, QorFont::qorCaption(), QorColors::fg80, this);
  title_->setObjectName(QStringLiteral("connectionsTitle"));
  words->addWidget(title_);
  auto* blurb = QorLabel::make(
      QStringLiteral("Claude Code, Cursor, Codex and other MCP clients can edit this timeline."),
      QorFont::qorMicro(), QorColors::fg45, this);
  blurb->setWordWrap(true);
  words->addWidget(blurb);
  header->addLayout(words, 1);
  header->addSpacing(8);
  switch_ = new SettingsSwitch(QStringLiteral("mcpSwitch"),
                               QStringLiteral("Let other agents drive qor"), this);
  header->addWidget(switch_, 0, Qt::AlignTop);
  column->addLayout(header);

  failure_ = QorLabel::make({}, QorFont::qorMicro(), QorColors::error, this);
  failure_->setObjectName(QStringLiteral("connectionsFailure"));
  failure_->setWordWrap(true);
  column->addWidget(failure_);

  rows_ = new QWidget(this);
  auto* rows = new QVBoxLayout(rows_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(10);
  addRow(rows, QStringLiteral("Any agent"),
         QStringLiteral("Paste into the agent \u2014 it connects itself."), QStringLiteral("any"),
         QStringLiteral("Copy prompt"), true,
         [this] { return ConnectionPrompts::universal(url()); });
  rows->addWidget(divider(rows_));
  addRow(rows, QStringLiteral("Claude Code"), QStringLiteral("Connects over HTTP."),
         QStringLiteral("Claude Code"), QStringLiteral("Copy prompt"), false,
         [this] { return ConnectionPrompts::claudeCode(url()); });
  addRow(rows, QStringLiteral("Cursor"), QStringLiteral("Adds qor to ~/.cursor/mcp.json."),
         QStringLiteral("Cursor"), QStringLiteral("Copy prompt"), false,
         [] { return ConnectionPrompts::cursor(); });
  addRow(rows, QStringLiteral("Codex"), QStringLiteral("Adds qor to ~/.codex/config.toml."),
         QStringLiteral("Codex"), QStringLiteral("Copy prompt"), false,
         [this] { return ConnectionPrompts::codex(url()); });
  addRow(rows, QStringLiteral("Other clients"),
         QStringLiteral("A config that runs qor's stdio shim with Node.js."),
         QStringLiteral("config"), QStringLiteral("Copy config"), false, [] {
           return MCPAccess::clientConfigJSON(MCPAccess::bundledShimPath().value_or(
               QStringLiteral("qor-mcp missing from this build")));
         });
  rows->addWidget(divider(rows_));

  auto* tokenRow = new QHBoxLayout;
  tokenRow->setSpacing(8);
  token_ = new MiddleElidedLabel(rows_);
  token_->setFont(QorFont::qorMono());
  QorLabel::setTextColour(*token_, QorColors::fg45);
  token_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  token_->setObjectName(QStringLiteral("connectionsToken"));
  token_->setTextInteractionFlags(Qt::NoTextInteraction);
  tokenRow->addWidget(token_, 1);
  auto* copyToken = new QorButton(QorButtonKind::ghost, QStringLiteral("Copy token"), rows_);
  connect(copyToken, &QAbstractButton::clicked, this,
          [this] { copy(MCPAccess::token(), QStringLiteral("token")); });
  buttons_.insert(QStringLiteral("token"), copyToken);
  idleLabels_.insert(QStringLiteral("token"), QStringLiteral("Copy token"));
  tokenRow->addWidget(copyToken);
  auto* fresh = new QorButton(QorButtonKind::ghost, QStringLiteral("New token"), rows_);
  fresh->setToolTip(QStringLiteral("Disconnects everything currently connected"));
  connect(fresh, &QAbstractButton::clicked, this, &ConnectionsCard::newToken);
  buttons_.insert(QStringLiteral("new token"), fresh);
  tokenRow->addWidget(fresh);
  rows->addLayout(tokenRow);

  endpoint_ = QorLabel::make({}, QorFont::qorMicro(), QorColors::fg45, rows_);
  endpoint_->setObjectName(QStringLiteral("connectionsEndpoint"));
  endpoint_->setWordWrap(true);
  rows->addWidget(endpoint_);
  column->addWidget(rows_);

  connect(switch_, &QAbstractButton::clicked, this, [this](bool on) { setServerOn(on); });
  connect(&http_, &MCPHTTPServer::changed, this, &ConnectionsCard::refresh);
  refresh();
}

void ConnectionsCard::addRow(QVBoxLayout* column, const QString& title, const QString& detail,
                             const QString& tag, const QString& label, bool primary,
                             std::function<QString()> payload) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* words = new QVBoxLayout;
  words->setSpacing(1);
  words->addWidget(QorLabel::make(title, QorFont::qorCaption(), QorColors::fg80, rows_));
  words->addWidget(QorLabel::make(detail, QorFont::qorMicro(), QorColors::fg45, rows_));
  row->addLayout(words);
  row->addStretch(1);
  auto* button =
      new QorButton(primary ? QorButtonKind::primary : QorButtonKind::ghost, label, rows_);
  connect(button, &QAbstractButton::clicked, this,
          [this, tag, payload = std::move(payload)] { copy(payload(), tag); });
  buttons_.insert(tag, button);
  idleLabels_.insert(tag, label);
  row->addWidget(button, 0, Qt::AlignVCenter);
  column->addLayout(row);
}

QAbstractButton* ConnectionsCard::button(const QString& tag) const {
  return buttons_.value(tag, nullptr);
}

QString ConnectionsCard::url() const {
  return http_.endpointURL().value_or(ConnectionPrompts::kDefaultURL);
}

bool ConnectionsCard::offersConfiguration() const { return http_.failure().isEmpty(); }

void ConnectionsCard::copy(const QString& text, const QString& tag) {
  if (!offersConfiguration()) return;
  setClipboard_(text);
  copied_ = tag;
  refresh();
  // Clears only its own tag: a later copy of another item keeps its label.
  QTimer::singleShot(kCopiedMs, this, [this, tag] {
    if (copied_ != tag) return;
    copied_.clear();
    refresh();
  });
}

void ConnectionsCard::setServerOn(bool on) {
  MCPAccess::setEnabled(on);
  if (on) {
    MCPAccess::token();  // made before either listener starts
    bridge_.startSocket();
    http_.start();
  } else {
    bridge_.stop();
    http_.stop();
  }
  refresh();
}

void ConnectionsCard::newToken() {
  MCPAccess::resetToken();
  MCPAccess::token();
  refresh();
}

void ConnectionsCard::refresh() {
  const bool on = MCPAccess::isEnabled();
  switch_->setChecked(on);
  title_->setText(on ? QStringLiteral("Other agents can drive qor")
                     : QStringLiteral("Other agents can't reach qor"));
  rows_->setVisible(on && offersConfiguration());
  failure_->setText(http_.failure());
  failure_->setVisible(on && !http_.failure().isEmpty());
  if (on) {
    token_->setText(MCPAccess::token());
    endpoint_->setText(QStringLiteral("Each copy carries this machine's endpoint, ") + url() +
                       QStringLiteral(", and the token above. Paste it only into agents you "
                                      "trust; \u201cNew token\u201d shuts out the rest."));
  }
  for (auto it = buttons_.constBegin(); it != buttons_.constEnd(); ++it) {
    const auto idle = idleLabels_.constFind(it.key());
    if (idle == idleLabels_.constEnd()) continue;
    it.value()->setText(copied_ == it.key() ? QStringLiteral("Copied") : idle.value());
  }
  // A popover follows its content's height; a sheet scrolls.
  if (window() != this && window()->windowType() == Qt::Popup) window()->adjustSize();
}

void ConnectionsCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QorColors::white(0.045));
  p.drawRoundedRect(QRectF(rect()), 10, 10);
}
