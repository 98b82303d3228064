#include "UI/Inspector/WebElementStyling.h"

#include "Engine/Motion/MotionAddressing.h"
#include "Engine/MotionRenderer/MotionHitTest.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/WebMotion/WebSlots.h"
#include "UI/Inspector/KnobColorRow.h"
#include "UI/Inspector/MotionInspector.h"
#include "UI/Inspector/MotionMicroButton.h"
#include "UI/Inspector/QorSliderRow.h"

#include <QHBoxLayout>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace WebElementStyling {

namespace {

const QString kColor = QStringLiteral("color");
const QString kBackground = QStringLiteral("background");
const QString kFontSize = QStringLiteral("font-size");

// A CSS colour as "#RRGGBB", or none.
std::optional<QString> colour(const QString& css) {
  static const QRegularExpression hex(QStringLiteral("^#[0-9A-F]{6}$"));
  const std::optional<QString> h = WebSlots::hexFromCSS(css);
  if (h && hex.match(*h).hasMatch()) return h;
  return std::nullopt;
}

}  // namespace

QSize canvas(CanvasRatio ratio) { return canvasRatioRenderSize(ratio).toSize(); }

std::optional<QString> validOverride(const QString& property, const QString& value) {
  if (property == kColor || property == kBackground) return colour(value);
  if (property == kFontSize) {
    static const QRegularExpression px(QStringLiteral(R"(^\s*(\d{1,5}(?:\.\d+)?)\s*px\s*$)"));
    const QRegularExpressionMatch m = px.match(value);
    if (!m.hasMatch()) return std::nullopt;
    return pixels(m.captured(1).toDouble());
  }
  return std::nullopt;
}

WebElementStyle style(const QString& html, const QString& label,
                      const std::optional<WebMotionBaker::Elements::Element>& measured) {
  WebElementStyle s;
  for (const WebSlots::TextSlot& slot : WebSlots::textSlots(html))
    if (slot.label == label) s.isText = true;
  if (measured) {
    s.color = colour(measured->color);
    s.background = colour(measured->background);
    if (measured->fontSize > 0) s.fontSize = measured->fontSize;
    if (measured->isText) s.isText = true;
  }
  const QMap<QString, QString> o = WebSlots::overrides(html, label);
  if (o.contains(kColor))
    if (const auto c = colour(o.value(kColor))) s.color = c;
  if (o.contains(kBackground))
    if (const auto c = colour(o.value(kBackground))) s.background = c;
  if (o.contains(kFontSize)) {
    bool ok = false;
    const double v =
        QString(o.value(kFontSize)).remove(QStringLiteral("px")).trimmed().toDouble(&ok);
    if (ok && std::isfinite(v)) s.fontSize = v;
  }
  return s;
}

QString pixels(double value) {
  return QString::number(std::round(value), 'f', 0) + QStringLiteral("px");
}

}  // namespace WebElementStyling

QString WebElementControls::shape(const WebElementStyle& style, bool hasOverrides) {
  QString s;
  if (style.color && style.isText) s += QLatin1Char('c');
  if (style.background) s += QLatin1Char('b');
  if (style.fontSize && style.isText) s += QLatin1Char('s');
  if (hasOverrides) s += QLatin1Char('r');
  return s;
}

WebElementControls::WebElementControls(MotionInspector& inspector, QList<int> path, QString label,
                                       WebElementStyle style, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  if (style.color && style.isText) {
    colour_ = new KnobColorRow(QStringLiteral("colour"), *style.color, this);
    connect(colour_, &KnobColorOpener::changed, this,
            [&inspector, path, label](const QString& hex) {
              inspector.override(path, label, QStringLiteral("color"), hex);
            });
    column->addWidget(colour_);
  }
  if (style.background) {
    background_ = new KnobColorRow(QStringLiteral("background"), *style.background, this);
    connect(background_, &KnobColorOpener::changed, this,
            [&inspector, path, label](const QString& hex) {
              inspector.override(path, label, QStringLiteral("background"), hex);
            });
    column->addWidget(background_);
  }
  if (style.fontSize && style.isText) {
    QorSliderRow::Options o;
    o.label = QStringLiteral("size");
    o.lower = 8;
    o.upper = 320;
    o.format = QStringLiteral("%.0f");
    o.neutral = *style.fontSize;
    o.display = WebElementStyling::pixels;
    size_ = new QorSliderRow(o, inspector.fontSizeBinding(path, label, *style.fontSize), this);
    column->addWidget(size_);
  }
  const auto layer = MotionAddressing::layer(inspector.current().spec, path);
  if (layer && !WebSlots::overrides(layer->html.value_or(QString()), label).isEmpty()) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    reset_ = new MotionMicroButton(QStringLiteral("reset to design"), this);
    connect(reset_, &QAbstractButton::clicked, this,
            [&inspector, path, label] { inspector.resetToDesign(path, label); });
    row->addWidget(reset_);
    column->addLayout(row);
  }
}

// The inspector's operations of this row.

WebElementStyle MotionInspector::elementStyle(const MotionLayer& layer, const QList<int>& path,
                                              const QString& label) const {
  const QString html = layer.html.value_or(QString());
  std::optional<WebMotionBaker::Elements::Element> measured;
  const MotionClip clip = current();
  if (const auto scoped = MotionHitTest::layer(path, clip.spec)) {
    const WebMotionBaker::Job job(layer, WebElementStyling::canvas(env_.store.state().ratio),
                                  scoped->scopeDuration);
    const QString key = job.key();
    if (!sidecarMisses_.contains(key)) {
      if (const auto record = WebMotionBaker::Elements::load(job)) {
        for (const auto& e : record->elements)
          if (e.label == label) {
            measured = e;
            break;
          }
      } else {
        sidecarMisses_.insert(key);
      }
    }
  }
  return WebElementStyling::style(html, label, measured);
}

void MotionInspector::override(const QList<int>& path, const QString& label,
                               const QString& property, const std::optional<QString>& value) {
  std::optional<QString> written;
  if (value) {
    written = WebElementStyling::validOverride(property, *value);
    if (!written) return;
  } else if (property != QStringLiteral("color") && property != QStringLiteral("background") &&
             property != QStringLiteral("font-size")) {
    return;
  }
  mutateLayer(path, [&](MotionLayer& l) {
    l.html = WebSlots::settingOverride(l.html.value_or(QString()), label, property, written);
  });
}

void MotionInspector::resetToDesign(const QList<int>& path, const QString& label) {
  mutateLayer(path, [&](MotionLayer& l) {
    QString html = l.html.value_or(QString());
    const QMap<QString, QString> o = WebSlots::overrides(html, label);
    for (auto it = o.begin(); it != o.end(); ++it)
      html = WebSlots::settingOverride(html, label, it.key(), std::nullopt);
    l.html = html;
  });
}
