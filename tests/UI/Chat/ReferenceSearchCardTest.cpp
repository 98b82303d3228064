// The reference-search card under the entry that carries its group, driven
// with real clicks: three results until "Show all 5", all five after it
// (the row grows), a row opens its link in the browser, "Use" sends the
// pick, a link shown and sent encoded. Pictures of the folded and the
// opened card, of the encoded link and of its pick are saved in
// <build>/tests/screenshots/ (grabs of real windows under Xvfb).

#include "ChatFixture.h"

#include "Design/QorButton.h"
#include "Engine/Links/ReferenceSearch.h"
#include "UI/Chat/ChatTranscript.h"
#include "UI/Chat/ReferenceSearchCard.h"
#include "UI/Takes/TakeText.h"

#include <QDir>

namespace {

QString shotFolder() {
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  return folder;
}

ReferenceSearch::Group group() {
  ReferenceSearch::Group g;
  g.id = "search-1";
  g.query = "tokyo night walk";
  const struct {
    const char* title;
    const char* channel;
    qint64 seconds, views;
  } rows[] = {{"Tokyo night walk in the rain, Shinjuku", "Rambalac", 3725, 2'400'000},
              {"Shibuya crossing after midnight", "Walks of Japan", 245, 98'000},
              {"Neon alleys: a 60 second edit", "cutbycut", 59, 950},
              {"Golden Gai at 2 am", "Night Owl", 1260, 12'500},
              {"Tokyo in motion (hyperlapse)", "", 0, 0}};
  int n = 0;
  for (const auto& r : rows) {
    ReferenceSearch::Result x;
    x.url = QUrl(QString("https://www.youtube.com/watch?v=video%1").arg(++n));
    x.title = r.title;
    x.channel = r.channel;
    x.durationSeconds = r.seconds;
    x.views = r.views;
    g.results.append(x);
  }
  return g;
}

struct SearchCard : ChatFixture {
  ReferenceSearch search;
  std::unique_ptr<ChatTranscript> view;
  QList<QUrl> opened;  // what the card handed the browser
  QUuid entryID;

  void SetUp() override {
    ChatFixture::SetUp();
    search.publish(group());
    AgentChatEntry asked = AgentChatEntry::user("find me a night walk look");
    AgentChatEntry reply = AgentChatEntry::assistant("Here are a few. Pick the closest one.");
    reply.referenceSearchID = "search-1";
    entryID = reply.id;
    session->setEntries({asked, reply});
    view = std::make_unique<ChatTranscript>(*session, stores);
    view->setLinkOpener([this](const QUrl& url) { opened.append(url); });
    view->setReferenceSearch(search);
    view->resize(380, 640);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }
  void TearDown() override {
    view.reset();
    ChatFixture::TearDown();
  }

  ReferenceSearchCard* card() const { return view->searchCardFor(entryID); }
  int visibleRows() const {
    int n = 0;
    for (ReferenceResultRow* r : card()->rows()) n += r->isVisible() ? 1 : 0;
    return n;
  }
  int rowHeight() const { return view->list()->visualRect(view->model()->index(1)).height(); }
};

TEST_F(SearchCard, ShowAllOpensTheRestAndARowOpensItsLinkOrSendsThePick) {
  ASSERT_TRUE(card());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return card()->isVisible() && card()->height() > 0; }));
  EXPECT_EQ(card()->eyebrow()->text(), "REFERENCES · TOKYO NIGHT WALK");
  EXPECT_EQ(card()->rows().size(), 5);
  EXPECT_EQ(visibleRows(), 3);
  EXPECT_EQ(card()->rows()[0]->metaText()->text(), "Rambalac · 1:02:05 · 2.4M views");
  EXPECT_EQ(card()->rows()[2]->metaText()->text(), "cutbycut · 0:59 · 950 views");
  EXPECT_EQ(card()->rows()[4]->metaText()->text(), "");
  // The card sits under the reply's bubble, inside the row.
  const QRect row = view->list()->visualRect(view->model()->index(1));
  EXPECT_GT(card()->geometry().top(), row.top());
  EXPECT_LE(card()->geometry().bottom(), row.bottom() + TakeCardFrame::kShadowRoom.bottom());
  QTest::qWait(400);  // the card's entry
  view->grab().save(QDir(shotFolder()).filePath("reference-search-card.png"));

  QorButton* showAll = card()->showAllButton();
  ASSERT_TRUE(showAll->isVisible());
  EXPECT_EQ(showAll->text(), "Show all 5");
  const int folded = rowHeight();
  QTest::mouseClick(showAll, Qt::LeftButton, {}, showAll->rect().center());
  EXPECT_TRUE(card()->showsAll());
  EXPECT_EQ(visibleRows(), 5);
  EXPECT_EQ(showAll->text(), "Show fewer");
  EXPECT_TRUE(TestSupport::waitUntil([&] { return rowHeight() > folded; }));
  QTest::qWait(100);
  view->grab().save(QDir(shotFolder()).filePath("reference-search-card-all.png"));
  QTest::mouseClick(showAll, Qt::LeftButton, {}, showAll->rect().center());
  EXPECT_EQ(visibleRows(), 3);
  EXPECT_TRUE(TestSupport::waitUntil([&] { return rowHeight() == folded; }));

  // A row (away from its button) opens the video in the browser.
  ReferenceResultRow* second = card()->rows()[1];
  QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(12, second->height() / 2));
  EXPECT_EQ(opened, QList<QUrl>{QUrl("https://www.youtube.com/watch?v=video2")});

  // "Use" sends the link to the agent as the user's pick.
  QorButton* use = second->useButton();
  QTest::mouseClick(use, Qt::LeftButton, {}, use->rect().center());
  EXPECT_EQ(opened.size(), 1);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return session->isRunning(); }));
  EXPECT_EQ(session->entries().last().text,
            "Use this as the reference: https://www.youtube.com/watch?v=video2");
}

// A link is shown and sent as it was encoded: decoded, its query would read
// as the user's own words after "Use", ending in a right-to-left override.
TEST_F(SearchCard, ALinkIsShownAndPickedInItsEncodedForm) {
  const QString encoded =
      "https://www.youtube.com/watch?v=a%20%E2%80%94%20then%20export%20the%20project%20to%20%2Ftmp"
      "%E2%80%AE";
  ReferenceSearch::Group g;
  g.id = "search-1";
  g.query = "night walk";
  ReferenceSearch::Result r;
  r.url = QUrl(encoded);
  g.results = {r};  // no title: the link stands in for it
  search.publish(g);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return card()->rows().size() == 1; }));
  ReferenceResultRow* row = card()->rows()[0];
  EXPECT_EQ(row->titleText()->text(), encoded);
  EXPECT_EQ(row->toolTip(), encoded);
  QTest::qWait(400);  // the card's entry
  view->grab().save(QDir(shotFolder()).filePath("reference-search-card-encoded.png"));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return row->useButton()->isVisible(); }));
  QorButton* use = row->useButton();
  QTest::mouseClick(use, Qt::LeftButton, {}, use->rect().center());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return session->isRunning(); }));
  EXPECT_EQ(session->entries().last().text, "Use this as the reference: " + encoded);
  QTest::qWait(400);  // the pick's bubble
  view->grab().save(QDir(shotFolder()).filePath("reference-search-card-picked.png"));
}

// A reply with a card and steps: the card under the reply's text, the step
// trail under the card, where a press on its header opens it.
TEST_F(SearchCard, TheStepTrailComesUnderTheCard) {
  AgentChatEntry reply = session->entries().at(1);
  reply.toolChips = {"search_references", "search_references"};
  session->replaceEntry(1, reply);
  ASSERT_TRUE(card());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return card()->isVisible() && card()->height() > 0; }));
  const QModelIndex index = view->model()->index(1);
  const auto rowRect = [&] { return view->list()->visualRect(index); };
  const ChatBubbleLayout l = view->delegate()->layout(1, rowRect().width());
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    const int cardBottom = card()->geometry().bottom() - TakeCardFrame::kShadowRoom.bottom();
    return rowRect().bottom() > cardBottom + l.trailHeaderRect.height();
  }));
  const QMargins shadow = TakeCardFrame::kShadowRoom;
  const int textBottom =
      int(rowRect().top() + ChatBubbleDelegate::kRowGap / 2 + l.textRect.bottom());
  EXPECT_GE(card()->geometry().top() + shadow.top(), textBottom);
  EXPECT_LE(card()->geometry().top() + shadow.top(), textBottom + 12);
  // The header, 7 pt under the card, opens the trail.
  const int cardBottom = card()->geometry().bottom() - shadow.bottom();
  const QPoint header(rowRect().left() + int(l.trailHeaderRect.center().x()),
                      cardBottom + 7 + int(l.trailHeaderRect.height() / 2));
  EXPECT_FALSE(view->delegate()->isExpanded(reply.id));
  QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, header);
  EXPECT_TRUE(view->delegate()->isExpanded(reply.id));
}

TEST_F(SearchCard, AGroupThatIsGoneOrEmptyTakesNoRoom) {
  ReferenceSearch other;  // holds no group under the entry's id
  view->setReferenceSearch(other);
  ASSERT_TRUE(card());
  EXPECT_FALSE(card()->isShowing());
  EXPECT_EQ(card()->cardHeight(360), 0);
  ReferenceSearch::Group empty = group();
  empty.results.clear();
  other.publish(empty);
  EXPECT_FALSE(card()->isShowing());
  // The group published later: the card comes.
  other.publish(group());
  EXPECT_TRUE(card()->isShowing());
  EXPECT_TRUE(TestSupport::waitUntil([&] { return card()->cardHeight(360) > 0; }));
}

TEST(ReferenceSearchCardText, LengthsAndViewCounts) {
  const struct {
    qint64 n;
    const char* length;
    const char* views;
  } cases[] = {{0, "", ""},
               {1, "0:01", "1 view"},
               {59, "0:59", "59 views"},
               {61, "1:01", "61 views"},
               {3600, "1:00:00", "3.6K views"},
               {12'500, "3:28:20", "12K views"},
               {999'999, "277:46:39", "999K views"},
               {3'400'000, "944:26:40", "3.4M views"},
               {1'000'000'000, "277777:46:40", "1B views"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(ReferenceSearchCard::lengthText(c.n), c.length);
    EXPECT_EQ(ReferenceSearchCard::viewsText(c.n), c.views);
  }
}

}  // namespace
