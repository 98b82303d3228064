#include "UI/Inspector/MotionTemplateControls.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/Motion/MotionControlTargets.h"
#include "Engine/Playback/PreviewEngine.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Inspector/KnobColorRow.h"
#include "UI/Inspector/MotionInspector.h"
#include "UI/Inspector/QorDropdown.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace {

int motionIndex(const ProjectState& s, const QUuid& id) {
  for (int i = 0; i < s.motions.size(); ++i)
    if (s.motions.at(i).id == id) return i;
  return -1;
}

int controlIndex(const MotionSpec& spec, const QString& id) {
  for (int i = 0; i < spec.controls.size(); ++i)
    if (spec.controls.at(i).id == id) return i;
  return -1;
}

// What decides a row's widgets; values are shown from the document.
bool sameShape(const MotionControl& a, const MotionControl& b) {
  QStringList fa, fb;
  for (const auto& t : a.targets) fa.append(t.field);
  for (const auto& t : b.targets) fb.append(t.field);
  return a.id == b.id && a.type == b.type && a.label == b.label && a.min == b.min &&
         a.max == b.max && a.options == b.options && a.neutralNumber == b.neutralNumber && fa == fb;
}

// Installs `family`, then shows the store's document of that moment.
QCoro::Task<> installFont(std::function<QCoro::Task<bool>(QString, QList<int>, bool)> ensure,
                          ProjectStore* store, PreviewEngine* engine, QString family) {
  QList<int> weights;
  weights << 400 << 700;
  const bool ok = co_await ensure(family, weights, false);
  if (ok) engine->update(store->state());
}

QString roundedPercent(double v) {
  return QString::number(std::round(v * 100), 'f', 0) + QLatin1Char('%');
}

}  // namespace

QorSliderRow::Options MotionTemplateControls::numberOptions(const MotionControl& c) {
  QorSliderRow::Options o;
  o.label = c.label.toLower();
  o.lower = c.min;
  o.upper = c.max > c.min ? c.max : c.min + 0.001;
  const double span = c.max - c.min;
  o.format = span > 20  ? QStringLiteral("%.0f")
             : span > 2 ? QStringLiteral("%.1f")
                        : QStringLiteral("%.2f");
  o.neutral = c.neutralNumber.value_or(c.numberValue.value_or(c.min));
  bool seconds = false;
  for (const MotionControl::Target& t : c.targets)
    if (t.field.endsWith(QStringLiteral("Sec")) || t.field.endsWith(QStringLiteral("Seconds")))
      seconds = true;
  if (0 <= c.min && c.max <= 1.001)
    o.display = roundedPercent;
  else if (seconds)
    o.display = [](double v) { return QString::asprintf("%.1fs", v); };
  return o;
}

MotionTemplateControls::MotionTemplateControls(MotionInspector& inspector, QWidget* parent)
    : QWidget(parent), inspector_(inspector) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(13);
}

QWidget* MotionTemplateControls::rowFor(const MotionControl& c) {
  const QString id = c.id;
  MotionInspector& inspector = inspector_;
  if (c.type == QStringLiteral("color")) {
    auto* row =
        new KnobColorRow(c.label.toLower(), c.stringValue.value_or(QStringLiteral("#F1ECE5")));
    connect(row, &KnobColorOpener::changed, this,
            [&inspector, id](const QString& hex) { inspector.applyStringControl(id, hex); });
    return row;
  }
  if (c.type == QStringLiteral("select")) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto* label = new QLabel(c.label.toLower(), row);
    label->setFont(QorFont::qorMicro());
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QorColors::fg45);
    label->setPalette(pal);
    h->addWidget(label);
    h->addStretch(1);
    auto* menu = new QorDropdown(c.stringValue, QStringLiteral("choose"),
                                 c.options.value_or(QList<QString>{}), row);
    menu->setFixedWidth(132);
    connect(menu, &QorDropdown::selected, this,
            [&inspector, id](const std::optional<QString>& option) {
              if (option) inspector.applyStringControl(id, option);
            });
    h->addWidget(menu);
    return row;
  }
  return new QorSliderRow(numberOptions(c), inspector_.numberControlBinding(id));
}

void MotionTemplateControls::rebuild() {
  const QList<MotionControl> controls = inspector_.motion().spec.controls;
  bool same = controls.size() == shown_.size();
  for (int i = 0; same && i < controls.size(); ++i) same = sameShape(controls.at(i), shown_.at(i));
  if (!same) {
    for (QWidget* r : rows_) {
      r->hide();
      r->deleteLater();
    }
    rows_.clear();
    for (const MotionControl& c : controls) {
      rows_.append(rowFor(c));
      column_->addWidget(rows_.last());
    }
  }
  shown_ = controls;
  // Values follow the document.
  for (int i = 0; i < controls.size(); ++i) {
    const MotionControl& c = controls.at(i);
    if (auto* colour = qobject_cast<KnobColorRow*>(rows_.at(i))) {
      colour->setHex(c.stringValue.value_or(QStringLiteral("#F1ECE5")));
    } else if (auto* menu = rows_.at(i)->findChild<QorDropdown*>()) {
      menu->setSelection(c.stringValue);
    } else if (auto* slider = qobject_cast<QorSliderRow*>(rows_.at(i))) {
      slider->update();
    }
  }
}

// The inspector's operations of this card.

QorSliderBinding MotionInspector::numberControlBinding(const QString& id) const {
  const QPointer<const MotionInspector> self(this);
  return QorSliderBinding::overStore(
      env_.store,
      [self, id] {
        if (!self) return 0.0;
        const ProjectState& s = self->env_.store.state();
        const int m = motionIndex(s, self->motion_.id);
        if (m < 0) return 0.0;
        const int c = controlIndex(s.motions.at(m).spec, id);
        return c < 0 ? 0.0 : s.motions.at(m).spec.controls.at(c).numberValue.value_or(0.0);
      },
      [self, id](double v) {
        if (!self) return;
        self->liveChange(
            [&](MotionClip& m) {
              const int c = controlIndex(m.spec, id);
              if (c < 0) return;
              m.spec.controls[c].numberValue = v;
              MotionControlTargets::apply(m.spec, m.spec.controls.at(c));
            },
            true);
      });
}

void MotionInspector::applyStringControl(const QString& id, const std::optional<QString>& value) {
  const ProjectState& before = env_.store.state();
  const int m = motionIndex(before, motion_.id);
  if (m < 0) return;
  const int c = controlIndex(before.motions.at(m).spec, id);
  if (c < 0) return;
  bool drivesFont = false;
  for (const MotionControl::Target& t : before.motions.at(m).spec.controls.at(c).targets)
    if (t.field == QStringLiteral("fontName")) drivesFont = true;
  env_.store.mutate([&](ProjectState& s) {
    MotionSpec& spec = s.motions[m].spec;
    spec.controls[c].stringValue = value;
    MotionControlTargets::apply(spec, spec.controls.at(c));
  });
  env_.playbackRefresh();
  if (!drivesFont || !value || fonts_.isAvailable(*value)) return;
  // Not tied to this inspector: the install runs to its end after it closes.
  installFont(fonts_.ensure, &env_.store, &env_.engine, *value);
}
