#pragma once
// Backdrops of the translucent panels.
//
// The desktop gives a Qt window no blur of what lies behind it, so the
// heads-up-display material is drawn as what it looks like on a black
// window: a translucent dark fill. It is the same whether or not the window
// is active; it never dims.

#include <QColor>
#include <QWidget>

class VisualEffectBlur : public QWidget {
  Q_OBJECT

 public:
  enum class Material { hudWindow };

  explicit VisualEffectBlur(Material material = Material::hudWindow, QWidget* parent = nullptr);

  Material material() const { return material_; }
  void setMaterial(Material material);

  // The fill drawn for a material.
  static QColor fill(Material material);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Material material_;
};

// A full-bleed layer behind a view's content: it always covers its parent,
// stays below the parent's other children and lets pointer events through.
// It draws the heads-up-display material of VisualEffectBlur, then `tint` at
// `opacity` (0...1) over it.
class FrostedBackdrop : public QWidget {
  Q_OBJECT

 public:
  FrostedBackdrop(const QColor& tint, double opacity, QWidget* parent);

  QColor tint() const { return tint_; }
  double opacity() const { return opacity_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor tint_;
  double opacity_;
};
