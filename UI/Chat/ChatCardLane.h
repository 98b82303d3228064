#pragma once
// One lane of cards under the transcript's rows: the cards of one kind of
// group (music takes, voice takes, a reference search, ...) that the
// entries carry, children of the list's viewport.
//
// An entry gets one card a group, in the order its groups stand; a group
// shown already keeps its card, a group that is gone loses it. The lane
// says how much room an entry's cards keep under its row (each card's gap
// above it included; a card that shows nothing keeps none) and lays them
// out one under the other from a top offset. The transcript stacks its
// lanes in one order: a lane's top is the room of the lanes above it.
//
// Main thread only.

#include "Agent/Session/AgentChatEntry.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>

class TakeCard;
class VideoTakeSlot;
class VoiceSteerRow;
class VoiceTakeCard;

class ChatCardLane {
 public:
  // The space between what is above a card and the card's frame.
  static constexpr double kCardGap = 4;
  // A card lines up with the bubbles' row inset, left and right.
  static constexpr double kCardInset = 16;
  // The space between a voice card and its steer pills.
  static constexpr double kSteerGap = 5;

  // One group's card, with the row that sits under it when it has one. Its
  // widgets are deleted with it.
  class Card {
   public:
    virtual ~Card();
    QWidget* widget() const { return widget_; }
    QWidget* below() const { return below_; }
    // The room the card keeps at card width `width`, its gap included; 0
    // while it shows nothing.
    virtual double room(int width) const = 0;
    // Lays the card out `width` wide, its room beginning at `top` (the
    // viewport's coordinates).
    virtual void place(double top, int width) = 0;

   protected:
    explicit Card(QWidget* widget, QWidget* below = nullptr) : widget_(widget), below_(below) {}

   private:
    QPointer<QWidget> widget_;
    QPointer<QWidget> below_;
  };

  // The cards the transcript hosts: a take card (its frame's shadow room
  // left out of the room it keeps), a voice card with its steer pills under
  // it, a video card with its steer row.
  static std::unique_ptr<Card> takeCard(TakeCard* card);
  static std::unique_ptr<Card> voiceCard(VoiceTakeCard* card, VoiceSteerRow* steer);
  static std::unique_ptr<Card> videoSlot(VideoTakeSlot* slot);

  // The ids of the groups `entry` carries in this lane, in order.
  using Groups = std::function<QStringList(const AgentChatEntry& entry)>;
  // A new card for group `groupID` under the row of entry `entryID`; null
  // when none can be made.
  using Make = std::function<std::unique_ptr<Card>(const QString& groupID, const QUuid& entryID)>;

  ChatCardLane(Groups groups, Make make);

  // Gives `entry` the cards of its groups; whether they changed.
  bool sync(const AgentChatEntry& entry);
  // Drops the cards of every entry not in `entries`; the ids dropped.
  QList<QUuid> keepOnly(const QSet<QUuid>& entries);
  // Drops every card.
  void clear();

  QList<QUuid> entries() const { return cards_.keys(); }
  bool isEmpty() const { return cards_.isEmpty(); }
  bool has(const QUuid& entryID) const { return cards_.contains(entryID); }
  // The room the cards of `entryID` keep at card width `width`; none: 0.
  double room(const QUuid& entryID, int width) const;
  // Lays the cards of `entryID` out, the first at `top`, each under the one
  // before it.
  void place(const QUuid& entryID, double top, int width) const;

  // The cards of `entryID` and the rows under them, in order, as `T`.
  template <class T>
  QList<T*> widgets(const QUuid& entryID) const {
    QList<T*> out;
    for (const Slot& s : cards_.value(entryID)) out.append(static_cast<T*>(s.card->widget()));
    return out;
  }
  template <class T>
  QList<T*> rowsBelow(const QUuid& entryID) const {
    QList<T*> out;
    for (const Slot& s : cards_.value(entryID)) out.append(static_cast<T*>(s.card->below()));
    return out;
  }
  template <class T>
  T* first(const QUuid& entryID) const {
    const QList<Slot> held = cards_.value(entryID);
    return held.isEmpty() ? nullptr : static_cast<T*>(held.first().card->widget());
  }

 private:
  struct Slot {
    QString groupID;
    std::shared_ptr<Card> card;
    bool operator==(const Slot& o) const { return card == o.card; }
  };
  Groups groups_;
  Make make_;
  QHash<QUuid, QList<Slot>> cards_;  // by entry id; no entry without a card
};
