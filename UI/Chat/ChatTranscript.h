#pragma once
// The scrolling conversation: one row per session entry, drawn by one
// delegate (only the rows in view are painted; row heights are cached per
// entry and width), the live trace of the running turn under them, and the
// bottom followed on every change of the entry count and every stream tick,
// wherever the user had scrolled to.
//
// The cards sit between an entry's text and its step trail.
// Under an assistant reply that carries a music take group the row keeps
// room (4 pt, then the card's frame) for one MusicTakeCard, a child of the
// list's viewport moved with the rows on every scroll, resize and layout;
// rows without a group get none, and a group that is gone takes no room.
// A reply with voice take groups keeps room the same way for each group's
// VoiceTakeCard and, 5 pt under it, the group's VoiceSteerRow, one group
// under the other in the order they were opened.
// A reply that carries a caption-look group keeps room the same way for one
// CaptionTakeCard, under any card the row already has.
// A reply that carries a video take group keeps room the same way for one
// VideoTakeSlot (the video card and its steer row), under the music,
// enhance and voice cards when the reply has them.
// An entry that carries a reference-search group keeps room the same way
// for one ReferenceSearchCard, under every other card of the row.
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

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>
#include <QUuid>
#include <QWidget>

#include <functional>

class AgentSession;
class AnimatedValue;
class CaptionTakeCard;
class QKeyEvent;
class CaptionTakes;
class LiveTrace;
class MusicTakeCard;
class MusicTakes;
class ReferenceSearch;
class ReferenceSearchCard;
class EnhanceTakeCard;
class EnhanceTakes;
class VoiceSteerRow;
class VoiceTakes;
class VoiceTakeCard;
class VideoTakeSlot;
class TakeStores;
class VideoTakes;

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

  // The card under the row of entry `entryID`; null when it has none.
  MusicTakeCard* cardFor(const QUuid& entryID) const { return cards_.value(entryID); }
  // The space between a bubble and its card.
  static constexpr double kCardGap = 4;
  // A card lines up with the bubbles' row inset, left and right.
  static constexpr double kCardInset = 16;
  // The voice-enhancement card under the row of `entryID` (a reply with an
  // enhancement group), below its music card when it has both; null when
  // it has none.
  EnhanceTakeCard* enhanceCardFor(const QUuid& entryID) const {
    return enhanceCards_.value(entryID);
  }

  // The voice cards and their steer pills under the row of entry
  // `entryID`, one of each a group, in the entry's order; the first of
  // each, null when it has none.
  QList<VoiceTakeCard*> voiceCardsFor(const QUuid& entryID) const {
    return voiceCards_.value(entryID);
  }
  QList<VoiceSteerRow*> voiceSteersFor(const QUuid& entryID) const {
    return voiceSteers_.value(entryID);
  }
  VoiceTakeCard* voiceCardFor(const QUuid& entryID) const {
    return voiceCards_.value(entryID).value(0, nullptr);
  }
  VoiceSteerRow* voiceSteerFor(const QUuid& entryID) const {
    return voiceSteers_.value(entryID).value(0, nullptr);
  }
  // The space between a voice card and its steer pills.
  static constexpr double kSteerGap = 5;
  // The caption-look card under the row of entry `entryID`; null when none.
  CaptionTakeCard* captionCardFor(const QUuid& entryID) const {
    return captionCards_.value(entryID);
  }
  // The video card and steer row under the row of entry `entryID`; null
  // when it has none.
  VideoTakeSlot* videoCardFor(const QUuid& entryID) const { return videoCards_.value(entryID); }
  // The reference-search card under the row of entry `entryID`; null when
  // none. The search is the shared one unless a test sets another.
  ReferenceSearchCard* searchCardFor(const QUuid& entryID) const {
    return searchCards_.value(entryID);
  }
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
  void syncEnhanceCards();
  void placeEnhanceCards();
  double enhanceRoom(const AgentChatEntry& e) const;
  void syncVoiceCards();
  void placeVoiceCards();
  double voiceRoom(const AgentChatEntry& entry) const;
  // The room one voice card and its steer pills keep; 0 for an empty card.
  double voiceSlotRoom(const VoiceTakeCard* card, const VoiceSteerRow* steer) const;
  double musicRoom(const AgentChatEntry& entry) const;
  void syncCaptionCards();
  void placeCaptionCards();
  double captionRoom(const AgentChatEntry& e) const;

  AgentSession& session_;
  QListView* list_ = nullptr;
  ChatTranscriptModel* model_ = nullptr;
  ChatBubbleDelegate* delegate_ = nullptr;
  LiveTrace* trace_ = nullptr;
  MusicTakes* takes_ = nullptr;
  QHash<QUuid, MusicTakeCard*> cards_;  // by entry id
  EnhanceTakes* enhanceTakes_ = nullptr;
  QHash<QUuid, EnhanceTakeCard*> enhanceCards_;  // by entry id

  // The voice cards and their steer pills, by entry id; the two lists of an
  // entry run in step, one card and one steer row a group.
  QHash<QUuid, QList<VoiceTakeCard*>> voiceCards_;
  QHash<QUuid, QList<VoiceSteerRow*>> voiceSteers_;
  VoiceTakes* voiceTakes_ = nullptr;
  CaptionTakes* captionTakes_ = nullptr;
  QHash<QUuid, CaptionTakeCard*> captionCards_;  // by entry id
  // The room the row's other cards keep, above the caption card.
  std::function<double(const AgentChatEntry&, double width)> roomAboveCaption_;
  // The video cards.
  double videoRoom(const AgentChatEntry& e) const;
  void syncVideoCards();
  void placeVideoCards();
  VideoTakes* videoTakes_ = nullptr;
  QHash<QUuid, VideoTakeSlot*> videoCards_;  // by entry id
  // The reference-search cards, under the room of every other card.
  double searchRoom(const AgentChatEntry& e) const;
  void syncSearchCards();
  void placeSearchCards();
  ReferenceSearch* search_ = nullptr;
  QHash<QUuid, ReferenceSearchCard*> searchCards_;  // by entry id
  std::function<double(const AgentChatEntry&, double width)> roomAboveSearch_;
  std::function<void(const QUrl&)> openLink_;
};
