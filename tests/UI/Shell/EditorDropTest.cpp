#include "UI/Shell/EditorDrop.h"

#include "Engine/Effects/CubeLUT.h"

#include "ShellFixture.h"

#include <QDropEvent>
#include <QFile>
#include <QMimeData>

namespace {

// A 2-point ".cube" table that swaps red and blue.
QByteArray swapCube() {
  return "# swaps red and blue\nTITLE \"Swap\"\nLUT_3D_SIZE 2\n"
         "0 0 0\n0 0 1\n0 1 0\n0 1 1\n1 0 0\n1 0 1\n1 1 0\n1 1 1\n";
}

struct EditorDropTest : ShellFixture {
  QTemporaryDir files;
  QList<QList<QUrl>> imports;  // what the importer was given, per call
  std::optional<QString> reportMessage;
  int previewUpdates = 0;

  void SetUp() override {
    ShellFixture::SetUp();
    defaults.setBool(RootView::kOnboardedKey, true);
    RootView::Environment env = environment();
    env.dropServices.importFiles = [this](QList<QUrl> urls) -> QCoro::Task<MediaScan::Report> {
      imports << urls;
      MediaScan::Report report;
      report.imported = int(urls.size());
      if (reportMessage) report.diskFailure = reportMessage;  // a report that speaks
      co_return report;
    };
    env.dropServices.updatePreview = [this](const ProjectState&) { ++previewUpdates; };
    show(env);
    ui->setHasEnteredEditor(true);
  }

  QString file(const QString& name, const QByteArray& bytes) {
    const QString path = files.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }

  // Drops `paths` from the file manager onto the editor and waits for the
  // drop task to set the notice (or to import).
  void drop(const QStringList& paths) {
    ui->setImportNotice(std::nullopt);
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime->setUrls(urls);
    const QPoint at(view->width() / 2, view->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, {});
    QApplication::sendEvent(view.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropped(at, Qt::CopyAction, mime, Qt::LeftButton, {});
    const int importsBefore = int(imports.size());
    bool changed = false;
    auto watch =
        QObject::connect(ui.get(), &EditorUIState::importNoticeChanged, [&] { changed = true; });
    QApplication::sendEvent(view.get(), &dropped);
    EXPECT_TRUE(dropped.isAccepted());  // at once, before anything is read
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return changed || imports.size() > importsBefore; }, 5000));
    TestSupport::pump(30);
    QObject::disconnect(watch);
    delete mime;
  }

  QUuid clipWithMix(double mix) {
    VideoClip clip;
    GradeSettings grade = clip.primaryGrade();
    grade.lutMix = mix;
    clip.setPrimaryGrade(grade);
    store.mutate([&](ProjectState& s) { s.clips.append(clip); });
    return clip.id;
  }

  const VideoClip& clip(const QUuid& id) {
    for (const VideoClip& c : store.state().clips)
      if (c.id == id) return c;
    throw std::runtime_error("no clip");
  }
};

TEST_F(EditorDropTest, OneLookOnOneSelectedClipSetsItsLutAndMix) {
  const QUuid fresh = clipWithMix(0);
  const QUuid mixed = clipWithMix(35);
  const QString look = file(QStringLiteral("Night Blue.cube"), swapCube());
  const struct {
    const char* name;
    QUuid clip;
    double mix;
  } cases[] = {{"a mix of 0 rises to 100", fresh, 100}, {"a mix of 35 stays", mixed, 35}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui->setSelectedIDs({c.clip});
    const qsizetype steps = store.undoStack().size();
    drop({look});
    EXPECT_EQ(ui->importNotice(), QStringLiteral("Night Blue applied to the selected clip"));
    EXPECT_EQ(clip(c.clip).primaryGrade().lutName, QStringLiteral("Night Blue"));
    EXPECT_EQ(clip(c.clip).primaryGrade().lutMix, c.mix);
    EXPECT_EQ(store.undoStack().size(), steps + 1);  // one undoable change
    EXPECT_TRUE(imports.isEmpty());                  // nothing else to import
  }
  EXPECT_EQ(previewUpdates, 2);
  EXPECT_TRUE(CubeLUT::named(QStringLiteral("Night Blue")).has_value());
  EXPECT_TRUE(QFileInfo::exists(CubeLUT::userFolder() + QStringLiteral("/Night Blue.cube")));
}

TEST_F(EditorDropTest, LookNoticesFollowWhatWasSelectedAndRead) {
  const QUuid a = clipWithMix(100), b = clipWithMix(100), c = clipWithMix(100);
  MotionClip motion;
  store.mutate([&](ProjectState& s) { s.motions.append(motion); });
  const QString first = file(QStringLiteral("First.cube"), swapCube());
  const QString second = file(QStringLiteral("Second.CUBE"), swapCube());
  const QString broken = file(QStringLiteral("Broken.cube"), "LUT_3D_SIZE 2\n0 0 0\n");
  const struct {
    const char* name;
    QSet<QUuid> selected;
    QStringList dropped;
    QString notice;
    QList<QUuid> graded;  // clips that carry "First" afterwards
  } cases[] = {
      {"three clips", {a, b, c}, {first}, "First applied to 3 clips", {a, b, c}},
      {"only a motion clip",
       {motion.id},
       {first},
       "First added to looks \u2014 select a clip to apply it",
       {}},
      {"two looks, no selection", {}, {first, second}, "2 looks added", {}},
      {"two looks, a selection: only the first",
       {b},
       {second, first},
       "Second applied to the selected clip",
       {}},
      {"capitals count as a look",
       {},
       {second},
       "Second added to looks \u2014 select a clip to apply it",
       {}},
      {"unreadable look", {a}, {broken}, "That .cube could not be read", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store.mutate([](ProjectState& s) {
      for (qsizetype i = 0; i < s.clips.size(); ++i) {
        GradeSettings g = s.clips.at(i).primaryGrade();
        g.lutName.reset();
        s.clips[i].setPrimaryGrade(g);
      }
    });
    ui->setImportNotice(std::nullopt);
    ui->setSelectedIDs(c.selected);
    drop(c.dropped);
    EXPECT_EQ(ui->importNotice(), c.notice);
    for (const QUuid& id : c.graded)
      EXPECT_EQ(clip(id).primaryGrade().lutName, QStringLiteral("First"));
  }
  EXPECT_TRUE(imports.isEmpty());
}

TEST_F(EditorDropTest, MediaWithALookLetsTheImportReportHaveTheLastWord) {
  const QString look = file(QStringLiteral("Warm.cube"), swapCube());
  const QString movie = file(QStringLiteral("trip.mov"), "not really a movie");
  reportMessage = QStringLiteral("1 file imported");
  drop({look, movie});
  ASSERT_EQ(imports.size(), 1);
  EXPECT_EQ(imports.first(), QList<QUrl>{QUrl::fromLocalFile(movie)});
  EXPECT_EQ(ui->importNotice(), QStringLiteral("1 file imported"));

  // A report with nothing to say clears the look's notice.
  reportMessage.reset();
  drop({look, movie});
  EXPECT_FALSE(ui->importNotice().has_value());
}

TEST_F(EditorDropTest, UnreadableItemsStillRunAnEmptyImport) {
  reportMessage = QStringLiteral("Nothing to import");
  auto* mime = new QMimeData;
  mime->setUrls({QUrl(QStringLiteral("https://example.org/page"))});
  QDragEnterEvent enter(QPoint(600, 400), Qt::CopyAction, mime, Qt::LeftButton, {});
  QApplication::sendEvent(view.get(), &enter);
  QDropEvent dropped(QPoint(600, 400), Qt::CopyAction, mime, Qt::LeftButton, {});
  QApplication::sendEvent(view.get(), &dropped);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !imports.isEmpty(); }));
  EXPECT_TRUE(imports.first().isEmpty());
  EXPECT_EQ(ui->importNotice(), QStringLiteral("Nothing to import"));
  delete mime;
}

// The importer's choice is reported as a drop is: the report's words, and a
// report with nothing to say clears the notice.
TEST_F(EditorDropTest, TheImporterReportsAsADropDoes) {
  ui->setImportNotice(std::nullopt);
  const QString movie = file(QStringLiteral("a.mp4"), "x");
  reportMessage = QStringLiteral("qor couldn't read that file.");
  view->importChosen({QUrl::fromLocalFile(movie)});
  ASSERT_TRUE(TestSupport::waitUntil([&] { return ui->importNotice().has_value(); }));
  EXPECT_EQ(imports, QList<QList<QUrl>>{{QUrl::fromLocalFile(movie)}});
  EXPECT_EQ(ui->importNotice(), reportMessage);

  reportMessage.reset();
  view->importChosen({QUrl::fromLocalFile(movie)});
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !ui->importNotice().has_value(); }));
  EXPECT_EQ(imports.size(), 2);
}

}  // namespace
