// The composer driven with key events, drops and notifications: send and
// queue states, link lifting, drops, seeding, pasted paths, holding a
// prompt while signed out, and what reaches the session.

#include "ChatFixture.h"

#include "UI/Chat/ChatButtons.h"

#include "support/MediaFiles.h"

#include <QDir>

#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>

namespace {

struct Composer : ChatFixture {
  std::unique_ptr<ChatComposer> composer;

  void SetUp() override {
    ChatFixture::SetUp();
    composer = std::make_unique<ChatComposer>(composerServices());
    composer->resize(360, 200);
    composer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(composer.get()));
  }
  void TearDown() override {
    composer.reset();
    ChatFixture::TearDown();
  }
  void type(const QString& text) {
    composer->field()->setFocus();
    QTest::keyClicks(composer->field(), text);
  }
  // A paste: the whole text arrives in one change.
  void paste(const QString& text) {
    composer->field()->setFocus();
    composer->field()->insertPlainText(text);
  }
  void pressReturn() { QTest::keyClick(composer->field(), Qt::Key_Return); }
  void drop(const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(composer.get(), &enter);
    QDropEvent dropEvent(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(composer.get(), &dropEvent);
  }
  QList<AgentChatEntry> userEntries() const {
    QList<AgentChatEntry> out;
    for (const auto& e : session->entries())
      if (e.role == AgentChatEntry::Role::user) out.append(e);
    return out;
  }
};

TEST_F(Composer, SendButtonFollowsContent) {
  EXPECT_FALSE(composer->sendButton()->isEnabled());
  composer->setDraft("  \n ");
  EXPECT_FALSE(composer->sendButton()->isEnabled());
  composer->setAttachedLink(QUrl("https://youtu.be/abc"));
  EXPECT_TRUE(composer->sendButton()->isEnabled());
  composer->setAttachedLink(std::nullopt);
  composer->setAttachedReference(QUrl::fromLocalFile("/tmp/a.mov"));
  EXPECT_FALSE(composer->sendButton()->isEnabled());
  type("x");
  EXPECT_TRUE(composer->sendButton()->isEnabled());
  EXPECT_EQ(composer->field()->objectName(), "qor.composer");
}

TEST_F(Composer, LiftsTheFirstLinkIntoThePill) {
  paste("like https://youtu.be/first000001  and https://youtu.be/second00002 ok");
  ASSERT_TRUE(composer->attachedLink());
  EXPECT_EQ(*composer->attachedLink(), QUrl("https://youtu.be/first000001"));
  EXPECT_TRUE(composer->linkPill()->isVisibleTo(composer.get()));
  // The second link was typed while one is attached: it stays in the text.
  EXPECT_EQ(composer->draft(), "like and https://youtu.be/second00002 ok");

  // Removing the pill does not put the link back.
  QTest::qWait(20);
  auto* close = composer->linkPill()->findChildren<ChatIconButton*>().last();
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_FALSE(composer->attachedLink());
  EXPECT_FALSE(composer->linkPill()->isVisibleTo(composer.get()));
  EXPECT_EQ(composer->draft(), "like and https://youtu.be/second00002 ok");
}

TEST_F(Composer, APillOfAWatchPageShowsWhichVideo) {
  paste("this one https://www.youtube.com/watch?v=abcdefghijk&t=42s please");
  ASSERT_TRUE(composer->attachedLink());
  QStringList shown;
  for (const QLabel* label : composer->linkPill()->findChildren<QLabel*>())
    shown.append(label->text());
  EXPECT_TRUE(shown.contains("www.youtube.com/watch?v=abcdefghijk"))
      << shown.join('|').toStdString();
}

// A link typed key by key goes into the pill whole, once a blank follows
// it; a link whose id is left empty stays text.
TEST_F(Composer, ALinkTypedKeyByKeyIsLiftedWhole) {
  const struct {
    const char* name;
    QString typed;
    QString link;   // the pill; empty: none
    QString draft;  // what stays in the box
  } cases[] = {
      {"a short link", "https://youtu.be/dQw4w9WgXcQ ", "https://youtu.be/dQw4w9WgXcQ", ""},
      {"a short link with its time", "https://youtu.be/dQw4w9WgXcQ?t=3 then",
       "https://youtu.be/dQw4w9WgXcQ?t=3", "then"},
      {"a watch link amid words",
       "cut like https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=42 please",
       "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=42", "cut like please"},
      {"a Vimeo number", "like https://vimeo.com/76979871 this", "https://vimeo.com/76979871",
       "like this"},
      {"an empty video id", "https://www.youtube.com/watch?v= next", "",
       "https://www.youtube.com/watch?v= next"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    composer->setAttachedLink(std::nullopt);
    composer->setDraft(QString());
    type(c.typed);
    EXPECT_EQ(composer->attachedLink().value_or(QUrl()), QUrl(c.link));
    EXPECT_EQ(composer->draft(), c.draft);
  }
}

// While the cursor is still at the link's end nothing is lifted: Return
// sends the link whole, and a pause in the typing lifts it.
TEST_F(Composer, ALinkStillBeingTypedIsLiftedAtReturnOrAfterAPause) {
  type("make it like https://youtu.be/dQw4w9WgXcQ");
  EXPECT_FALSE(composer->attachedLink());
  EXPECT_EQ(composer->draft(), "make it like https://youtu.be/dQw4w9WgXcQ");
  pressReturn();
  ASSERT_EQ(userEntries().size(), 1);
  EXPECT_EQ(userEntries()[0].text, "make it like\nhttps://youtu.be/dQw4w9WgXcQ");

  finishRun = true;
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !session->isRunning(); }));
  type("https://vimeo.com/76979871");
  EXPECT_FALSE(composer->attachedLink());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return composer->attachedLink().has_value(); }));
  EXPECT_EQ(*composer->attachedLink(), QUrl("https://vimeo.com/76979871"));
  EXPECT_EQ(composer->draft(), "");
  EXPECT_TRUE(composer->linkPill()->isVisibleTo(composer.get()));
}

TEST_F(Composer, ReturnSendsTheTextWithItsLinkAndEmptiesTheComposer) {
  ui->select({}, std::nullopt);
  paste("make it like this https://vimeo.com/42");
  composer->setAttachedReference(QUrl::fromLocalFile("/footage/ref.mov"));
  pressReturn();
  const auto sent = userEntries();
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].text, "make it like this\nhttps://vimeo.com/42");
  EXPECT_EQ(composer->draft(), "");
  EXPECT_FALSE(composer->attachedLink());
  EXPECT_FALSE(composer->attachedReference());  // consumed by the message
  EXPECT_TRUE(ui->hasEnteredEditor());
  EXPECT_FALSE(ui->isShowingProjects());

  // A blank draft sends nothing.
  type("   ");
  pressReturn();
  EXPECT_EQ(userEntries().size(), 1);
}

TEST_F(Composer, SelectionShowsAChipAndTravelsWithThePrompt) {
  VideoClip c;
  c.name = "Interview";
  ProjectState s;
  s.clips.append(c);
  store.load(s);
  EXPECT_EQ(composer->field()->placeholderText(), "Describe an edit…");
  ui->select({c.id}, c.id);
  EXPECT_TRUE(composer->selectionChip()->isVisibleTo(composer.get()));
  EXPECT_EQ(composer->field()->placeholderText(), "What should change about it?");
  type("brighter");
  pressReturn();
  ASSERT_EQ(userEntries().size(), 1);
  EXPECT_EQ(userEntries()[0].contextLabel, "Interview");

  // The chip's cross deselects everything.
  QTest::qWait(20);
  auto* close = composer->selectionChip()->findChildren<ChatIconButton*>().last();
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_TRUE(ui->selectedIDs().isEmpty());
  EXPECT_FALSE(composer->selectionChip()->isVisibleTo(composer.get()));
  EXPECT_EQ(composer->field()->placeholderText(), "Describe an edit…");
}

TEST_F(Composer, DropsAttachOnlyTheFirstMediaFile) {
  QTemporaryDir dir;
  const auto file = [&](const QString& name) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    return QUrl::fromLocalFile(dir.filePath(name));
  };
  struct Case {
    const char* name;
    QList<QUrl> urls;
    std::optional<QUrl> attached;
  };
  const QUrl a = file("a.mov"), b = file("b.mov"), shot = file("SHOT.PNG");
  const Case cases[] = {
      {"three files: the first", {a, b, file("c.mp4")}, a},
      {"capital extension", {shot}, shot},
      {"a folder", {QUrl::fromLocalFile(dir.path())}, std::nullopt},
      {"a text file", {file("notes.txt")}, std::nullopt},
      {"a text file first, media second", {file("n.txt"), b}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    composer->setAttachedReference(std::nullopt);
    drop(c.urls);
    EXPECT_EQ(composer->attachedReference(), c.attached);
    EXPECT_EQ(composer->referenceChip()->isVisibleTo(composer.get()), c.attached.has_value());
  }
}

TEST_F(Composer, SeedReplacesTheDraftAndFocusesWithoutSending) {
  type("something else");
  for (int i = 0; i < 2; ++i)
    hub.post("qor.composerSeed", QStringLiteral("Make it 9:16 and export"));
  EXPECT_EQ(composer->draft(), "Make it 9:16 and export");
  EXPECT_TRUE(composer->field()->hasFocus());
  EXPECT_TRUE(ui->isTypingInChat());
  EXPECT_TRUE(session->entries().isEmpty());
  hub.post("qor.composerSeed", 42);  // not a text: ignored
  EXPECT_EQ(composer->draft(), "Make it 9:16 and export");
}

// A pasted path is imported, not sent, and the notice says what came in.
TEST_F(Composer, APastedPathImportsInsteadOfSending) {
  QTemporaryDir dir;
  QDir(dir.path()).mkpath("Shoot");
  for (const char* name : {"shot_2.wav", "Shoot/a.wav", "Shoot/b.wav"})
    ASSERT_TRUE(MediaFiles::writeAll(dir.filePath(name), MediaFiles::silentWav()));
  ASSERT_TRUE(MediaFiles::writeAll(dir.filePath("broken.mov"), QByteArray()));
  const struct {
    const char* name;
    QString pasted;
    QString notice;
  } cases[] = {
      {"a file", dir.filePath("shot_2.wav"), "Imported shot_2.wav."},
      {"a folder", dir.filePath("Shoot"), "Imported 2 files from Shoot."},
      {"a file that is no media: the importer's own words", dir.filePath("broken.mov"),
       "qor couldn't read that file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui->setImportNotice(std::nullopt);
    paste(c.pasted);
    pressReturn();
    EXPECT_EQ(composer->draft(), "");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return ui->importNotice().has_value(); }));
    EXPECT_TRUE(ui->importNotice()->startsWith(c.notice)) << ui->importNotice()->toStdString();
  }
  EXPECT_TRUE(session->entries().isEmpty());
  EXPECT_FALSE(session->isRunning());
}

TEST_F(Composer, SignedOutKeepsThePromptInTheFieldUntilASignIn) {
  signedIn = false;
  int needed = 0;
  QObject::connect(composer.get(), &ChatComposer::signInNeeded, [&] { ++needed; });
  paste("cut the intro https://youtu.be/zz9zz9zz9zz");
  pressReturn();
  EXPECT_EQ(needed, 1);
  EXPECT_EQ(signInShown, 1);
  // Nothing is sent and nothing leaves the field: text and link stay.
  EXPECT_EQ(composer->draft(), "cut the intro");
  EXPECT_EQ(composer->attachedLink(), QUrl("https://youtu.be/zz9zz9zz9zz"));
  EXPECT_EQ(composer->field()->toPlainText(), "cut the intro");
  EXPECT_TRUE(composer->isWaitingForSignIn());
  EXPECT_TRUE(session->entries().isEmpty());

  // A sign-in that ended without an account changes nothing.
  composer->signInFinished();
  EXPECT_TRUE(composer->isWaitingForSignIn());
  EXPECT_EQ(composer->draft(), "cut the intro");
  EXPECT_TRUE(session->entries().isEmpty());

  // Edited while waiting, then signed in: what the field holds then is sent,
  // with the selection of that moment.
  type(" please");
  pressReturn();
  EXPECT_EQ(needed, 2);
  VideoClip c;
  c.name = "Opening";
  ProjectState s;
  s.clips.append(c);
  store.load(s);
  ui->select({c.id}, c.id);
  signedIn = true;
  composer->signInFinished();
  ASSERT_EQ(userEntries().size(), 1);
  EXPECT_EQ(userEntries()[0].text, "cut the intro please\nhttps://youtu.be/zz9zz9zz9zz");
  EXPECT_EQ(userEntries()[0].contextLabel, "Opening");
  EXPECT_EQ(composer->draft(), "");
  EXPECT_FALSE(composer->isWaitingForSignIn());
  composer->signInFinished();  // a later sign-in sends nothing more
  EXPECT_EQ(userEntries().size(), 1);
}

TEST_F(Composer, BottomRowFollowsTheRun) {
  startRun();
  EXPECT_FALSE(composer->sendButton()->isVisibleTo(composer.get()));
  EXPECT_TRUE(composer->stopButton()->isVisibleTo(composer.get()));
  EXPECT_FALSE(composer->queueButton()->isVisibleTo(composer.get()));
  EXPECT_EQ(composer->stopButton()->toolTip(), "Stop  esc");

  type("n");
  QTest::qWait(20);
  EXPECT_TRUE(composer->queueButton()->isVisibleTo(composer.get()));
  EXPECT_LT(composer->queueButton()->x(), composer->stopButton()->x());
  QTest::mouseClick(composer->queueButton(), Qt::LeftButton);
  ASSERT_EQ(session->queued().size(), 1);
  EXPECT_EQ(session->queued()[0].prompt, "n");
  EXPECT_FALSE(composer->queueButton()->isVisibleTo(composer.get()));

  QTest::qWait(20);
  QTest::mouseClick(composer->stopButton(), Qt::LeftButton);
  ASSERT_TRUE(session->isStopping());
  EXPECT_FALSE(composer->stopButton()->isEnabled());
  EXPECT_EQ(composer->stopButton()->symbol(), "hourglass");
  EXPECT_EQ(composer->stopButton()->toolTip(), "Stopping…");
  session->discardQueued(session->queued().value(0).id);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !session->isRunning(); }));
  EXPECT_TRUE(composer->sendButton()->isVisibleTo(composer.get()));
  EXPECT_FALSE(composer->stopButton()->isVisibleTo(composer.get()));
}

}  // namespace
