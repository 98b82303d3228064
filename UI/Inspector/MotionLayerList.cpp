#include "UI/Inspector/MotionLayerList.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/Motion/MotionAddressing.h"
#include "UI/Inspector/KnobColorRow.h"
#include "UI/Inspector/MotionInspector.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using Kind = MotionLayer::Kind;
using Symbol = InspectorGlyphs::Symbol;

namespace {

// The kind symbol in a 14 px column after the row's indent.
class LayerIcon : public QWidget {
 public:
  LayerIcon(Symbol symbol, int indent, QWidget* parent)
      : QWidget(parent), symbol_(symbol), indent_(indent) {
    setFixedSize(indent + 14, 14);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    InspectorGlyphs::paint(p, symbol_, QRectF(indent_ + 2.5, 2.5, 9, 9), QorColors::fg45, 1.0);
  }

 private:
  Symbol symbol_;
  int indent_;
};

QLabel* microLabel(const QColor& colour, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setFont(QorFont::qorMicro());
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, colour);
  l->setPalette(pal);
  return l;
}

bool hasChip(Kind k) { return k == Kind::text || k == Kind::rect || k == Kind::circle; }

}  // namespace

Symbol MotionLayerRow::symbolFor(Kind kind) {
  switch (kind) {
    case Kind::image:
      return Symbol::photo;
    case Kind::text:
      return Symbol::textformat;
    case Kind::rect:
      return Symbol::square;
    case Kind::circle:
      return Symbol::circle;
    case Kind::path:
      return Symbol::scribble;
    case Kind::video:
      return Symbol::film;
    case Kind::web:
      return Symbol::codeBrackets;
    case Kind::group:
      return Symbol::squareStack;
  }
  return Symbol::square;
}

MotionLayerRow::MotionLayerRow(MotionInspector& inspector, QList<int> path,
                               const MotionLayer& layer, QWidget* parent)
    : QWidget(parent), path_(std::move(path)), symbol_(symbolFor(layer.kind)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(7);
  row->addWidget(new LayerIcon(symbol_, indent(), this), 0, Qt::AlignVCenter);
  label_ = microLabel(QorColors::fg60, this);
  row->addWidget(label_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  if (hasChip(layer.kind)) {
    chip_ = new KnobColorChip(layer.colorHex, this);
    const QList<int> at = path_;
    connect(chip_, &KnobColorOpener::changed, this, [&inspector, at](const QString& hex) {
      inspector.mutateLayer(at, [hex](MotionLayer& l) { l.colorHex = hex; });
    });
    row->addWidget(chip_, 0, Qt::AlignVCenter);
  }
  QColor accent = QorColors::accent;
  accent.setAlphaF(0.8);
  anim_ = microLabel(accent, this);
  row->addWidget(anim_, 0, Qt::AlignVCenter);
  show(layer);
}

void MotionLayerRow::show(const MotionLayer& layer) {
  label_->setText(MotionInspector::layerLabel(layer));
  if (chip_) chip_->setHex(layer.colorHex);
  const qsizetype n = layer.animations.size();
  anim_->setText(n > 0 ? QString::number(n) + QStringLiteral(" anim") : QString());
  anim_->setVisible(n > 0);
}

QString MotionLayerRow::labelText() const { return label_->text(); }
QString MotionLayerRow::animText() const { return anim_->isVisible() ? anim_->text() : QString(); }

MotionLayerList::MotionLayerList(MotionInspector& inspector, QWidget* parent)
    : QWidget(parent), inspector_(inspector) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(8);
}

void MotionLayerList::rebuild() {
  const QList<MotionAddressing::AddressedLayer> all =
      MotionAddressing::addressedLayers(inspector_.current().spec);
  QList<std::pair<QList<int>, Kind>> shape;
  shape.reserve(all.size());
  for (const auto& a : all) shape.append({a.path, a.layer.kind});
  if (shape == shape_) {
    for (int i = 0; i < rows_.size(); ++i) rows_.at(i)->show(all.at(i).layer);
    return;
  }
  shape_ = shape;
  for (MotionLayerRow* r : rows_) {
    r->hide();
    r->deleteLater();
  }
  rows_.clear();
  for (const auto& a : all) {
    auto* r = new MotionLayerRow(inspector_, a.path, a.layer, this);
    column_->addWidget(r);
    rows_.append(r);
  }
  setVisible(!rows_.isEmpty());
}
