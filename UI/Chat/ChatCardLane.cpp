#include "UI/Chat/ChatCardLane.h"

#include "UI/Takes/TakeCard.h"
#include "UI/Takes/VideoTakeCard.h"
#include "UI/Takes/VoiceSteerRow.h"
#include "UI/Takes/VoiceTakeCard.h"

#include <QSet>

#include <algorithm>
#include <cmath>

ChatCardLane::Card::~Card() {
  delete below_.data();
  delete widget_.data();
}

namespace {

// The room of a card `height` tall with its frame's shadow: the gap above
// it and the frame; none for a card that shows nothing.
double laneFrameRoom(int height) {
  const QMargins shadow = TakeCardFrame::kShadowRoom;
  return height > 0 ? ChatCardLane::kCardGap + height - shadow.top() - shadow.bottom() : 0;
}

// Where a frame `height` tall whose room begins at `top` goes, its shadow
// reaching past the inset, drawn `offset` below and `shift` right of its
// place while it enters.
QRect laneFrameRect(double top, int width, int height, double offset, double shift) {
  const QMargins shadow = TakeCardFrame::kShadowRoom;
  const double y = top + ChatCardLane::kCardGap - shadow.top() + offset;
  return QRect(int(std::round(ChatCardLane::kCardInset + shift)) - shadow.left(),
               int(std::round(y)), width, std::max(0, height));
}

class LaneTakeCard : public ChatCardLane::Card {
 public:
  explicit LaneTakeCard(TakeCard* card) : Card(card), card_(card) {}
  double room(int width) const override { return laneFrameRoom(card_->cardHeight(width)); }
  void place(double top, int width) override {
    card_->setGeometry(laneFrameRect(top, width, card_->cardHeight(width), card_->entryOffset(),
                                     card_->entryShift()));
  }

 private:
  TakeCard* card_;
};

// The voice card and, kSteerGap under its frame, its steer pills, lined up
// with the frame.
class LaneVoiceCard : public ChatCardLane::Card {
 public:
  LaneVoiceCard(VoiceTakeCard* card, VoiceSteerRow* steer)
      : Card(card, steer), card_(card), steer_(steer) {}
  double room(int width) const override {
    const int h = card_->cardHeight(width);
    if (h <= 0) return 0;
    double room = laneFrameRoom(h);
    if (steer_ && !steer_->isHidden()) {
      const int pills = steer_->heightForWidth(pillsWidth(width));
      if (pills > 0) room += ChatCardLane::kSteerGap + pills;
    }
    return room;
  }
  void place(double top, int width) override {
    const int h = card_->cardHeight(width);
    const QRect frame = laneFrameRect(top, width, h, card_->entryOffset(), 0);
    card_->setGeometry(frame);
    if (!steer_) return;
    const QMargins shadow = TakeCardFrame::kShadowRoom;
    const double frameTop =
        top + ChatCardLane::kCardGap - shadow.top() + card_->entryOffset();  // unrounded
    const double pillsTop = frameTop + h - shadow.bottom() + ChatCardLane::kSteerGap;
    const int w = pillsWidth(width);
    steer_->setGeometry(int(ChatCardLane::kCardInset), int(std::round(pillsTop)), w,
                        std::max(0, steer_->heightForWidth(w)));
  }

 private:
  static int pillsWidth(int width) {
    const QMargins shadow = TakeCardFrame::kShadowRoom;
    return width - shadow.left() - shadow.right();
  }
  VoiceTakeCard* card_;
  VoiceSteerRow* steer_;
};

class LaneVideoSlot : public ChatCardLane::Card {
 public:
  explicit LaneVideoSlot(VideoTakeSlot* slot) : Card(slot), slot_(slot) {}
  double room(int width) const override { return laneFrameRoom(slot_->slotHeight(width)); }
  void place(double top, int width) override {
    slot_->setGeometry(
        laneFrameRect(top, width, slot_->slotHeight(width), slot_->entryOffset(), 0));
  }

 private:
  VideoTakeSlot* slot_;
};

}  // namespace

std::unique_ptr<ChatCardLane::Card> ChatCardLane::takeCard(TakeCard* card) {
  return std::make_unique<LaneTakeCard>(card);
}

std::unique_ptr<ChatCardLane::Card> ChatCardLane::voiceCard(VoiceTakeCard* card,
                                                            VoiceSteerRow* steer) {
  return std::make_unique<LaneVoiceCard>(card, steer);
}

std::unique_ptr<ChatCardLane::Card> ChatCardLane::videoSlot(VideoTakeSlot* slot) {
  return std::make_unique<LaneVideoSlot>(slot);
}

ChatCardLane::ChatCardLane(Groups groups, Make make)
    : groups_(std::move(groups)), make_(std::move(make)) {}

bool ChatCardLane::sync(const AgentChatEntry& entry) {
  const QStringList groups = groups_(entry);
  QList<Slot> had = cards_.value(entry.id);
  QList<Slot> now;
  for (const QString& group : groups) {
    const auto kept =
        std::find_if(had.begin(), had.end(), [&](const Slot& s) { return s.groupID == group; });
    if (kept != had.end()) {
      now.append(*kept);
      had.erase(kept);
      continue;
    }
    if (std::unique_ptr<Card> card = make_(group, entry.id))
      now.append(Slot{group, std::shared_ptr<Card>(std::move(card))});
  }
  const bool changed = now != cards_.value(entry.id);
  if (now.isEmpty())
    cards_.remove(entry.id);
  else
    cards_.insert(entry.id, now);
  return changed;  // the cards left in `had` go with it
}

QList<QUuid> ChatCardLane::keepOnly(const QSet<QUuid>& entries) {
  QList<QUuid> dropped;
  for (auto it = cards_.begin(); it != cards_.end();) {
    if (entries.contains(it.key())) {
      ++it;
      continue;
    }
    dropped.append(it.key());
    it = cards_.erase(it);
  }
  return dropped;
}

void ChatCardLane::clear() { cards_.clear(); }

double ChatCardLane::room(const QUuid& entryID, int width) const {
  double room = 0;
  for (const Slot& s : cards_.value(entryID)) room += s.card->room(width);
  return room;
}

void ChatCardLane::place(const QUuid& entryID, double top, int width) const {
  for (const Slot& s : cards_.value(entryID)) {
    s.card->place(top, width);
    top += s.card->room(width);
  }
}
