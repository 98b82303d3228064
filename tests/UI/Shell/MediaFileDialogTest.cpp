#include "Engine/Sources/MediaScan.h"
#include "Platform/UserDefaults.h"
#include "UI/Common/DialogFolder.h"
#include "UI/Common/MediaFileDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

// The dialog offers what a folder import takes, so a file a person can drop
// in a folder can also be picked by name; each pattern once, in order.
TEST(MediaFileDialogTest, OffersEveryImportedExtensionOnce) {
  const QStringList offered = MediaFileDialog::patterns().split(QLatin1Char(' '));
  for (const QString& extension : MediaScan::mediaExtensions())
    EXPECT_TRUE(offered.contains(QStringLiteral("*.") + extension)) << extension.toStdString();
  for (const char* byName : {"*.qt", "*.mpeg", "*.aif", "*.opus", "*.tif"})
    EXPECT_TRUE(offered.contains(QString::fromLatin1(byName))) << byName;
  QStringList sorted = offered;
  sorted.sort();
  sorted.removeDuplicates();
  EXPECT_EQ(offered, sorted);
  EXPECT_FALSE(offered.contains(QStringLiteral("*.qor")));
}

namespace {

// Acts on the file dialog once it is up (the static dialogs are modal and
// return only when closed). The poll runs inside the dialog's own event
// loop, so it never acts before exec() is running.
void whenDialogShows(std::function<void(QFileDialog&)> act) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, act = std::move(act)] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    act(*dialog);
  });
  poll->start();
}

// Types `path` into the dialog's file name box and opens it, as a person
// does. (QFileDialog::selectFile writes the box only while it does NOT have
// the keyboard focus, and Open with an empty box leaves the dialog up: a
// chooser driven by selectFile raced the dialog's activation and could wait
// for ever.) A dialog that stays up is a failure, and is closed.
void typeAndOpen(QFileDialog& dialog, const QString& path) {
  auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (name) name->setText(path);
  static_cast<QDialog&>(dialog).accept();  // as its Open button does
  if (dialog.isVisible()) {
    ADD_FAILURE() << "the dialog did not open " << path.toStdString();
    dialog.reject();
  }
}

QString folderShown(const QFileDialog& dialog) {
  return QDir::cleanPath(dialog.directory().absolutePath());
}

struct DialogFolderTest : ::testing::Test {
  QTemporaryDir root;
  UserDefaults defaults{root.path() + QStringLiteral("/defaults.conf")};
  void SetUp() override { UserDefaults::standard().remove(DialogFolder::kLastFolderKey); }
  void TearDown() override { UserDefaults::standard().remove(DialogFolder::kLastFolderKey); }
  QString folder(const QString& name) {
    const QString path = root.path() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
  }
};

}  // namespace

// The last folder used while it is there, else the Videos folder while it
// is there, else home; never the working folder.
TEST_F(DialogFolderTest, OpensInTheLastFolderUsedElseVideosElseHome) {
  const QString last = folder(QStringLiteral("shoot"));
  const QString videos = folder(QStringLiteral("Videos"));
  const QString home = folder(QStringLiteral("home"));
  const QString aFile = root.path() + QStringLiteral("/clip.mov");
  QFile(aFile).open(QIODevice::WriteOnly);
  struct Case {
    const char* name;
    std::optional<QString> remembered;
    QString videos;
    QString want;
  };
  const Case cases[] = {
      {"the last folder used", last, videos, last},
      {"the last folder is gone", root.path() + QStringLiteral("/gone"), videos, videos},
      {"a file is no folder", aFile, videos, videos},
      {"nothing remembered", std::nullopt, videos, videos},
      {"no Videos folder", std::nullopt, root.path() + QStringLiteral("/no Videos"), home},
      {"no Videos folder known", std::nullopt, QString(), home},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.remembered)
      defaults.setString(DialogFolder::kLastFolderKey, *c.remembered);
    else
      defaults.remove(DialogFolder::kLastFolderKey);
    EXPECT_EQ(DialogFolder::start(defaults, {c.videos, home}), c.want);
  }

  // A chosen file leaves its folder, a chosen folder itself; nothing, nothing.
  DialogFolder::remember(aFile, defaults);
  EXPECT_EQ(defaults.string(DialogFolder::kLastFolderKey), QDir::cleanPath(root.path()));
  DialogFolder::remember(last, defaults);
  EXPECT_EQ(defaults.string(DialogFolder::kLastFolderKey), last);
  DialogFolder::remember(QString(), defaults);
  EXPECT_EQ(defaults.string(DialogFolder::kLastFolderKey), last);
}

// The real dialogs: the media dialog opens where DialogFolder says, and the
// next one opens where the last choice was made; the folder dialog too.
TEST_F(DialogFolderTest, TheMediaDialogsOpenWhereTheLastChoiceWasMade) {
  const QString start = DialogFolder::start();
  ASSERT_NE(QDir::cleanPath(start), QDir::cleanPath(QDir::currentPath()));
  QString shown;
  whenDialogShows([&](QFileDialog& dialog) {
    shown = folderShown(dialog);
    dialog.reject();
  });
  EXPECT_FALSE(MediaFileDialog::choose(nullptr, false));
  EXPECT_EQ(shown, QDir::cleanPath(start));

  // A file chosen in "shoot": the next dialog opens there.
  const QString shoot = folder(QStringLiteral("shoot"));
  const QString clip = shoot + QStringLiteral("/a.mov");
  QFile(clip).open(QIODevice::WriteOnly);
  whenDialogShows([&](QFileDialog& dialog) {
    dialog.setDirectory(shoot);
    typeAndOpen(dialog, clip);
  });
  const auto files = MediaFileDialog::choose(nullptr, true);
  ASSERT_TRUE(files);
  EXPECT_EQ(*files, QList<QUrl>{QUrl::fromLocalFile(clip)});
  whenDialogShows([&](QFileDialog& dialog) {
    shown = folderShown(dialog);
    dialog.reject();
  });
  EXPECT_FALSE(MediaFileDialog::chooseFolder(nullptr));
  EXPECT_EQ(shown, QDir::cleanPath(shoot));

  // A folder chosen to import: the next dialog opens beside it.
  const QString day = folder(QStringLiteral("shoot/day one"));
  whenDialogShows([&](QFileDialog& dialog) {
    dialog.setDirectory(day);
    typeAndOpen(dialog, day);
  });
  const auto chosen = MediaFileDialog::chooseFolder(nullptr);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(QDir::cleanPath(chosen->toLocalFile()), QDir::cleanPath(day));
  whenDialogShows([&](QFileDialog& dialog) {
    shown = folderShown(dialog);
    dialog.reject();
  });
  EXPECT_FALSE(MediaFileDialog::choose(nullptr, false));
  EXPECT_EQ(shown, QDir::cleanPath(shoot));
}
