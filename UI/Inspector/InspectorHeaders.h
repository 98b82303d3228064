#pragma once
// The header bars of the inspectors.
//  - InspectorHeader: the title (body emphasis, fg) over the kind line
//    (eyebrow style) and a close button ("xmark", tooltip "Close  I") that
//    sets the editor's `isInspectorDismissed`; inset 18 / 8 / 42 / 12.
//  - PageHeader: a back button (chevron and title, fg under the pointer and
//    fg80 otherwise, no animation) that runs `back`; inset 16 / 0 / 42 / 12.
// Main thread only.

#include "UI/Common/KitButton.h"

#include <QWidget>

#include <functional>

class EditorUIState;
class QLabel;

class InspectorHeader : public QWidget {
  Q_OBJECT

 public:
  InspectorHeader(EditorUIState& ui, const QString& title, const QString& kind,
                  QWidget* parent = nullptr);
  void setTitle(const QString& title);
  void setKind(const QString& kind);
  QString title() const;
  QString kind() const;
  QAbstractButton* closeButton() const { return close_; }

 private:
  QLabel* title_;
  QLabel* kind_;
  QAbstractButton* close_;
};

class PageHeader : public QWidget {
  Q_OBJECT

 public:
  PageHeader(const QString& title, std::function<void()> back, QWidget* parent = nullptr);
  QAbstractButton* backButton() const { return button_; }

 private:
  QAbstractButton* button_;
};
