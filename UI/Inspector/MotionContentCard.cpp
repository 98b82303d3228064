#include "UI/Inspector/MotionContentCard.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Motion/MotionAddressing.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/WebMotion/WebSlots.h"
#include "UI/Inspector/ContentTextField.h"
#include "UI/Inspector/KnobColorRow.h"
#include "UI/Inspector/MotionInspector.h"
#include "UI/Inspector/MotionMicroButton.h"
#include "UI/Inspector/QorSliderRow.h"
#include "UI/Inspector/WebElementStyling.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

using RowKind = ContentRow::Kind;

namespace {

QorSliderRow* sizeSlider(MotionInspector& inspector, const ContentRow& row, double upper,
                         QWidget* parent) {
  QorSliderRow::Options o;
  o.label = QStringLiteral("size");
  o.lower = 0.01;
  o.upper = upper;
  o.format = QStringLiteral("%.2f");
  o.neutral = row.layer.sizeRel;
  o.display = [](double v) {
    return QString::number(std::round(v * 100), 'f', 0) + QLatin1Char('%');
  };
  return new QorSliderRow(o, inspector.sizeBinding(row.path), parent);
}

bool hasOverrides(const MotionInspector& inspector, const ContentRow& row) {
  const auto layer = MotionAddressing::layer(inspector.current().spec, row.path);
  return layer && !WebSlots::overrides(layer->html.value_or(QString()), row.label).isEmpty();
}

}  // namespace

QString ContentRowView::shape(const MotionInspector& inspector, const ContentRow& row) {
  if (row.kind == RowKind::shape && row.layer.kind == MotionLayer::Kind::image)
    return QStringLiteral("image");
  if (row.kind == RowKind::webElement)
    return WebElementControls::shape(row.style, hasOverrides(inspector, row));
  return {};
}

ContentRowView::ContentRowView(MotionInspector& inspector, const ContentRow& row, QWidget* parent)
    : QWidget(parent), inspector_(inspector), row_(row) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(row.kind == RowKind::webText ? 3 : 6);
  const QList<int> path = row.path;
  switch (row.kind) {
    case RowKind::text:
      field_ = new ContentTextField(row.layer.text.value_or(QString()), this);
      connect(field_, &ContentTextField::committed, this, [&inspector, path](const QString& t) {
        inspector.mutateLayer(path, [t](MotionLayer& l) { l.text = t; });
      });
      column->addWidget(field_);
      size_ = sizeSlider(inspector, row, 0.4, this);
      column->addWidget(size_);
      break;
    case RowKind::shape:
      if (row.layer.kind != MotionLayer::Kind::image) {
        knob_ = new KnobColorRow(QStringLiteral("colour"), row.layer.colorHex, this);
        connect(knob_, &KnobColorOpener::changed, this, [&inspector, path](const QString& hex) {
          inspector.mutateLayer(path, [hex](MotionLayer& l) { l.colorHex = hex; });
        });
        column->addWidget(knob_);
      }
      size_ = sizeSlider(inspector, row, 1.5, this);
      column->addWidget(size_);
      break;
    case RowKind::webText: {
      auto* label = new QLabel(row.slot.label.toLower(), this);
      label->setFont(QorFont::qorMicro());
      QPalette pal = label->palette();
      pal.setColor(QPalette::WindowText, QorColors::fg45);
      label->setPalette(pal);
      column->addWidget(label);
      field_ = new ContentTextField(row.slot.value, this);
      const int index = row.index;
      connect(field_, &ContentTextField::committed, this,
              [&inspector, path, index](const QString& t) {
                inspector.mutateLayer(path, [index, t](MotionLayer& l) {
                  l.html = WebSlots::settingText(l.html.value_or(QString()), index, t);
                });
              });
      column->addWidget(field_);
      break;
    }
    case RowKind::webColor: {
      knob_ = new KnobColorRow(row.colour.name.toLower(), row.colour.hex, this);
      const QString name = row.colour.name;
      connect(knob_, &KnobColorOpener::changed, this, [&inspector, path, name](const QString& hex) {
        inspector.mutateLayer(path, [name, hex](MotionLayer& l) {
          l.html = WebSlots::settingColor(l.html.value_or(QString()), name, hex);
        });
      });
      column->addWidget(knob_);
      break;
    }
    case RowKind::webElement:
      element_ = new WebElementControls(inspector, row.path, row.label, row.style, this);
      column->addWidget(element_);
      break;
  }
}

// Unchanged values are left alone: a field given its text again lays its
// document out anew, which every published step of a drag would pay for.
void ContentRowView::showText(const QString& text) {
  if (field_->text() != text) field_->setText(text);
}

void ContentRowView::showHex(KnobColorOpener* knob, const QString& hex) {
  if (knob->hex() != hex) knob->setHex(hex);
}

void ContentRowView::present(const ContentRow& row) {
  row_ = row;
  switch (row.kind) {
    case RowKind::text:
      showText(row.layer.text.value_or(QString()));
      size_->update();
      break;
    case RowKind::shape:
      if (knob_) showHex(knob_, row.layer.colorHex);
      size_->update();
      break;
    case RowKind::webText:
      showText(row.slot.value);
      break;
    case RowKind::webColor:
      showHex(knob_, row.colour.hex);
      break;
    case RowKind::webElement:
      if (auto* k = element_->colourKnob(); k && row.style.color) showHex(k, *row.style.color);
      if (auto* k = element_->backgroundKnob(); k && row.style.background)
        showHex(k, *row.style.background);
      if (auto* s = element_->sizeRow(); s && row.style.fontSize) {
        s->setBinding(inspector_.fontSizeBinding(row.path, row.label, *row.style.fontSize));
        s->update();
      }
      break;
  }
}

MotionContentCard::MotionContentCard(MotionInspector& inspector, QWidget* parent)
    : InspectorCard(parent), inspector_(inspector) {
  auto* titleLine = new QWidget;
  auto* line = new QHBoxLayout(titleLine);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  title_ = new CardTitle(QStringLiteral("content"), std::nullopt, titleLine);
  line->addWidget(title_, 1);
  all_ = new MotionMicroButton(QStringLiteral("all"), titleLine);
  connect(all_, &QAbstractButton::clicked, this,
          [this] { inspector_.env().ui.setMotionFocus(std::nullopt); });
  line->addWidget(all_);
  addRow(titleLine);
  body_ = new QWidget;
  column_ = new QVBoxLayout(body_);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(13);
  addRow(body_);
}

QString MotionContentCard::title() const { return title_->title(); }

ContentRowView* MotionContentCard::row(const QString& id) const {
  for (ContentRowView* v : views_)
    if (v->row().id() == id) return v;
  return nullptr;
}

void MotionContentCard::rebuild() {
  const QList<ContentRow> rows = inspector_.contentRows();
  QStringList keys;
  keys.reserve(rows.size());
  for (const ContentRow& r : rows)
    keys.append(r.id() + QLatin1Char('\n') + ContentRowView::shape(inspector_, r));
  if (keys == keys_) {
    for (int i = 0; i < rows.size(); ++i) views_.at(i)->present(rows.at(i));
  } else {
    // Rows that stay keep their widgets; the rest are made anew.
    QHash<QString, ContentRowView*> kept;
    for (int i = 0; i < views_.size(); ++i) kept.insert(keys_.at(i), views_.at(i));
    QList<ContentRowView*> next;
    for (int i = 0; i < rows.size(); ++i) {
      ContentRowView* v = kept.take(keys.at(i));
      if (v) {
        v->present(rows.at(i));
        column_->removeWidget(v);
      } else {
        v = new ContentRowView(inspector_, rows.at(i), body_);
      }
      next.append(v);
    }
    for (ContentRowView* gone : kept) {
      gone->hide();
      column_->removeWidget(gone);
      gone->deleteLater();
    }
    for (ContentRowView* v : next) column_->addWidget(v);
    views_ = next;
    keys_ = keys;
  }
  const auto focus = inspector_.ownFocus();
  const QString title = focus ? inspector_.focusTitle(*focus) : QStringLiteral("content");
  if (title_->title() != title) {
    auto* line = title_->parentWidget();
    auto* fresh = new CardTitle(title, std::nullopt, line);
    static_cast<QHBoxLayout*>(line->layout())->replaceWidget(title_, fresh);
    title_->deleteLater();
    title_ = fresh;
  }
  all_->setVisible(focus.has_value());
  setVisible(!rows.isEmpty());
}

// The inspector's operation of this card.

QList<ContentRow> MotionInspector::contentRows() const {
  return MotionContentRows::rows(
      current().spec, motion_.id, env_.ui.motionFocus(),
      [this](const MotionLayer& layer, const QList<int>& path, const QString& label) {
        return elementStyle(layer, path, label);
      });
}
