#pragma once
// The inspector of one motion clip (one that is not a text clip): the
// header "motion · v<track + 1>" over the cards "made from" (when the clip
// has a prompt), "refine", "controls" (when the spec has any), "timing",
// "blend", the content card (when it has rows) and "layers".
//
// It holds no document state. Every read finds the clip again by id in
// the store's current document (`current`, the handed-in copy when the
// store no longer has it) and every write goes through the store:
//  - discrete edits (a colour, a text, an option, an override) are one
//    `mutate` each, then a preview refresh; an edit whose clip, layer path
//    or control is gone records nothing at all;
//  - sliders (size, opacity, duration, number controls) publish each value
//    of a drag live and record one undo step when it ends; the preview is
//    handed every live state except the duration's;
//  - the font size of a web element is a draft while dragged and becomes
//    one "font-size" override when released.
//
// Cards are rebuilt from the document whenever it or the canvas focus
// changes; rows whose identity stays are updated in place, so a drag in
// progress keeps its row. Several Parts' operations are defined in the
// files of their cards (MotionTemplateControls, MotionContentCard,
// WebElementStyling, MotionRefineCard). Main thread only.

#include "Engine/Model/MotionClip.h"
#include "Engine/Motion/MotionFocusTarget.h"
#include "Engine/WebMotion/Elements.h"
#include "UI/Inspector/InspectorEnvironment.h"
#include "UI/Inspector/InspectorPage.h"
#include "UI/Inspector/MotionContentRows.h"
#include "UI/Inspector/QorSliderBinding.h"

#include <QCoroTask>
#include <QMap>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class CardTitle;
class InspectorCard;
class InspectorHeader;
class MotionContentCard;
class MotionLayerList;
class MotionRefineCard;
class MotionTemplateControls;
class QorSliderRow;
class WrapLabel;

class MotionInspector : public ClipInspector {
  Q_OBJECT

 public:
  // Font installation for a family chosen through a control: whether it can
  // be drawn now, and the download and registration (true on success).
  struct Fonts {
    std::function<bool(const QString& family)> isAvailable;
    std::function<QCoro::Task<bool>(QString family, QList<int> weights, bool italic)> ensure;
    static Fonts standard();
  };

  MotionInspector(InspectorEnvironment env, const MotionClip& motion, QWidget* parent = nullptr,
                  Fonts fonts = Fonts::standard());
  ~MotionInspector() override;

  void refresh(const InspectorRouting::Route& route) override;

  const MotionClip& motion() const { return motion_; }
  MotionClip current() const;
  const InspectorEnvironment& env() const { return env_; }

  // "image", “text”, "rectangle", "circle", "drawing", "footage", "code",
  // "group of N".
  static QString layerLabel(const MotionLayer& layer);
  // The lower-case name of what `focus` points at: the element label, the
  // scene's name, the layer's name (else its label); "element" when gone.
  QString focusTitle(const MotionFocusTarget& focus) const;
  // The canvas focus when it points into this clip.
  std::optional<MotionFocusTarget> ownFocus() const;

  // One undo step editing the layer at `path`, then a preview refresh;
  // nothing at all when the clip or the path is gone.
  void mutateLayer(const QList<int>& path, const std::function<void(MotionLayer&)>& edit);

  QorSliderBinding sizeBinding(const QList<int>& path) const;
  QorSliderBinding fontSizeBinding(const QList<int>& path, const QString& label, double current);
  QorSliderBinding opacityBinding() const;
  QorSliderBinding durationBinding() const;
  const QMap<QString, double>& fontSizeDraft() const { return fontSizeDraft_; }

  // Template controls (MotionTemplateControls.cpp).
  QorSliderBinding numberControlBinding(const QString& id) const;
  void applyStringControl(const QString& id, const std::optional<QString>& value);

  // Content (MotionContentCard.cpp).
  QList<ContentRow> contentRows() const;

  // Web element styling (WebElementStyling.cpp).
  WebElementStyle elementStyle(const MotionLayer& layer, const QList<int>& path,
                               const QString& label) const;
  // Sets (or, without a value, removes) one override of the element; only
  // "color", "background" (a colour) and "font-size" (pixels) are written,
  // anything else records nothing.
  void override(const QList<int>& path, const QString& label, const QString& property,
                const std::optional<QString>& value);
  void resetToDesign(const QList<int>& path, const QString& label);

  // Refine (MotionRefineCard.cpp).
  QString refinement() const { return refinement_; }
  void setRefinement(const QString& text);
  void sendRefinement();
  // The context texts and label the request carries.
  QString refineContext() const;
  QString refineLabel() const;

  // Parts, for tests and screenshots.
  InspectorHeader* header() const { return header_; }
  InspectorCard* madeFromCard() const { return madeFromCard_; }
  WrapLabel* madeFromLabel() const { return madeFrom_; }
  MotionRefineCard* refineCard() const { return refine_; }
  InspectorCard* controlsCard() const { return controlsCard_; }
  MotionTemplateControls* controls() const { return controls_; }
  QorSliderRow* durationRow() const { return duration_; }
  QorSliderRow* opacityRow() const { return opacity_; }
  MotionContentCard* contentCard() const { return content_; }
  MotionLayerList* layerList() const { return layers_; }

 signals:
  void refinementChanged(const QString& text);

 private:
  // Copies the document, edits this clip in the copy (nothing when it is
  // gone), publishes it without an undo step and, when `preview`, hands it
  // to the preview.
  void liveChange(const std::function<void(MotionClip&)>& edit, bool preview) const;
  void rebuild();

  InspectorEnvironment env_;
  MotionClip motion_;
  Fonts fonts_;
  QString refinement_;
  QMap<QString, double> fontSizeDraft_;
  // Bake keys whose sidecar was missing or broken; forgotten when a bake
  // finishes, so its sidecar is read then.
  mutable QSet<QString> sidecarMisses_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  InspectorHeader* header_ = nullptr;
  InspectorCard* madeFromCard_ = nullptr;
  WrapLabel* madeFrom_ = nullptr;
  MotionRefineCard* refine_ = nullptr;
  InspectorCard* controlsCard_ = nullptr;
  MotionTemplateControls* controls_ = nullptr;
  QorSliderRow* duration_ = nullptr;
  QorSliderRow* opacity_ = nullptr;
  MotionContentCard* content_ = nullptr;
  MotionLayerList* layers_ = nullptr;

  friend class MotionTemplateControls;
};
