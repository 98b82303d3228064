#pragma once
// The inspector page of text clips: one text clip ("single"), or several
// selected text clips edited together ("batch", two or more targets).
//
// The page shows `motion`, the inspected clip (in a batch the first target
// in document order), and writes to `targetIDs`. It never keeps a copy of a
// clip: every read looks the clip up again in the store's current document
// (`current()`, `layer()`), so edits by the agent, the canvas or undo show at
// once. Only top-level text layers are read or written.
//
// Writes, each one undo step however many clips it touches:
//  - discrete edits (a menu row, a switch, a colour, a style, a font) go
//    through `mutateTextLayers`: one mutate over every top-level text layer
//    of every target, then the preview is refreshed;
//  - the text itself and the "Behind the person" switch make their own
//    single mutate;
//  - sliders drive `layerBinding`, `fontSizeBinding` or `durationBinding`:
//    live documents without undo steps during a drag, one step at its end.
// An edit whose targets are all gone from the document records nothing.
//
// Cards, top to bottom: text (single only), type, color, shadow, focus,
// outline, background, position, timing (single only), starting points,
// refine with qor. Main thread only.

#include "Engine/Model/MotionClip.h"
#include "UI/Inspector/InspectorEnvironment.h"
#include "UI/Inspector/InspectorPage.h"
#include "UI/Inspector/QorSliderBinding.h"
#include "UI/Inspector/TextTargets.h"
#include "UI/TypeBrowser/FontBrowser.h"

#include <QDialog>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

class InspectorHeader;
class QorSliderRow;
class TextCard;
class TextContentCard;
class TextRefineCard;
class TextStyleCard;

class TextClipInspector : public ClipInspector {
  Q_OBJECT

 public:
  // How the page installs a style's missing font family: whether a family
  // can be drawn now, and a background install of some of its weights whose
  // outcome is dropped (QorFonts::isAvailable and QorFonts::ensure).
  struct Fonts {
    std::function<bool(const QString& family)> isAvailable;
    std::function<void(const QString& family, const QList<int>& weights, bool italic)> install;
    static Fonts standard();
  };

  TextClipInspector(InspectorEnvironment env, const MotionClip& motion, QSet<QUuid> targetIDs,
                    QWidget* parent = nullptr);
  TextClipInspector(InspectorEnvironment env, const MotionClip& motion, QSet<QUuid> targetIDs,
                    Fonts fonts, QWidget* parent = nullptr);
  ~TextClipInspector() override;

  void refresh(const InspectorRouting::Route& route) override;

  const MotionClip& motion() const { return motion_; }
  const QSet<QUuid>& targetIDs() const { return targetIDs_; }
  bool isBatch() const { return targetIDs_.size() >= 2; }
  ProjectStore& store() const { return env_.store; }

  // The inspected clip in the current document; null when it is gone.
  const MotionClip* current() const;
  // Its first top-level text layer; null without one or without the clip.
  const MotionLayer* layer() const;
  // 1920 on a vertical canvas, 1080 otherwise.
  double canvasHeight() const;

  // One undo step running `edit` on every top-level text layer of every
  // target, then a preview refresh. Nothing when every target is gone.
  void mutateTextLayers(const TextTargets::LayerEdit& edit);

  // A number field of the layer on all targets: reads the inspected
  // layer's (0 without one), writes every target's text layers.
  QorSliderBinding layerBinding(double MotionLayer::*field);
  // The type size in canvas pixels: `sizeRel` × canvas height (0.06 × the
  // height without a layer); writes `sizeRel`, held to 0.01…0.5.
  QorSliderBinding fontSizeBinding();
  // The spec duration of the inspected clip alone (5 s when it is gone);
  // no preview refresh while dragging.
  QorSliderBinding durationBinding();

  // Shows the content field's draft on the canvas as it is typed: the
  // inspected clip's text layers and name follow the trimmed draft (the text
  // the editing began with while the draft is empty), with no undo step.
  void previewText();
  // Ends the editing (Return, or the field losing focus): the shown draft
  // becomes one undo step, whose undo returns to the text the editing began
  // with; an empty or unchanged draft leaves the document as it began.
  // Writes the draft into the inspected clip's text layers and names the
  // clip after it (single mode).
  void commitText();
  // Whether typed text is shown but not yet recorded.
  bool isPreviewingText() const { return textBegan_.has_value(); }
  // Applies the catalogue style `id` to all targets; an unknown id changes
  // nothing.
  void applyStyle(const QString& id);
  std::optional<QString> appliedStyleID() const { return appliedStyleID_; }
  // The "Behind the person" switch.
  void toggleBehindPerson();
  // Hands the refine field's prompt to the agent.
  void sendRefinement();

  // The font sheet: open while browsing.
  void setBrowsingFonts(bool on);
  bool isBrowsingFonts() const { return sheet_ != nullptr; }
  FontBrowser* fontBrowser() const { return browser_; }
  // The pick of the font sheet: one step writing `fontName`, then closes it.
  void pickFont(const QString& family);

  InspectorHeader* header() const { return header_; }
  InspectorPage* page() const { return page_; }
  // The cards as shown, top to bottom.
  const QList<TextCard*>& cards() const { return cards_; }
  // The card titled `title`; null when the page does not show it.
  TextCard* card(const QString& title) const;
  TextContentCard* contentCard() const { return content_; }
  TextRefineCard* refineCard() const { return refine_; }
  TextStyleCard* styleCard() const { return style_; }
  QorSliderRow* durationRow() const { return duration_; }

 private:
  void build();
  void showHeader();
  // The binding's commit, skipped when `ids` are all gone from the base.
  QorSliderBinding recordingOnlyFor(QorSliderBinding binding, QSet<QUuid> ids);
  // Writes `text` and `name` into the inspected clip of `state`; false when
  // the clip is gone.
  bool writeText(ProjectState& state, const QString& text, const QString& name) const;

  InspectorEnvironment env_;
  MotionClip motion_;
  QSet<QUuid> targetIDs_;
  Fonts fonts_;
  std::optional<QString> appliedStyleID_;
  // While typed text is shown live: the clip's text and name before it.
  struct TextBegan {
    QString text;
    QString name;
  };
  std::optional<TextBegan> textBegan_;
  InspectorHeader* header_ = nullptr;
  InspectorPage* page_ = nullptr;
  QList<TextCard*> cards_;
  TextContentCard* content_ = nullptr;
  TextStyleCard* style_ = nullptr;
  TextRefineCard* refine_ = nullptr;
  QorSliderRow* duration_ = nullptr;
  QPointer<QDialog> sheet_;
  QPointer<FontBrowser> browser_;
};
