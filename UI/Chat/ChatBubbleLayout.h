#pragma once
// Geometry of one chat bubble at a given width, prepared off the paint path:
// where the context chip, the text block, the link pills, the trail header
// and the opened step list go. The painter and the hit test both read it.
// Main thread (text layout).

#include "Agent/Session/AgentChatEntry.h"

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
  QRectF trailHeaderRect;  // the header's hit area (label row)
  bool chevron = false;    // two or more steps
  QStringList steps;       // the opened list; empty while closed
  QRectF stepsRect;

  // The layout of `entry` in a row `width` wide (insets included).
  static ChatBubbleLayout make(const AgentChatEntry& entry, double width, bool expanded);
};
