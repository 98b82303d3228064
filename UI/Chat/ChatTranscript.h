#pragma once
// The scrolling conversation: one row per session entry, drawn by one
// delegate (only the rows in view are painted; row heights are cached per
// entry and width), the live trace of the running turn under them, and the
// bottom followed on every change of the entry count and every stream tick,
// wherever the user had scrolled to.
//
// The cards sit between an entry's text and its step trail, in lanes, one
// kind of group a lane, stacked in one order: music, voice (each group's
// card with its steer pills 5 pt under it, in the order they were opened),
// video (the card and its steer row), caption look, voice enhancement,
// reference search. Each card keeps room under its row (4 pt, then the
// card's frame) and is a child of the list's viewport, moved with the rows
// on every scroll, resize and layout; rows without a group get none, and a
// group that is gone, or a card that shows nothing, takes no room.
//
// The text of a bubble or a reply is selectable: a drag across it selects
// (within one entry), a double click selects a word, Shift with the arrow
// keys moves the selection's end, Ctrl+A selects the whole text of that
// entry and Ctrl+C puts the selection on the clipboard; while text is
// selected, those keys are the list's even when clips are selected too (it
// marks itself with KeyboardMonitor::kSelectedTextProperty). Opening or closing
// a step trail turns its chevron, fades its list and eases its row's height
// in one ease-in-out of 0.16 s.
//
// Main thread only. The session outlives the transcript.

#include "Agent/Session/AgentChatEntry.h"
#include "UI/Chat/ChatBubbleLayout.h"
#include "UI/Chat/ChatCardLane.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>
#include <QUuid>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class AgentSession;
class AnimatedValue;
class CaptionTakeCard;
class QKeyEvent;
class LiveTrace;
class MusicTakeCard;
class ReferenceSearch;
class ReferenceSearchCard;
class EnhanceTakeCard;
class VoiceSteerRow;
class VoiceTakeCard;
class VideoTakeSlot;
class TakeStores;

// The session's entries as list rows (Qt::UserRole: the entry's row index).
class ChatTranscriptModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit ChatTranscriptModel(AgentSession& session, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const AgentChatEntry& entry(int row) const { return entries_.at(row); }

 signals:
  void countChanged();

 private:
  void sync();
  AgentSession& session_;
  QList<AgentChatEntry> entries_;
};

class ChatBubbleDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static constexpr double kRowGap = 18;  // between rows
  explicit ChatBubbleDelegate(ChatTranscriptModel& model, QObject* parent = nullptr);

  // Room kept under a row's bubble (for its card) at a row width; none: 0.
  std::function<double(const AgentChatEntry&, double width)> roomBelow;

  // The layout of `row` at `width`, cached until its entry or the width changes.
  const ChatBubbleLayout& layout(int row, double width) const;
  bool isExpanded(const QUuid& id) const { return expanded_.contains(id); }
  void toggle(const QUuid& id);
  // How far the trail of `id` is open as drawn now (0 closed, 1 open): the
  // chevron's turn and the list's opacity.
  double trailOpening(const QUuid& id) const;

  // The selected text: the entry it lies in and its two ends, as character
  // positions of that entry's shown text (anchor where the drag began).
  struct TextSelection {
    QUuid entry;
    int anchor = 0;
    int position = 0;
    bool isEmpty() const { return anchor == position; }
  };
  const TextSelection& selection() const { return selection_; }
  void setSelection(TextSelection selection);
  void clearSelection() { setSelection({}); }
  QString selectedText() const;
  // The character position under `at` (row coordinates, as the painter's)
  // in the text of `row`, or -1 off the text.
  int textPositionAt(int row, double width, QPointF at, bool fuzzy) const;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 signals:
  // The drawing of entry `id` changed (selection, trail ease).
  void entryChanged(const QUuid& id);
  // The selected text changed (its entry or either end).
  void selectionChanged();
  // The trail of entry `id` moved a step of its ease: its row's height too.
  void trailMoved(const QUuid& id);

 private:
  struct Cached {
    AgentChatEntry entry;
    double width = 0;
    bool expanded = false;
    ChatBubbleLayout layout;
  };
  ChatTranscriptModel& model_;
  mutable QHash<QUuid, Cached> cache_;
  QSet<QUuid> expanded_;  // trail lists opened, by entry id
  TextSelection selection_;
  QUuid trailMoving_;  // the trail whose toggle is easing
  AnimatedValue* trailMotion_;
};

class ChatTranscript : public QWidget {
  Q_OBJECT

 public:
  // The cards under the rows show the groups of `takes`, which outlives the
  // transcript.
  ChatTranscript(AgentSession& session, TakeStores& takes, QWidget* parent = nullptr);

  QListView* list() const { return list_; }
  ChatTranscriptModel* model() const { return model_; }
  ChatBubbleDelegate* delegate() const { return delegate_; }
  LiveTrace* liveTrace() const { return trace_; }
  // Whether the live trace row is shown (a run with a current action).
  bool showsLiveTrace() const;

  // The cards under the row of entry `entryID`, each null when it has none.
  MusicTakeCard* cardFor(const QUuid& entryID) const;
  // The voice cards and their steer pills, one of each a group, in the
  // entry's order; the first of each.
  QList<VoiceTakeCard*> voiceCardsFor(const QUuid& entryID) const;
  QList<VoiceSteerRow*> voiceSteersFor(const QUuid& entryID) const;
  VoiceTakeCard* voiceCardFor(const QUuid& entryID) const;
  VoiceSteerRow* voiceSteerFor(const QUuid& entryID) const;
  // The video card and steer row.
  VideoTakeSlot* videoCardFor(const QUuid& entryID) const;
  CaptionTakeCard* captionCardFor(const QUuid& entryID) const;
  // The voice-enhancement card, under the caption card when it has both.
  EnhanceTakeCard* enhanceCardFor(const QUuid& entryID) const;
  ReferenceSearchCard* searchCardFor(const QUuid& entryID) const;
  // The space between a bubble (or the card above) and a card.
  static constexpr double kCardGap = ChatCardLane::kCardGap;
  // A card lines up with the bubbles' row inset, left and right.
  static constexpr double kCardInset = ChatCardLane::kCardInset;
  // The space between a voice card and its steer pills.
  static constexpr double kSteerGap = ChatCardLane::kSteerGap;
  // The search card's search is the shared one unless a test sets another.
  void setReferenceSearch(ReferenceSearch& search);
  // How its cards open a link (the user's browser unless a test sets
  // another before the first card).
  void setLinkOpener(std::function<void(const QUrl&)> open) { openLink_ = std::move(open); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void followBottom();
  bool selectText(QEvent* event);
  bool textKey(QKeyEvent* event);
  int rowOf(const QUuid& id) const;
  void refreshTrace();
  QUuid dragging_;  // the entry a text drag began in
  void syncCards();
  void placeCards();
  void cardHeightChanged(const QUuid& entryID);
  double cardWidth() const;
  // The room the cards of `entryID` keep under its row, all lanes together.
  double cardsRoom(const QUuid& entryID) const;
  // `card`, under the row of `entryID`, with its row's room and its place
  // following its height and its entry.
  template <class C>
  C* follow(C* card, const QUuid& entryID);

  AgentSession& session_;
  QListView* list_ = nullptr;
  ChatTranscriptModel* model_ = nullptr;
  ChatBubbleDelegate* delegate_ = nullptr;
  LiveTrace* trace_ = nullptr;

  // The lanes of cards under a row, in the order they stack, top to bottom.
  enum Lane { music, voice, video, caption, enhance, search, laneCount };
  std::array<std::unique_ptr<ChatCardLane>, laneCount> lanes_;
  ReferenceSearch* search_ = nullptr;
  std::function<void(const QUrl&)> openLink_;
};
