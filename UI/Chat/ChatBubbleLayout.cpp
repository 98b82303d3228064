#include "UI/Chat/ChatBubbleLayout.h"

#include "Design/QorFont.h"
#include "UI/Chat/BubbleText.h"
#include "UI/Chat/VideoLinks.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace {

constexpr double kInset = 16;       // row inset, left and right
constexpr double kStack = 7;        // between the items of a message stack
constexpr double kUserMax = 280;    // widest user bubble
constexpr double kPillHeight = 24;  // a link pill
constexpr double kTrailGap = 5;     // header to step list
constexpr double kStepLine = 4;     // between step lines

std::shared_ptr<QTextDocument> document(const QString& text, bool markdown, double lineGap) {
  auto doc = std::make_shared<QTextDocument>();
  doc->setDefaultFont(QorFont::qorBody());
  doc->setDocumentMargin(0);
  if (markdown)
    BubbleText::setInlineMarkdown(*doc, text);
  else
    doc->setPlainText(text);
  // Line spacing: the extra gap between lines of every block.
  QTextCursor all(doc.get());
  all.select(QTextCursor::Document);
  QTextBlockFormat f;
  f.setLineHeight(lineGap, QTextBlockFormat::LineDistanceHeight);
  f.setTopMargin(0);
  f.setBottomMargin(0);
  all.mergeBlockFormat(f);
  return doc;
}

double idealWidth(QTextDocument& doc) {
  doc.setTextWidth(-1);
  return doc.idealWidth();
}

}  // namespace

QFont ChatBubbleLayout::noticeFont() {
  QFont eyebrow = QorFont::qorMicro();
  eyebrow.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
  return eyebrow;
}

QString ChatBubbleLayout::noticeText(const AgentChatEntry& entry) { return entry.text.toLower(); }

ChatBubbleLayout ChatBubbleLayout::make(const AgentChatEntry& entry, double width, bool expanded) {
  ChatBubbleLayout l;
  const double left = kInset, right = std::max(left + 40, width - kInset);
  const double inner = right - left;
  const QFontMetricsF micro(QorFont::qorMicro());
  double y = 0;

  if (entry.isNotice) {
    // A long notice wraps onto further lines; the marker stays by the first.
    l.kind = Kind::notice;
    const double w = std::max(1.0, inner - 14);
    const QRectF needed =
        QFontMetricsF(noticeFont())
            .boundingRect(QRectF(0, 0, w, 1.0e6), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          noticeText(entry));
    const double h = std::max(micro.height(), std::ceil(needed.height()));
    l.textRect = QRectF(left + 2 + 12, 0, w, h);
    l.height = h;
    return l;
  }
  const bool user = entry.role == AgentChatEntry::Role::user;
  l.kind = user ? Kind::user : Kind::assistant;
  const auto place = [&](double w, double h) {
    const double x = user ? right - w : left;
    QRectF r(x, y, w, h);
    y += h + kStack;
    return r;
  };

  if (user && entry.contextLabel) {
    const double w = std::min(inner, micro.horizontalAdvance(*entry.contextLabel) + 16 + 12);
    l.contextChip = place(w, micro.height() + 8);
  }

  if (!entry.text.isEmpty()) {
    if (user) {
      QList<QUrl> urls;
      for (const auto& f : VideoLinks::links(entry.text)) urls.append(f.url);
      const QString shown = urls.isEmpty() ? entry.text : VideoLinks::stripped(entry.text);
      const double maxText = std::min(kUserMax, inner) - 26;
      double textW = 0, textH = 0;
      if (!shown.isEmpty()) {
        l.text = document(shown, false, 4);
        textW = std::min(maxText, idealWidth(*l.text));
        l.text->setTextWidth(textW + 1);
        textH = l.text->size().height();
      }
      double pillsW = 0;
      for (const QUrl& u : urls)
        pillsW =
            std::max(pillsW, std::min(maxText, micro.horizontalAdvance(VideoLinks::label(u)) + 30));
      const double contentW = std::max(textW, pillsW);
      double contentH = textH;
      if (!urls.isEmpty()) contentH += (textH > 0 ? 8 : 0) + urls.size() * (kPillHeight + 8) - 8;
      l.textBlock = place(contentW + 26, contentH + 20);
      l.textRect = QRectF(l.textBlock.left() + 13, l.textBlock.top() + 10, contentW, textH);
      double py = l.textRect.top() + (textH > 0 ? textH + 8 : 0);
      for (const QUrl& u : urls) {
        l.linkPills.append({QRectF(l.textRect.left(), py, pillsW, kPillHeight), u});
        py += kPillHeight + 8;
      }
    } else {
      l.text = document(entry.text, true, 5);
      l.text->setTextWidth(inner);
      l.textBlock = place(inner, l.text->size().height());
      l.textRect = l.textBlock;
    }
  }

  l.cardsTop = std::max(0.0, y - kStack);
  if (!entry.toolChips.isEmpty()) {
    l.trailHeader =
        BubbleText::trailHeader(entry.toolChips, entry.workedSeconds, entry.chipFailures);
    const QString loneFailure =
        entry.toolChips.size() == 1 ? entry.chipFailures.value(0) : QString();
    if (!loneFailure.isEmpty()) l.trailHeaderMark = QStringLiteral("\u2014 ") + loneFailure;
    l.chevron = entry.toolChips.size() >= 2;
    const double headerW = micro.horizontalAdvance(l.trailHeader) + (l.chevron ? 12 : 0);
    l.trailHeaderRect = QRectF(user ? right - headerW : left, y, headerW, micro.height());
    y += micro.height();
    if (expanded) {
      for (const BubbleText::StepLine& line :
           BubbleText::stepLines(entry.toolChips, entry.chipFailures)) {
        l.steps.append(line.text);
        l.stepFailures.append(line.failure);
      }
      const double h = l.steps.size() * micro.height() + (l.steps.size() - 1) * kStepLine;
      l.stepsRect = QRectF(l.trailHeaderRect.left(), y + kTrailGap, inner, h);
      l.stepsRoom = kTrailGap + h;
      y += kTrailGap + h;
    }
    y += kStack;
  }
  l.height = std::max(0.0, y - kStack);
  return l;
}

double ChatBubbleLayout::trailShift(double cardRoom) const {
  if (trailHeader.isEmpty() || cardRoom <= 0) return 0;
  // Under the cards by the stack's gap; with nothing above them the trail
  // had no gap to keep.
  return cardRoom + (cardsTop > 0 ? 0 : kStack);
}

double ChatBubbleLayout::heightWith(double cardRoom, double opening) const {
  if (trailHeader.isEmpty()) return height + std::max(0.0, cardRoom);
  return height - (1 - std::clamp(opening, 0.0, 1.0)) * stepsRoom + trailShift(cardRoom);
}
