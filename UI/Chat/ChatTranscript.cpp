#include "UI/Chat/ChatTranscript.h"

#include "Agent/Session/AgentSession.h"
#include "Design/Motion.h"
#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/Takes/TakeStores.h"
#include "UI/Chat/LiveTrace.h"
#include "UI/Chat/ReferenceSearchCard.h"
#include "UI/Chat/VideoLinks.h"
#include "UI/Common/ChatGlyphs.h"
#include "UI/Keyboard/KeyboardMonitor.h"
#include "UI/Takes/CaptionTakeCard.h"
#include "UI/Takes/EnhanceTakeCard.h"
#include "UI/Takes/MusicTakeCard.h"
#include "UI/Takes/VideoTakeCard.h"
#include "UI/Takes/VoiceSteerRow.h"
#include "UI/Takes/VoiceTakeCard.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

ChatTranscriptModel::ChatTranscriptModel(AgentSession& session, QObject* parent)
    : QAbstractListModel(parent), session_(session), entries_(session.entries()) {
  connect(&session_, &AgentSession::entriesChanged, this, &ChatTranscriptModel::sync);
}

int ChatTranscriptModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(entries_.size());
}

QVariant ChatTranscriptModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= entries_.size()) return {};
  if (role == Qt::DisplayRole) return entries_.at(index.row()).text;
  if (role == Qt::UserRole) return index.row();
  return {};
}

void ChatTranscriptModel::sync() {
  const QList<AgentChatEntry>& now = session_.entries();
  const bool sameRows = now.size() == entries_.size() &&
                        std::equal(now.begin(), now.end(), entries_.begin(),
                                   [](const auto& a, const auto& b) { return a.id == b.id; });
  if (!sameRows) {
    const bool countChange = now.size() != entries_.size();
    beginResetModel();
    entries_ = now;
    endResetModel();
    if (countChange) emit countChanged();
    return;
  }
  // Same rows: only the ones whose entry changed are redrawn.
  for (qsizetype i = 0; i < now.size(); ++i) {
    if (now[i] == entries_[i]) continue;
    entries_[i] = now[i];
    emit dataChanged(index(int(i)), index(int(i)));
  }
}

ChatBubbleDelegate::ChatBubbleDelegate(ChatTranscriptModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), trailMotion_(new AnimatedValue(0, this)) {
  connect(trailMotion_, &AnimatedValue::changed, this, [this] {
    emit entryChanged(trailMoving_);
    emit trailMoved(trailMoving_);
  });
}

const ChatBubbleLayout& ChatBubbleDelegate::layout(int row, double width) const {
  const AgentChatEntry& e = model_.entry(row);
  // The list is laid out while it is open or on its way in or out.
  const bool open = trailOpening(e.id) > 0;
  auto it = cache_.find(e.id);
  if (it == cache_.end() || it->width != width || it->expanded != open || !(it->entry == e)) {
    Cached c{e, width, open, ChatBubbleLayout::make(e, width, open)};
    it = cache_.insert(e.id, std::move(c));
  }
  return it->layout;
}

void ChatBubbleDelegate::toggle(const QUuid& id) {
  const bool open = !expanded_.remove(id);
  if (open) expanded_.insert(id);
  if (trailMoving_ != id) trailMotion_->set(open ? 0 : 1);
  trailMoving_ = id;
  trailMotion_->to(open ? 1 : 0, MotionTiming::easeInOut(0.16));
}

double ChatBubbleDelegate::trailOpening(const QUuid& id) const {
  if (id == trailMoving_) return trailMotion_->value();
  return expanded_.contains(id) ? 1 : 0;
}

void ChatBubbleDelegate::setSelection(TextSelection selection) {
  if (selection.entry == selection_.entry && selection.anchor == selection_.anchor &&
      selection.position == selection_.position)
    return;
  const QUuid before = selection_.entry;
  selection_ = selection;
  if (!before.isNull() && before != selection.entry) emit entryChanged(before);
  if (!selection.entry.isNull()) emit entryChanged(selection.entry);
  emit selectionChanged();
}

QString ChatBubbleDelegate::selectedText() const {
  if (selection_.isEmpty()) return {};
  const auto it = cache_.constFind(selection_.entry);
  if (it == cache_.cend() || !it->layout.text) return {};
  QTextDocument& doc = *it->layout.text;
  const int last = std::max(0, doc.characterCount() - 1);
  QTextCursor cursor(&doc);
  cursor.setPosition(std::clamp(selection_.anchor, 0, last));
  cursor.setPosition(std::clamp(selection_.position, 0, last), QTextCursor::KeepAnchor);
  QString text = cursor.selectedText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  text.replace(QChar::Nbsp, QLatin1Char(' '));
  return text;
}

int ChatBubbleDelegate::textPositionAt(int row, double width, QPointF at, bool fuzzy) const {
  const ChatBubbleLayout& l = layout(row, width);
  if (!l.text || l.kind == ChatBubbleLayout::Kind::notice) return -1;
  const QPointF local = at - l.textRect.topLeft();
  if (!fuzzy && !QRectF(QPointF(0, 0), l.textRect.size()).contains(local)) return -1;
  const QSizeF size = l.textRect.size();
  const QPointF inside(std::clamp(local.x(), 0.0, size.width()),
                       std::clamp(local.y(), 0.0, std::max(0.0, size.height() - 1)));
  if (local.y() < 0) return 0;
  if (local.y() > size.height()) return std::max(0, l.text->characterCount() - 1);
  return std::max(0, l.text->documentLayout()->hitTest(inside, Qt::FuzzyHit));
}

QSize ChatBubbleDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  const double width = option.rect.width() > 0 ? option.rect.width() : 320;
  const AgentChatEntry& e = model_.entry(index.row());
  const double below = roomBelow ? roomBelow(e, width) : 0;
  const double content = layout(index.row(), width).heightWith(below, trailOpening(e.id));
  return QSize(int(width), int(std::ceil(content + kRowGap)));
}

void ChatBubbleDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  const AgentChatEntry& e = model_.entry(index.row());
  const ChatBubbleLayout& l = layout(index.row(), option.rect.width());
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  p->translate(option.rect.left(), option.rect.top() + kRowGap / 2);
  const QFont micro = QorFont::qorMicro();

  if (l.kind == ChatBubbleLayout::Kind::notice) {
    const double firstLine = QFontMetricsF(micro).height();
    ChatGlyphs::paint(*p, QStringLiteral("stop.fill"),
                      QRectF(l.textRect.left() - 12, l.textRect.top() + firstLine / 2 - 4, 8, 8),
                      QorColors::fg30);
    p->setFont(ChatBubbleLayout::noticeFont());
    p->setPen(QorColors::fg30);
    p->drawText(l.textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                ChatBubbleLayout::noticeText(e));
    p->restore();
    return;
  }

  if (!l.contextChip.isNull()) {
    QColor fill = QorColors::accent;
    fill.setAlphaF(0.08);
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawRoundedRect(l.contextChip, l.contextChip.height() / 2, l.contextChip.height() / 2);
    QColor link = QorColors::accent;
    link.setAlphaF(0.8);
    ChatGlyphs::paint(*p, QStringLiteral("link"),
                      QRectF(l.contextChip.left() + 8, l.contextChip.center().y() - 3.5, 7, 7),
                      link);
    p->setFont(micro);
    p->setPen(QorColors::fg45);
    p->drawText(l.contextChip.adjusted(20, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                *e.contextLabel);
  }

  if (!l.textBlock.isNull()) {
    if (l.kind == ChatBubbleLayout::Kind::user) {
      QColor fill = QorColors::raised;
      fill.setAlphaF(0.75);
      QPainterPath shape;
      shape.addRoundedRect(l.textBlock.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
      p->fillPath(shape, fill);
      p->setPen(QPen(QorColors::borderFaint, 1));
      p->drawPath(shape);
      for (const auto& [rect, url] : l.linkPills) {
        p->setPen(QPen(QorColors::borderFaint, 1));
        p->setBrush(QorColors::white(0.04));
        p->drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
        ChatGlyphs::paint(*p, QStringLiteral("link"),
                          QRectF(rect.left() + 9, rect.center().y() - 4, 8, 8), QorColors::accent);
        p->setFont(micro);
        p->setPen(QorColors::fg60);
        p->drawText(rect.adjusted(22, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(micro).elidedText(VideoLinks::label(url), Qt::ElideMiddle,
                                                   int(rect.width() - 30)));
      }
    }
    if (l.text) {
      QAbstractTextDocumentLayout::PaintContext ctx;
      const bool error = l.kind == ChatBubbleLayout::Kind::assistant && e.isError;
      ctx.palette.setColor(QPalette::Text, l.kind == ChatBubbleLayout::Kind::user
                                               ? QorColors::fg
                                               : (error ? QorColors::error : QorColors::fg80));
      if (selection_.entry == e.id && !selection_.isEmpty()) {
        const int last = std::max(0, l.text->characterCount() - 1);
        QAbstractTextDocumentLayout::Selection selected;
        selected.cursor = QTextCursor(l.text.get());
        selected.cursor.setPosition(std::clamp(selection_.anchor, 0, last));
        selected.cursor.setPosition(std::clamp(selection_.position, 0, last),
                                    QTextCursor::KeepAnchor);
        QColor highlight = QorColors::accent;
        highlight.setAlphaF(0.35);
        selected.format.setBackground(highlight);
        ctx.selections.append(selected);
      }
      p->save();
      p->translate(l.textRect.topLeft());
      l.text->documentLayout()->draw(p, ctx);
      p->restore();
    }
  }

  if (!l.trailHeader.isEmpty()) {
    // Under the cards, and within the row while its height eases.
    const double rowHeight = option.rect.height();
    p->setClipRect(QRectF(0, -kRowGap / 2, option.rect.width(), rowHeight), Qt::IntersectClip);
    p->translate(0, l.trailShift(roomBelow ? roomBelow(e, option.rect.width()) : 0));
    p->setFont(micro);
    // A lone step that did not do its work ends its header with the mark
    // in the error colour, as the opened list of a longer trail does.
    const QString& headerMark = l.trailHeaderMark;
    const QString headerLabel = headerMark.isEmpty() || !l.trailHeader.endsWith(headerMark)
                                    ? l.trailHeader
                                    : l.trailHeader.left(l.trailHeader.size() - headerMark.size());
    p->setPen(QorColors::fg45);
    p->drawText(l.trailHeaderRect, Qt::AlignLeft | Qt::AlignVCenter, headerLabel);
    if (headerLabel.size() != l.trailHeader.size()) {
      p->setPen(QorColors::error);
      p->drawText(
          l.trailHeaderRect.adjusted(QFontMetricsF(micro).horizontalAdvance(headerLabel), 0, 0, 0),
          Qt::AlignLeft | Qt::AlignVCenter, headerMark);
    }
    if (l.chevron) {
      const QRectF box(l.trailHeaderRect.right() - 7, l.trailHeaderRect.center().y() - 3, 6, 6);
      p->save();
      p->translate(box.center());
      p->rotate(90 * trailOpening(e.id));
      ChatGlyphs::paint(*p, QStringLiteral("chevron.right"), QRectF(-3, -3, 6, 6), QorColors::fg30);
      p->restore();
    }
    if (!l.steps.isEmpty()) {
      p->setOpacity(trailOpening(e.id));
      p->fillRect(QRectF(l.stepsRect.left() + 3, l.stepsRect.top(), 1, l.stepsRect.height()),
                  QorColors::borderFaint);
      const double lineH = QFontMetricsF(micro).height();
      for (qsizetype i = 0; i < l.steps.size(); ++i) {
        const QRectF line(l.stepsRect.left() + 12, l.stepsRect.top() + i * (lineH + 4),
                          l.stepsRect.width() - 12, lineH);
        const QString failure = l.stepFailures.value(i);
        // A step that did not do its work: its label as the others, and
        // the mark after it in the error colour.
        const QString mark = failure.isEmpty() ? QString() : QStringLiteral("\u2014 ") + failure;
        const QString label =
            mark.isEmpty() ? l.steps[i] : l.steps[i].left(l.steps[i].size() - mark.size());
        // A label too long for the column gives way to the mark, which
        // always shows.
        const QFontMetricsF fm(micro);
        const double markW = mark.isEmpty() ? 0 : fm.horizontalAdvance(mark);
        const QString shown =
            mark.isEmpty()
                ? label
                : fm.elidedText(label.trimmed(), Qt::ElideRight,
                                std::max(0.0, line.width() - markW -
                                                  fm.horizontalAdvance(QLatin1Char(' ')))) +
                      QLatin1Char(' ');
        p->setPen(QorColors::fg45);
        p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, shown);
        if (!mark.isEmpty()) {
          p->setPen(QorColors::error);
          p->drawText(line.adjusted(fm.horizontalAdvance(shown), 0, 0, 0),
                      Qt::AlignLeft | Qt::AlignVCenter, mark);
        }
      }
    }
  }
  p->restore();
}

bool ChatBubbleDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (event->type() != QEvent::MouseButtonRelease) return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  const ChatBubbleLayout& l = layout(index.row(), option.rect.width());
  const QPointF at =
      mouse->position() - QPointF(option.rect.left(), option.rect.top() + kRowGap / 2);
  const double shift =
      l.trailShift(roomBelow ? roomBelow(model_.entry(index.row()), option.rect.width()) : 0);
  if (l.trailHeader.isEmpty() ||
      !l.trailHeaderRect.translated(0, shift).adjusted(-2, -3, 2, 3).contains(at))
    return false;
  toggle(model_.entry(index.row()).id);
  emit sizeHintChanged(index);
  return true;
}

ChatTranscript::ChatTranscript(AgentSession& session, TakeStores& takes, QWidget* parent)
    : QWidget(parent), session_(session) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  list_ = new QListView(this);
  list_->setObjectName(QStringLiteral("qor.chat.transcript"));
  model_ = new ChatTranscriptModel(session, this);
  delegate_ = new ChatBubbleDelegate(*model_, this);
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setResizeMode(QListView::Adjust);
  list_->setUniformItemSizes(false);
  list_->setMouseTracking(true);
  list_->viewport()->setAutoFillBackground(false);
  list_->setStyleSheet(QStringLiteral("QListView { background: transparent; padding-top: 5px; }"));
  column->addWidget(list_, 1);
  trace_ = new LiveTrace(session, this);
  trace_->setContentsMargins(18, 0, 16, 14);
  column->addWidget(trace_);

  // The lanes, top to bottom as the enum lists them. The take cards that
  // play need the session's player.
  const auto playback = [this] { return session_.executor().playback; };
  TakeStores* stores = &takes;
  const auto one = [](const std::optional<QString>& id) {
    return id ? QStringList{*id} : QStringList{};
  };
  lanes_[music] = std::make_unique<ChatCardLane>(
      [playback, one](const AgentChatEntry& e) {
        return playback() ? one(e.takeGroupID) : QStringList{};
      },
      [this, stores, playback](const QString& group, const QUuid& id) {
        return ChatCardLane::takeCard(
            follow(new MusicTakeCard(group, stores->music(), session_.store(), *playback(),
                                     list_->viewport()),
                   id));
      });
  lanes_[voice] = std::make_unique<ChatCardLane>(
      [playback](const AgentChatEntry& e) { return playback() ? e.voiceGroupIDs : QStringList{}; },
      [this, stores, playback](const QString& group, const QUuid& id) {
        auto* card = follow(new VoiceTakeCard(group, stores->voice(), session_.store(), *playback(),
                                              list_->viewport()),
                            id);
        auto* steer =
            new VoiceSteerRow(group, stores->voice(), session_.store(), list_->viewport());
        connect(steer, &VoiceSteerRow::heightChanged, this, [this, id] { cardHeightChanged(id); });
        return ChatCardLane::voiceCard(card, steer);
      });
  lanes_[video] = std::make_unique<ChatCardLane>(
      [playback, one](const AgentChatEntry& e) {
        return playback() ? one(e.videoGroupID) : QStringList{};
      },
      [this, stores, playback](const QString& group, const QUuid& id) {
        auto* slot = follow(new VideoTakeSlot(group, stores->video(), session_.store(), *playback(),
                                              list_->viewport()),
                            id);
        slot->show();
        return ChatCardLane::videoSlot(slot);
      });
  lanes_[caption] = std::make_unique<ChatCardLane>(
      [one](const AgentChatEntry& e) { return one(e.captionGroupID); },
      [this, stores](const QString& group, const QUuid& id) {
        return ChatCardLane::takeCard(follow(
            new CaptionTakeCard(group, stores->caption(), session_.store(), list_->viewport()),
            id));
      });
  lanes_[enhance] = std::make_unique<ChatCardLane>(
      [playback, one](const AgentChatEntry& e) {
        return playback() ? one(e.enhanceGroupID) : QStringList{};
      },
      [this, stores, playback](const QString& group, const QUuid& id) {
        return ChatCardLane::takeCard(
            follow(new EnhanceTakeCard(group, stores->enhance(), session_.store(), *playback(),
                                       list_->viewport()),
                   id));
      });
  search_ = &ReferenceSearch::shared();
  lanes_[search] = std::make_unique<ChatCardLane>(
      [one](const AgentChatEntry& e) { return one(e.referenceSearchID); },
      [this](const QString& group, const QUuid& id) {
        return ChatCardLane::takeCard(follow(
            new ReferenceSearchCard(
                group, *search_, [this](const QString& message) { session_.submit(message); },
                list_->viewport(), openLink_),
            id));
      });
  delegate_->roomBelow = [this](const AgentChatEntry& e, double) { return cardsRoom(e.id); };
  list_->viewport()->installEventFilter(this);
  list_->installEventFilter(this);
  // A trail opening or closing changes its row's height at every step.
  connect(delegate_, &ChatBubbleDelegate::trailMoved, this, &ChatTranscript::cardHeightChanged);
  connect(delegate_, &ChatBubbleDelegate::entryChanged, this, [this](const QUuid& id) {
    const int row = rowOf(id);
    if (row >= 0) list_->viewport()->update(list_->visualRect(model_->index(row)));
  });
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ChatTranscript::placeCards);
  connect(model_, &QAbstractItemModel::modelReset, this, &ChatTranscript::syncCards);
  connect(model_, &QAbstractItemModel::dataChanged, this, &ChatTranscript::syncCards);
  syncCards();

  connect(model_, &ChatTranscriptModel::countChanged, this, &ChatTranscript::followBottom);
  // Selected text keeps Copy and Select All from the editor's commands
  // while the list has the focus; a selection whose entry left goes with it.
  connect(delegate_, &ChatBubbleDelegate::selectionChanged, this, [this] {
    list_->setProperty(KeyboardMonitor::kSelectedTextProperty, !delegate_->selection().isEmpty());
  });
  connect(model_, &ChatTranscriptModel::countChanged, this, [this] {
    const QUuid selected = delegate_->selection().entry;
    if (!selected.isNull() && rowOf(selected) < 0) delegate_->clearSelection();
  });
  connect(&session_, &AgentSession::streamTickChanged, this, &ChatTranscript::followBottom);
  connect(&session_, &AgentSession::isRunningChanged, this, &ChatTranscript::refreshTrace);
  connect(&session_, &AgentSession::currentActionChanged, this, &ChatTranscript::refreshTrace);
  refreshTrace();
  QTimer::singleShot(0, this, &ChatTranscript::followBottom);
}

bool ChatTranscript::showsLiveTrace() const {
  return session_.isRunning() && session_.currentAction().has_value();
}

void ChatTranscript::refreshTrace() {
  trace_->setVisible(showsLiveTrace());
  followBottom();
}

double ChatTranscript::cardWidth() const {
  const QMargins room = TakeCardFrame::kShadowRoom;
  return std::max(0.0, list_->viewport()->width() - 2 * kCardInset) + room.left() + room.right();
}

template <class C>
C* ChatTranscript::follow(C* card, const QUuid& entryID) {
  connect(card, &C::heightChanged, this, [this, entryID] { cardHeightChanged(entryID); });
  connect(card, &C::entryMoved, this, &ChatTranscript::placeCards);
  return card;
}

void ChatTranscript::syncCards() {
  QSet<QUuid> shown;
  QSet<QUuid> changed;
  for (int row = 0; row < model_->rowCount(); ++row) {
    const AgentChatEntry& e = model_->entry(row);
    shown.insert(e.id);
    for (const auto& lane : lanes_)
      if (lane->sync(e)) changed.insert(e.id);
  }
  for (const auto& lane : lanes_)
    for (const QUuid& id : lane->keepOnly(shown)) changed.insert(id);
  for (const QUuid& id : changed) cardHeightChanged(id);
  placeCards();
}

double ChatTranscript::cardsRoom(const QUuid& entryID) const {
  const int width = int(cardWidth());
  double room = 0;
  for (const auto& lane : lanes_) room += lane->room(entryID, width);
  return room;
}

void ChatTranscript::cardHeightChanged(const QUuid& entryID) {
  const int row = rowOf(entryID);
  if (row >= 0) emit delegate_->sizeHintChanged(model_->index(row));
  // Placed again once the list has laid its rows out at their new heights.
  QTimer::singleShot(0, this, [this] {
    list_->doItemsLayout();
    placeCards();
  });
}

void ChatTranscript::placeCards() {
  const int width = int(cardWidth());
  for (int row = 0; row < model_->rowCount(); ++row) {
    const QUuid id = model_->entry(row).id;
    if (std::none_of(lanes_.begin(), lanes_.end(), [&](const auto& l) { return l->has(id); }))
      continue;
    const QRect rowRect = list_->visualRect(model_->index(row));
    // Each lane under the lanes above it.
    double top = rowRect.top() + ChatBubbleDelegate::kRowGap / 2 +
                 delegate_->layout(row, rowRect.width()).cardsTop;
    for (const auto& lane : lanes_) {
      lane->place(id, top, width);
      top += lane->room(id, width);
    }
  }
}

void ChatTranscript::setReferenceSearch(ReferenceSearch& search) {
  search_ = &search;
  lanes_[ChatTranscript::search]->clear();
  syncCards();
}

MusicTakeCard* ChatTranscript::cardFor(const QUuid& id) const {
  return lanes_[music]->first<MusicTakeCard>(id);
}
QList<VoiceTakeCard*> ChatTranscript::voiceCardsFor(const QUuid& id) const {
  return lanes_[voice]->widgets<VoiceTakeCard>(id);
}
QList<VoiceSteerRow*> ChatTranscript::voiceSteersFor(const QUuid& id) const {
  return lanes_[voice]->rowsBelow<VoiceSteerRow>(id);
}
VoiceTakeCard* ChatTranscript::voiceCardFor(const QUuid& id) const {
  return voiceCardsFor(id).value(0, nullptr);
}
VoiceSteerRow* ChatTranscript::voiceSteerFor(const QUuid& id) const {
  return voiceSteersFor(id).value(0, nullptr);
}
VideoTakeSlot* ChatTranscript::videoCardFor(const QUuid& id) const {
  return lanes_[video]->first<VideoTakeSlot>(id);
}
CaptionTakeCard* ChatTranscript::captionCardFor(const QUuid& id) const {
  return lanes_[caption]->first<CaptionTakeCard>(id);
}
EnhanceTakeCard* ChatTranscript::enhanceCardFor(const QUuid& id) const {
  return lanes_[enhance]->first<EnhanceTakeCard>(id);
}
ReferenceSearchCard* ChatTranscript::searchCardFor(const QUuid& id) const {
  return lanes_[search]->first<ReferenceSearchCard>(id);
}

int ChatTranscript::rowOf(const QUuid& id) const {
  for (int row = 0; row < model_->rowCount(); ++row)
    if (model_->entry(row).id == id) return row;
  return -1;
}

bool ChatTranscript::selectText(QEvent* event) {
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const QPoint at = mouse->position().toPoint();
  const auto textAt = [this](int row, QPoint point, bool fuzzy) {
    const QRect rect = list_->visualRect(model_->index(row));
    const QPointF local =
        QPointF(point) - QPointF(rect.left(), rect.top() + ChatBubbleDelegate::kRowGap / 2);
    return delegate_->textPositionAt(row, rect.width(), local, fuzzy);
  };
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      if (mouse->button() != Qt::LeftButton) return false;
      const QModelIndex index = list_->indexAt(at);
      const int position = index.isValid() ? textAt(index.row(), at, false) : -1;
      if (position < 0) {
        delegate_->clearSelection();
        return false;
      }
      const QUuid id = model_->entry(index.row()).id;
      ChatBubbleDelegate::TextSelection selection{id, position, position};
      if (event->type() == QEvent::MouseButtonDblClick) {
        const ChatBubbleLayout& l =
            delegate_->layout(index.row(), list_->visualRect(index).width());
        QTextCursor word(l.text.get());
        word.setPosition(position);
        word.select(QTextCursor::WordUnderCursor);
        selection = {id, word.anchor(), word.position()};
      } else if (mouse->modifiers() & Qt::ShiftModifier && delegate_->selection().entry == id) {
        selection.anchor = delegate_->selection().anchor;
      }
      delegate_->setSelection(selection);
      dragging_ = id;
      list_->setFocus(Qt::MouseFocusReason);
      return true;
    }
    case QEvent::MouseMove: {
      if (dragging_.isNull() || !(mouse->buttons() & Qt::LeftButton)) return false;
      const int row = rowOf(dragging_);
      if (row < 0) return false;
      ChatBubbleDelegate::TextSelection selection = delegate_->selection();
      selection.position = textAt(row, at, true);
      delegate_->setSelection(selection);
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (dragging_.isNull() || mouse->button() != Qt::LeftButton) return false;
      dragging_ = QUuid();
      return true;
    default:
      return false;
  }
}

bool ChatTranscript::textKey(QKeyEvent* key) {
  const ChatBubbleDelegate::TextSelection selection = delegate_->selection();
  if (selection.entry.isNull()) return false;
  if (key->matches(QKeySequence::Copy)) {
    if (!selection.isEmpty()) QGuiApplication::clipboard()->setText(delegate_->selectedText());
    return true;
  }
  const int row = rowOf(selection.entry);
  if (row < 0) return false;
  const ChatBubbleLayout& l = delegate_->layout(row, list_->visualRect(model_->index(row)).width());
  if (!l.text) return false;
  const int last = std::max(0, l.text->characterCount() - 1);
  if (key->matches(QKeySequence::SelectAll)) {
    delegate_->setSelection({selection.entry, 0, last});
    return true;
  }
  const auto moveTo = [&](QTextCursor::MoveOperation op) {
    QTextCursor cursor(l.text.get());
    cursor.setPosition(std::clamp(selection.position, 0, last));
    cursor.movePosition(op);
    delegate_->setSelection({selection.entry, selection.anchor, cursor.position()});
    return true;
  };
  if (key->matches(QKeySequence::SelectNextChar)) return moveTo(QTextCursor::Right);
  if (key->matches(QKeySequence::SelectPreviousChar)) return moveTo(QTextCursor::Left);
  if (key->matches(QKeySequence::SelectNextWord)) return moveTo(QTextCursor::NextWord);
  if (key->matches(QKeySequence::SelectPreviousWord)) return moveTo(QTextCursor::PreviousWord);
  if (key->matches(QKeySequence::SelectNextLine)) return moveTo(QTextCursor::Down);
  if (key->matches(QKeySequence::SelectPreviousLine)) return moveTo(QTextCursor::Up);
  return false;
}

bool ChatTranscript::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::MouseButtonRelease:
        if (selectText(event)) return true;
        break;
      default:
        break;
    }
  }
  if (watched == list_ &&
      (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The window's own Copy and Select All wait while text here is selected.
    if (event->type() == QEvent::ShortcutOverride) {
      if (!delegate_->selection().entry.isNull() &&
          (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll))) {
        key->accept();
        return true;
      }
      return false;
    }
    if (textKey(key)) return true;
  }
  if (watched == list_->viewport() && event->type() == QEvent::Resize) {
    QSet<QUuid> carrying;
    for (const auto& lane : lanes_)
      for (const QUuid& id : lane->entries()) carrying.insert(id);
    for (const QUuid& id : carrying) cardHeightChanged(id);
    placeCards();
  }
  return QWidget::eventFilter(watched, event);
}

void ChatTranscript::followBottom() {
  // Once now and once more on the next turn of the event loop, after the
  // rows have been laid out at their new heights.
  list_->scrollToBottom();
  QTimer::singleShot(0, list_, [this, list = list_] {
    list->doItemsLayout();
    list->scrollToBottom();
    placeCards();
  });
}
