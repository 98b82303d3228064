#pragma once
// A card of the text inspector: an InspectorCard that opens with its
// `CardTitle` and reads everything it shows from its inspector again on
// `refresh()` (after every change of the document). Main thread only.

#include "UI/Inspector/InspectorCard.h"

class TextClipInspector;

class TextCard : public InspectorCard {
  Q_OBJECT

 public:
  TextCard(TextClipInspector& inspector, const QString& title, QWidget* parent = nullptr);

  CardTitle* title() const { return title_; }
  // Shows the document's current values.
  virtual void refresh() = 0;

 protected:
  TextClipInspector& inspector_;

 private:
  CardTitle* title_;
};
