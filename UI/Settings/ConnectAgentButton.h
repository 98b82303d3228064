#pragma once
// "Connect an agent": a ghost button that opens the connections card in a
// popover below it (the eyebrow "connect an agent" over a fresh card, 440 pt
// wide, padded 16, on bgSoft); a second press closes it. Main thread only.

#include "Design/QorButton.h"
#include "UI/Common/HomePopover.h"
#include "UI/Settings/ConnectionsCard.h"

#include <QPointer>

class ConnectAgentButton : public QorButton {
  Q_OBJECT

 public:
  explicit ConnectAgentButton(QWidget* parent = nullptr);

  bool isPresented() const { return popover_ != nullptr; }
  ConnectionsCard* card() const { return card_; }
  QWidget* popover() const;

 private:
  void toggle();

  QPointer<HomePopover> popover_;
  QPointer<ConnectionsCard> card_;
};
