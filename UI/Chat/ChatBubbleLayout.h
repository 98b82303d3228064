#pragma once
// Geometry of one chat bubble at a given width, prepared off the paint path:
// where the context chip, the text block, the link pills, the trail header
// and the opened step list go. The painter and the hit test both read it.
// Top to bottom: the chip, the text, the cards the transcript hosts (from
// `cardsTop`, as tall as the transcript says), then the step trail, which
// the cards push down by `trailShift`. Main thread (text layout).

#include "Agent/Session/AgentChatEntry.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <QUrl>

#include <memory>

class QTextDocument;

struct ChatBubbleLayout {
  enum class Kind { notice, user, assistant };

  Kind kind = Kind::assistant;
  double height = 0;                    // content height, without the row gap
  QRectF contextChip;                   // user entries with a context label
  QRectF textBlock;                     // the user bubble, or the assistant text
  QRectF textRect;                      // where `document` is drawn
  std::shared_ptr<QTextDocument> text;  // shown text; none when empty
  QList<std::pair<QRectF, QUrl>> linkPills;
  QString trailHeader;
  // The end of `trailHeader` drawn in the error colour: the mark of a lone
  // step that did not do its work ("— failed"); empty otherwise.
  QString trailHeaderMark;
  QRectF trailHeaderRect;  // the header's hit area (label row), without cards
  bool chevron = false;    // two or more steps
  QStringList steps;       // the opened list; empty while closed
  // Beside `steps`: empty for a line that did its work, else the mark that
  // ends the line ("failed", "refused", "not run"), drawn in the error colour.
  QStringList stepFailures;
  QRectF stepsRect;      // without cards
  double stepsRoom = 0;  // the height the opened list adds (0 while closed)
  double cardsTop = 0;   // where the hosted cards begin: under the text

  // How far the hosted cards, `cardRoom` tall (their gaps included), move
  // the step trail down.
  double trailShift(double cardRoom) const;
  // The content height with cards `cardRoom` tall and the step list open by
  // `opening` (0 closed, 1 open; only a layout made open has a list).
  double heightWith(double cardRoom, double opening) const;

  // The notice row's eyebrow font and the text it shows, wrapped to the row.
  static QFont noticeFont();
  static QString noticeText(const AgentChatEntry& entry);

  // The layout of `entry` in a row `width` wide (insets included).
  static ChatBubbleLayout make(const AgentChatEntry& entry, double width, bool expanded);
};
