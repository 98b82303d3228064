// The missing-media views: the card's sentences for every arrangement of
// places, the card and its chip over a tracker of sandbox drives, a relink
// driven through the real file dialog, the timeline label's place text and
// the hatch's stripes.

#include "UI/Canvas/MissingMediaCard.h"

#include "Engine/Project/ProjectStore.h"
#include "support/TestSupport.h"
#include "support/VolumeFixture.h"
#include "UI/Canvas/MissingMediaFinder.h"
#include "UI/Canvas/MissingMediaLabel.h"
#include "UI/Canvas/MissingMediaText.h"
#include "UI/Timeline/ClipBlockPainter.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

using Place = MediaAvailability::Place;
using TestSupport::waitUntil;

Place volumePlace(const QString& name, int files, const QString& root = "/media/u") {
  Place p{name, name, {}};
  for (int i = 0; i < files; ++i)
    p.urls.append(QUrl::fromLocalFile(root + u'/' + name + QStringLiteral("/f%1.mov").arg(i)));
  return p;
}

Place localPlace(int files) {
  Place p{QStringLiteral("local"), std::nullopt, {}};
  for (int i = 0; i < files; ++i)
    p.urls.append(QUrl::fromLocalFile(QStringLiteral("/home/u/Movies/f%1.mov").arg(i)));
  return p;
}

TEST(MissingMediaText, HeadlinesForEveryArrangementOfPlaces) {
  const Volumes::ScopedLayout layout({{"/media/u"}, "/nonexistent"});
  const auto plugged = [](const QUrl&) { return true; };
  const auto unplugged = [](const QUrl&) { return false; };
  struct Case {
    const char* name;
    qsizetype count;
    QList<Place> places;
    MissingMediaText::MountTest mounted;
    QString headline;
    QString hint;
  };
  const QString point = QStringLiteral("Point qor at one of them, or the folder they’re in.");
  const QString plug =
      QStringLiteral("Plug it in and they come right back, or point qor at where they are now.");
  const Case cases[] = {
      {"one clip on a mounted drive",
       1,
       {volumePlace("Footage", 1)},
       plugged,
       QStringLiteral("1 clip moved somewhere on “Footage”."),
       point},
      {"three clips on an unplugged drive",
       3,
       {volumePlace("Shoot A", 2)},
       unplugged,
       QStringLiteral("3 clips are on “Shoot A”, which isn’t connected."),
       plug},
      {"one clip on an unplugged drive",
       1,
       {volumePlace("Shoot A", 1)},
       unplugged,
       QStringLiteral("1 clip is on “Shoot A”, which isn’t connected."),
       plug},
      {"two unplugged drives",
       4,
       {volumePlace("Card A", 2), volumePlace("Card B", 2)},
       unplugged,
       QStringLiteral("4 clips are on “Card A” and “Card B”, which aren’t connected."),
       plug},
      {"three unplugged drives",
       3,
       {volumePlace("A", 1), volumePlace("B", 1), volumePlace("C", 1)},
       unplugged,
       QStringLiteral("3 clips are on “A”, “B”, “C”, which aren’t connected."),
       plug},
      {"a drive and this computer",
       2,
       {volumePlace("A", 1), localPlace(1)},
       unplugged,
       QStringLiteral("2 clips can’t be found on this computer."),
       plug},
      {"this computer only",
       1,
       {localPlace(1)},
       plugged,
       QStringLiteral("1 clip can’t be found on this computer."),
       point},
      {"no place",
       2,
       {},
       plugged,
       QStringLiteral("2 clips can’t be found on this computer."),
       point},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MissingMediaText::headline(c.count, c.places, c.mounted), c.headline);
    EXPECT_EQ(MissingMediaText::hint(c.places, c.mounted), c.hint);
  }
  EXPECT_EQ(MissingMediaText::findTitle(1), QStringLiteral("Find it"));
  EXPECT_EQ(MissingMediaText::findTitle(2), QStringLiteral("Find them"));
  EXPECT_EQ(MissingMediaText::folderHint({volumePlace("Footage", 1)}), QStringLiteral("Footage"));
  EXPECT_EQ(MissingMediaText::folderHint({}), QString());
}

TEST(MissingMediaText, LabelPlacesAndFinderWords) {
  const Volumes::ScopedLayout layout({{"/media/u"}, "/nonexistent"});
  const QUrl onDrive = QUrl::fromLocalFile("/media/u/Shoot A/a.mov");
  const QUrl local = QUrl::fromLocalFile("/home/u/a.mov");
  EXPECT_EQ(MissingMediaText::placeText(onDrive, [](const QUrl&) { return true; }),
            QStringLiteral("moved on Shoot A"));
  EXPECT_EQ(MissingMediaText::placeText(onDrive, [](const QUrl&) { return false; }),
            QStringLiteral("on Shoot A"));
  EXPECT_EQ(MissingMediaText::placeText(local, [](const QUrl&) { return true; }),
            QStringLiteral("can’t be found"));

  EXPECT_EQ(MissingMediaText::finderMessage({volumePlace("A", 1)}),
            QStringLiteral("Pick f0.mov, or the folder it’s in."));
  EXPECT_EQ(MissingMediaText::finderMessage({volumePlace("A", 2)}),
            QStringLiteral("Pick one of the missing files, or the folder they’re in. qor will find "
                           "the rest by name."));

  // The first folder that exists: the place's folder, its volume, the roots,
  // else home.
  VolumeFixture drives;
  const QString drive = drives.plug("Shoot A");
  Place p{"Shoot A", "Shoot A", {QUrl::fromLocalFile(drive + "/day1/a.mov")}};
  EXPECT_EQ(MissingMediaText::finderStartFolder({p}), drive);
  QDir().mkpath(drive + "/day1");
  EXPECT_EQ(MissingMediaText::finderStartFolder({p}), drive + "/day1");
  drives.unplug("Shoot A");
  EXPECT_EQ(MissingMediaText::finderStartFolder({p}), drives.root());
  EXPECT_EQ(MissingMediaText::finderStartFolder({}), drives.root());
}

TEST(MissingMediaText, TheTimelineLabelSaysWhereTheFileWas) {
  VolumeFixture drives;
  const QString drive = drives.plug("Shoot A");
  const QUrl onDrive = QUrl::fromLocalFile(drive + "/a.mov");
  EXPECT_EQ(ClipBlockPainter::placeText(onDrive), QStringLiteral("moved on Shoot A"));
  drives.unplug("Shoot A");
  EXPECT_EQ(ClipBlockPainter::placeText(onDrive), QStringLiteral("on Shoot A"));
  EXPECT_EQ(ClipBlockPainter::placeText(QUrl::fromLocalFile(drives.home() + "/a.mov")),
            QStringLiteral("can’t be found"));
}

TEST(MissingMediaHatch, StripesStartAtMinusTheHeightSevenApart) {
  const QList<double> xs = MissingMediaHatch::stripeStarts(100, 20);
  ASSERT_FALSE(xs.isEmpty());
  EXPECT_EQ(xs.first(), -20);
  EXPECT_LT(xs.last(), 100);
  EXPECT_GE(xs.last() + 7, 100);
  EXPECT_EQ(xs[1] - xs[0], 7);
}

// ---- The card over a tracker of sandbox drives

class Card : public ::testing::Test {
 protected:
  void SetUp() override {
    host.resize(900, 520);
    card = new MissingMediaCard(store, tracker, &host);
    card->place(QRectF(20, 20, 860, 480));
    host.show();
  }
  void load(const ProjectState& s) {
    store.load(s);
    if (!tracker.store()) tracker.configure(store, nullptr);
  }
  static VideoClip clipOf(const QUrl& url, double at = 0) {
    VideoClip c;
    c.name = url.fileName();
    c.sourceURL = url;
    c.sourceDuration = 2;
    c.timelineStart = at;
    return c;
  }

  VolumeFixture drives;
  ProjectStore store;
  MediaAvailability tracker;
  QWidget host;
  MissingMediaCard* card = nullptr;
};

TEST_F(Card, SaysWhereTheClipsWereAndOffersToFindThem) {
  const QString drive = drives.plug("Footage");
  ProjectState s;
  s.clips.append(clipOf(QUrl::fromLocalFile(drive + "/gone.mov")));
  load(s);
  ASSERT_TRUE(waitUntil([&] { return card->shown() == MissingMediaCard::Shown::card; }));
  EXPECT_EQ(card->headline(), QStringLiteral("1 clip moved somewhere on “Footage”."));
  EXPECT_EQ(card->detail(), QStringLiteral("Point qor at one of them, or the folder they’re in."));
  EXPECT_EQ(card->findButton()->text(), QStringLiteral("Find it"));
  EXPECT_EQ(card->folderHint(), QStringLiteral("Footage"));
  EXPECT_LE(card->panelRect().width(), MissingMediaCard::kMaxWidth);
  ASSERT_TRUE(waitUntil([&] { return card->isVisible(); }));
  // Bottom-left of the canvas, inset 12, once it has slid in.
  ASSERT_TRUE(waitUntil([&] {
    const QRect panel = card->panelRect().translated(card->pos());
    return panel.left() == 32 && panel.bottom() + 1 == 500 - 12;
  }));

  // Three clips on a drive that is unplugged.
  ProjectState three;
  for (int i = 0; i < 3; ++i)
    three.clips.append(clipOf(QUrl::fromLocalFile(drive + "/c.mov"), i * 2));
  drives.unplug("Footage");
  load(three);
  ASSERT_TRUE(waitUntil([&] {
    return card->headline() == QStringLiteral("3 clips are on “Footage”, which isn’t connected.");
  }));
  EXPECT_EQ(
      card->detail(),
      QStringLiteral("Plug it in and they come right back, or point qor at where they are now."));
  EXPECT_EQ(card->findButton()->text(), QStringLiteral("Find them"));
}

TEST_F(Card, FilesOnlyInTheLibraryShowNoCard) {
  ProjectState s;
  MediaAsset m;
  m.name = QStringLiteral("unused");
  m.url = QUrl::fromLocalFile(drives.home() + "/unused.mov");
  s.library.append(m);
  load(s);
  ASSERT_TRUE(waitUntil([&] { return tracker.offlineURLs().size() == 1; }));
  QTest::qWait(50);
  EXPECT_EQ(card->shown(), MissingMediaCard::Shown::nothing);
  EXPECT_FALSE(card->isVisible());
}

// Answers the next modal file dialog: types `path` and presses Return.
void answerDialogWith(const QString& path, bool* answered) {
  QTimer::singleShot(50, [path, answered] {
    auto* dialog = qobject_cast<MissingMediaDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      answerDialogWith(path, answered);  // not up yet
      return;
    }
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Find the missing files"));
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(buttons, nullptr);
    QPushButton* find = buttons->button(QDialogButtonBox::Open);
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->text(), QStringLiteral("Find"));
    // Typed at once (a completer popup would take keys typed one by one).
    edit->setText(path);
    ASSERT_TRUE(find->isEnabled());
    QTest::mouseClick(find, Qt::LeftButton);
    *answered = true;
  });
}

TEST_F(Card, FindThroughTheDialogRelinksAndTheChipFollows) {
  const QString old = drives.home() + "/shoot";
  const QString moved = drives.home() + "/moved";
  ProjectState s;
  for (int i = 0; i < 5; ++i)
    s.clips.append(clipOf(QUrl::fromLocalFile(old + QStringLiteral("/t%1.mov").arg(i)), i * 2));
  for (int i = 0; i < 2; ++i) VolumeFixture::file(moved + QStringLiteral("/t%1.mov").arg(i));
  load(s);
  ASSERT_TRUE(waitUntil([&] { return card->shown() == MissingMediaCard::Shown::card; }));
  ASSERT_TRUE(waitUntil([&] { return card->isVisible(); }));

  // Two of five: the card stays with the note as its detail.
  bool answered = false;
  int finished = 0;
  QObject::connect(card, &MissingMediaCard::findFinished, [&] { ++finished; });
  answerDialogWith(moved, &answered);
  QTest::mouseClick(card->findButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
  EXPECT_TRUE(answered);
  EXPECT_EQ(store.undoStack().size(), 1);
  EXPECT_EQ(card->shown(), MissingMediaCard::Shown::card);
  EXPECT_EQ(card->detail(), QStringLiteral("Found 2 of 5."));
  EXPECT_EQ(card->headline(), QStringLiteral("3 clips can’t be found on this computer."));

  // The rest turn up elsewhere; a file picked among them finds them all.
  const QString later = drives.home() + "/later";
  for (int i = 2; i < 5; ++i) VolumeFixture::file(later + QStringLiteral("/t%1.mov").arg(i));
  answerDialogWith(later + "/t4.mov", &answered);
  QTest::mouseClick(card->findButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
  EXPECT_EQ(card->shown(), MissingMediaCard::Shown::chip);
  EXPECT_EQ(card->chipText(), QStringLiteral("Found all 3."));
  EXPECT_EQ(store.undoStack().size(), 2);
  EXPECT_TRUE(tracker.offlineURLs().isEmpty());
}

TEST_F(Card, CancellingTheDialogChangesNothing) {
  ProjectState s;
  s.clips.append(clipOf(QUrl::fromLocalFile(drives.home() + "/gone.mov")));
  load(s);
  ASSERT_TRUE(waitUntil([&] { return card->shown() == MissingMediaCard::Shown::card; }));
  int finished = 0;
  QObject::connect(card, &MissingMediaCard::findFinished, [&] { ++finished; });
  // Polled until the dialog is up (a single late look would leave it open).
  std::function<void()> cancelWhenUp = [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || !dialog->isVisible()) {
      QTimer::singleShot(20, cancelWhenUp);
      return;
    }
    QTest::keyClick(dialog, Qt::Key_Escape);
  };
  QTimer::singleShot(20, cancelWhenUp);
  QTest::mouseClick(card->findButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
  EXPECT_TRUE(store.undoStack().isEmpty());
  EXPECT_FALSE(tracker.lastNote());
  EXPECT_EQ(card->shown(), MissingMediaCard::Shown::card);
}

}  // namespace
