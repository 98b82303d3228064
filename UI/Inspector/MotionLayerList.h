#pragma once
// The "layers" card's rows: every layer of the clip's current document in
// drawing order (parents before their children), each a kind symbol
// indented 10 px per level of nesting, the layer's kind label (never its
// name), a colour chip on text, rectangle and circle layers (each picked
// colour one undo step) and "N anim" when the layer is animated.
// `rebuild` keeps the rows while the tree's shape stays and only updates
// what they show. Main thread only.

#include "Engine/Model/MotionLayer.h"
#include "UI/Common/InspectorGlyphs.h"

#include <QList>
#include <QWidget>

class KnobColorChip;
class MotionInspector;
class QLabel;
class QVBoxLayout;

class MotionLayerRow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kIndentPerLevel = 10;

  MotionLayerRow(MotionInspector& inspector, QList<int> path, const MotionLayer& layer,
                 QWidget* parent = nullptr);
  void show(const MotionLayer& layer);

  const QList<int>& path() const { return path_; }
  InspectorGlyphs::Symbol symbol() const { return symbol_; }
  int indent() const { return (int(path_.size()) - 1) * kIndentPerLevel; }
  QString labelText() const;
  QString animText() const;  // empty when hidden
  KnobColorChip* chip() const { return chip_; }

  static InspectorGlyphs::Symbol symbolFor(MotionLayer::Kind kind);

 private:
  QList<int> path_;
  InspectorGlyphs::Symbol symbol_;
  QLabel* label_;
  KnobColorChip* chip_ = nullptr;
  QLabel* anim_;
};

class MotionLayerList : public QWidget {
  Q_OBJECT

 public:
  explicit MotionLayerList(MotionInspector& inspector, QWidget* parent = nullptr);
  void rebuild();
  const QList<MotionLayerRow*>& rows() const { return rows_; }

 private:
  MotionInspector& inspector_;
  QVBoxLayout* column_;
  QList<MotionLayerRow*> rows_;
  QList<std::pair<QList<int>, MotionLayer::Kind>> shape_;
};
