#include "UI/Export/ExportSheet.h"

#include "ExportFixture.h"

#include "UI/Export/FormatRow.h"
#include "UI/Export/ResolutionChip.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>

namespace {

using namespace ExportTest;
using Format = Exporter::Format;
using Resolution = Exporter::Resolution;

struct Sheet : ExportViews {
  ExportSheet* open() {
    auto* sheet = new ExportSheet({store, exporter, defaults, {}, [](const QString&) {}}, &window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
    return sheet;
  }

  FormatRow* row(ExportSheet* sheet, Format format) {
    for (FormatRow* r : sheet->formatRows())
      if (r->format() == format) return r;
    return nullptr;
  }

  // Clicks "Export" and answers the file handed to the exporter; the sheet
  // must have closed at once.
  QString exportFrom(ExportSheet* sheet) {
    QSignalSpy started(sheet, &ExportSheet::exportStarted);
    QTest::mouseClick(sheet->exportButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    settle();
    return started.isEmpty() ? QString() : started.first().first().toString();
  }

  static void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
};

TEST_F(Sheet, FileNameRules) {
  const QString out = folder("out");
  touch(out + "/Cut.mp4");
  touch(out + "/Taken.mp4");
  touch(out + "/Taken 2.mp4");
  touch(out + "/Movie.mov");
  QDir().mkpath(out + "/Folder.mp4");  // a folder in the way counts too
  const struct {
    const char* name;
    QString projectName;
    QString typed;
    Format format;
    QString file;
  } cases[] = {
      {"an empty name takes the project's", "Spring", "", Format::mp4H264, "Spring.mp4"},
      {"only spaces take the project's", "Spring", "   ", Format::mp4H264, "Spring.mp4"},
      {"spaces and tabs around go", "Spring", " \tHello World\t ", Format::movH264,
       "Hello World.mov"},
      {"a slash becomes a hyphen", "Spring", "a/b/c", Format::mp4H264, "a-b-c.mp4"},
      {"a slash in the project's name too", "Q1/Q2", "", Format::audioM4A, "Q1-Q2.m4a"},
      {"empty name, empty project", "", "", Format::mp4H264, "qor export.mp4"},
      {"blank name, blank project stays blank", "  ", " ", Format::mp4H264, "  .mp4"},
      {"one file there: 2", "Spring", "Cut", Format::mp4H264, "Cut 2.mp4"},
      {"two files there: 3", "Spring", "Taken", Format::hevc, "Taken 3.mp4"},
      {"another extension does not matter", "Spring", "Movie", Format::mp4H264, "Movie.mp4"},
      {"same extension, other format", "Spring", "Movie", Format::prores422, "Movie 2.mov"},
      {"a folder of that name", "Spring", "Folder", Format::mp4H264, "Folder 2.mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    load(10, CanvasRatio::wide, c.projectName);
    defaults.setString(DestinationPicker::kExportDirKey, out);
    defaults.setString(ExportSheet::kFormatKey, Exporter::rawValue(c.format));
    ExportSheet* sheet = open();
    EXPECT_EQ(sheet->destination(), out);
    sheet->nameField()->setText(c.typed);
    EXPECT_EQ(exportFrom(sheet), out + QLatin1Char('/') + c.file);
  }
}

// A name taken in the folder is said in the sheet, with the file the
// export will write instead, before anything is exported; the note follows
// the typed name, the format and the folder.
TEST_F(Sheet, ATakenNameIsSaidBeforeExporting) {
  const QString out = folder("out");
  const QString other = folder("other");
  QDir().mkpath(out + "/clash.mp4");
  touch(out + "/Cut.mp4");
  load(10, CanvasRatio::wide, QStringLiteral("Cut"));
  defaults.setString(DestinationPicker::kExportDirKey, out);
  ExportSheet* sheet = open();
  sheet->picker()->setQuickPicks({{QStringLiteral("Out"), out}, {QStringLiteral("Other"), other}});
  QLabel* note = sheet->takenNote();
  const QString cutTaken = QString::fromUtf8(
      "\u201cCut.mp4\u201d is already there and is kept: this export will be saved as "
      "\u201cCut 2.mp4\u201d.");
  const QString clashTaken = QString::fromUtf8(
      "A folder named \u201cclash.mp4\u201d is there: this export will be saved as "
      "\u201cclash 2.mp4\u201d.");
  // The project's name is taken by a file from the start.
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->text(), cutTaken);

  sheet->nameField()->setFocus();
  QTest::keyClicks(sheet->nameField(), "clas");
  EXPECT_FALSE(note->isVisible());  // "clas.mp4" is free
  QTest::keyClicks(sheet->nameField(), "h");
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->text(), clashTaken);

  QTest::mouseClick(row(sheet, Format::movH264), Qt::LeftButton);
  EXPECT_FALSE(note->isVisible());  // "clash.mov" is free
  QTest::mouseClick(row(sheet, Format::hevc), Qt::LeftButton);
  EXPECT_EQ(note->text(), clashTaken);

  QTest::mouseClick(sheet->picker(), Qt::LeftButton);
  ASSERT_NE(sheet->picker()->menu(), nullptr);
  sheet->picker()->menu()->actions().at(1)->trigger();
  settle();
  ASSERT_EQ(sheet->destination(), other);
  EXPECT_FALSE(note->isVisible());
  QTest::mouseClick(sheet->picker(), Qt::LeftButton);
  ASSERT_NE(sheet->picker()->menu(), nullptr);
  sheet->picker()->menu()->actions().at(0)->trigger();
  settle();
  ASSERT_EQ(sheet->destination(), out);
  EXPECT_EQ(note->text(), clashTaken);

  // The file the note named is the one exported, and the folder is kept.
  EXPECT_EQ(exportFrom(sheet), out + "/clash 2.mp4");
  EXPECT_TRUE(QFileInfo(out + "/clash.mp4").isDir());
}

TEST_F(Sheet, TypedNameReachesTheFile) {
  load(10);
  defaults.setString(DestinationPicker::kExportDirKey, folder("out"));
  ExportSheet* sheet = open();
  sheet->nameField()->setFocus();
  QTest::keyClicks(sheet->nameField(), "My cut");
  EXPECT_EQ(exportFrom(sheet), folder("out") + "/My cut.mp4");
}

// Return and Enter in the name field press "Export", as the default button;
// Escape cancels without exporting.
TEST_F(Sheet, ReturnInTheNameFieldExports) {
  load(10);
  defaults.setString(DestinationPicker::kExportDirKey, folder("out"));
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool exports;
  } cases[] = {
      {"Return", Qt::Key_Return, {}, true},
      {"Enter on the keypad", Qt::Key_Enter, Qt::KeypadModifier, true},
      {"Escape", Qt::Key_Escape, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportSheet* sheet = open();
    QSignalSpy started(sheet, &ExportSheet::exportStarted);
    sheet->nameField()->setFocus();
    QTest::keyClicks(sheet->nameField(), "Typed");
    QTest::keyClick(sheet->nameField(), c.key, c.modifiers);
    EXPECT_FALSE(sheet->isVisible());
    ASSERT_EQ(started.size(), c.exports ? 1 : 0);
    if (c.exports)  // "Typed 2.mp4" once the first export has written its file
      EXPECT_TRUE(started.first().first().toString().startsWith(folder("out") + "/Typed"));
    settle();
  }
}

TEST(SheetSummary, DurationRatioAndRangeMark) {
  const QString tail = QStringLiteral(" \u00B7 renders exactly what the preview shows");
  const QString range = QStringLiteral(" \u00B7 in\u2192out range");
  const struct {
    const char* name;
    double total;
    std::optional<double> in, out;
    CanvasRatio ratio;
    QString line;
  } cases[] = {
      {"125.9 s, no range", 125.9, {}, {}, CanvasRatio::wide, "2:05 \u00B7 16:9" + tail},
      {"in 5, out 20", 30, 5, 20, CanvasRatio::wide, "0:15 \u00B7 16:9" + range + tail},
      {"out past the end", 30, {}, 50, CanvasRatio::vertical, "0:30 \u00B7 9:16" + range + tail},
      {"in past the end", 30, 40, {}, CanvasRatio::square, "0:30 \u00B7 1:1" + tail},
      {"negative in counts as 0", 30, -4, 10, CanvasRatio::classic,
       "0:10 \u00B7 4:3" + range + tail},
      {"in at out: the whole timeline", 30, 12, 12, CanvasRatio::wide, "0:30 \u00B7 16:9" + tail},
      {"minutes are not folded into hours",
       3725,
       {},
       {},
       CanvasRatio::wide,
       "62:05 \u00B7 16:9" + tail},
      {"an empty timeline", 0, {}, {}, CanvasRatio::wide, "0:00 \u00B7 16:9" + tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState state;
    state.ratio = c.ratio;
    if (c.total > 0) state.clips.append(video(0, c.total));
    state.inPoint = c.in;
    state.outPoint = c.out;
    EXPECT_EQ(ExportSheet::summaryLine(state), c.line);
  }
}

TEST_F(Sheet, SummaryAndChipsFollowTheDocument) {
  const QStringList sizes{"720p", "1080p", "4K", "Canvas"};
  const struct {
    CanvasRatio ratio;
    QStringList subs;
  } cases[] = {
      {CanvasRatio::wide, {"1280\u00D7720", "1920\u00D71080", "3840\u00D72160", "1920\u00D71080"}},
      {CanvasRatio::vertical,
       {"720\u00D71280", "1080\u00D71920", "2160\u00D73840", "1080\u00D71920"}},
      {CanvasRatio::classic,
       {"960\u00D7720", "1440\u00D71080", "2880\u00D72160", "1440\u00D71080"}},
  };
  load(125.9);
  ExportSheet* sheet = open();
  EXPECT_EQ(sheet->summaryLabel()->text(), ExportSheet::summaryLine(store.state()));
  for (const auto& c : cases) {
    SCOPED_TRACE(canvasRatioRawValue(c.ratio).toStdString());
    store.mutate([&](ProjectState& s) { s.ratio = c.ratio; });  // while the sheet is open
    QStringList labels, subs;
    for (ResolutionChip* chip : sheet->resolutionChips()) {
      labels << chip->label();
      subs << chip->sub();
    }
    EXPECT_EQ(labels, sizes);
    EXPECT_EQ(subs, c.subs);
    EXPECT_TRUE(sheet->summaryLabel()->text().startsWith("2:05 \u00B7 " +
                                                         canvasRatioRawValue(c.ratio) + " \u00B7"));
  }
  // The four chips share their row equally.
  const QList<ResolutionChip*> chips = sheet->resolutionChips();
  for (ResolutionChip* chip : chips) EXPECT_NEAR(chip->width(), chips.first()->width(), 1);
  EXPECT_EQ(sheet->width(), ExportSheet::kWidth);
}

TEST_F(Sheet, PicksAreRememberedAtOnceAlsoWhenCancelled) {
  load(10);
  const QString chosen = folder("picked");
  ExportSheet* sheet = open();
  sheet->picker()->setQuickPicks({});
  QTest::mouseClick(row(sheet, Format::prores422), Qt::LeftButton);
  QTest::mouseClick(sheet->resolutionChips().at(0), Qt::LeftButton);  // 720p
  sheet->picker()->choose(chosen);
  EXPECT_EQ(defaults.string(ExportSheet::kFormatKey), QStringLiteral("mov-prores"));
  EXPECT_EQ(defaults.string(ExportSheet::kResolutionKey), QStringLiteral("720p"));
  sheet->nameField()->setText("draft name");
  QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(sheet->isVisible());
  settle();

  ExportSheet* again = open();
  EXPECT_EQ(again->format(), Format::prores422);
  EXPECT_EQ(again->resolution(), Resolution::hd720);
  EXPECT_EQ(again->destination(), chosen);
  EXPECT_TRUE(again->nameField()->text().isEmpty());
  EXPECT_EQ(again->nameField()->placeholderText(), QStringLiteral("Cut"));
  int selectedRows = 0;
  for (FormatRow* r : again->formatRows()) selectedRows += r->isSelected() ? 1 : 0;
  EXPECT_EQ(selectedRows, 1);
  EXPECT_TRUE(row(again, Format::prores422)->isSelected());
  EXPECT_TRUE(again->resolutionChips().at(0)->isSelected());
}

TEST_F(Sheet, OpeningOnStoredValues) {
  const struct {
    const char* name;
    std::optional<QString> format, resolution, folder;
    Format expectedFormat;
    Resolution expectedResolution;
    bool storedFolderUsed;
  } cases[] = {
      {"nothing stored", {}, {}, {}, Format::mp4H264, Resolution::hd1080, false},
      {"known values", "m4a", "Canvas", "exists", Format::audioM4A, Resolution::canvas, true},
      {"unknown values", "webm", "8K", {}, Format::mp4H264, Resolution::hd1080, false},
      {"case matters", "MP4-H264", "4k", {}, Format::mp4H264, Resolution::hd1080, false},
      {"a folder that is gone", {}, {}, "gone", Format::mp4H264, Resolution::hd1080, false},
  };
  load(10);
  const QString exists = folder("exists");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    defaults.remove(ExportSheet::kFormatKey);
    defaults.remove(ExportSheet::kResolutionKey);
    defaults.remove(DestinationPicker::kExportDirKey);
    if (c.format) defaults.setString(ExportSheet::kFormatKey, *c.format);
    if (c.resolution) defaults.setString(ExportSheet::kResolutionKey, *c.resolution);
    if (c.folder)
      defaults.setString(DestinationPicker::kExportDirKey, root.path() + "/" + *c.folder);
    ExportSheet* sheet = open();
    EXPECT_EQ(sheet->format(), c.expectedFormat);
    EXPECT_EQ(sheet->resolution(), c.expectedResolution);
    EXPECT_EQ(sheet->destination(), c.storedFolderUsed ? exists : Exporter::defaultDirectory());
    // Opening writes nothing.
    EXPECT_EQ(defaults.contains(ExportSheet::kFormatKey), c.format.has_value());
    sheet->reject();
    settle();
  }
}

TEST_F(Sheet, AudioOnlyHidesTheSizeBlockAndKeepsTheSize) {
  load(10);
  ExportSheet* sheet = open();
  QTest::mouseClick(sheet->resolutionChips().at(2), Qt::LeftButton);  // 4K
  const struct {
    const char* name;
    Format format;
    bool sizeShown;
    QString extension;
  } steps[] = {
      {"audio only", Format::audioM4A, false, ".m4a"},
      {"MOV", Format::movH264, true, ".mov"},
      {"audio only again", Format::audioM4A, false, ".m4a"},
      {"MP4", Format::mp4H264, true, ".mp4"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    QTest::mouseClick(row(sheet, s.format), Qt::LeftButton);
    EXPECT_EQ(sheet->sizeBlock()->isVisible(), s.sizeShown);
    EXPECT_EQ(sheet->extensionLabel()->text(), s.extension);
    EXPECT_EQ(sheet->resolution(), Resolution::uhd4k);
    EXPECT_TRUE(sheet->resolutionChips().at(2)->isSelected());
  }
}

TEST_F(Sheet, ExportHandsTheChoicesToTheExporterAndClosesAtOnce) {
  load(10);
  defaults.setString(DestinationPicker::kExportDirKey, folder("out"));
  ExportSheet* sheet = open();
  QTest::mouseClick(row(sheet, Format::audioM4A), Qt::LeftButton);
  QSignalSpy started(sheet, &ExportSheet::exportStarted);
  QSignalSpy finished(sheet, &QDialog::finished);
  QTest::mouseClick(sheet->exportButton(), Qt::LeftButton);
  ASSERT_EQ(started.count(), 1);
  EXPECT_EQ(started.first().at(1).value<Format>(), Format::audioM4A);
  EXPECT_EQ(started.first().at(2).value<Resolution>(), Resolution::hd1080);
  EXPECT_EQ(finished.count(), 1);
  // Exporting wrote no choice of its own.
  EXPECT_FALSE(defaults.contains(ExportSheet::kResolutionKey));
}

}  // namespace
