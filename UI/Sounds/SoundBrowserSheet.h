#pragma once
// "Sound you've made": the modal sheet (460 x 560, inset 28, on bg) that
// lists the sounds generated so far (SoundHistory) and lets the user hear
// one at a time and place any of them at the playhead.
//
//   header       "Sound you've made" (display) ... "Done" (primary; Return)
//   description  caption fg45, 16 below
//   error line   caption error colour, only while set, 10 below
//   list         one row per sound, 6 apart, or the empty state: the
//                waveform symbol, "nothing yet" and the hint, 90 below the top
//   row          play/stop (icon) | prompt (caption fg80, one line) over kind
//                and length (micro fg30) | "add" (ghost; a spinner and
//                disabled while that sound is being placed)
//
// Every time the sheet comes on screen the folder is listed and the sidecars
// decoded on the thread pool; when that is done the rows are built, a few
// per turn of the event loop (until then the list is blank). The list is
// not refreshed while the sheet stays open.
//
// Preview: at most one, through a LibraryPlayer of its own (sound at
// LibraryPlayer::kVolume); the project's player is neither paused nor
// moved. A second press on the playing row, a press on another row, the end
// of the sound and the sheet leaving the screen stop it.
//
// Placing: the playhead time is read once at the press; the file is
// imported (AudioGen::importGenerated: the library's asset when it holds
// the file, else a new asset under the short name, its own undo step), then
// placed through PlacementTools::placeSound on the first open lane from A1
// (unlocked, free over the sound's span) at the nearest start clear of every
// clip there, with music at volume 0.35 and fades 1.5 s / 2 s, anything
// else at 0.9 without fades, in one more undo step. With no open lane, or
// when the import fails, the error line says why and nothing is placed.
// A placement in flight finishes after the sheet has closed.
//
// Main thread only; the listing runs on the pool and returns here.

#include "Engine/Generation/AudioGen.h"
#include "Engine/Model/MediaAsset.h"
#include "Engine/Model/ProjectState.h"
#include "UI/Sounds/SoundHistory.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class LibraryPlayer;
class ProjectStore;
class QAbstractButton;
class QLabel;
class QVariantAnimation;
class QVBoxLayout;
class SoundRow;

class SoundBrowserSheet : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kColumn = 460;
  static constexpr int kHeight = 560;
  static constexpr double kMusicVolume = 0.35;
  static constexpr double kOtherVolume = 0.9;
  static constexpr double kMusicFadeIn = 1.5;
  static constexpr double kMusicFadeOut = 2.0;
  static constexpr int kRowsPerTurn = 6;  // rows built per turn of the event loop

  using Import =
      std::function<QCoro::Task<MediaAsset>(AudioGen::GeneratedAudio audio, ProjectStore* store)>;
  struct Services {
    ProjectStore& store;
    std::function<double()> playheadTime;  // the project player's playhead
    QString folder = {};                   // empty: AudioGen::soundsDirectory()
    Import import = {};                    // empty: AudioGen::importGenerated
  };

  explicit SoundBrowserSheet(Services services, QWidget* parent = nullptr);
  ~SoundBrowserSheet() override;

  // The placement as a change of `state`: `asset` at `at` on the first open
  // lane from A1, with the kind's volume and fades. With no open lane the
  // state is left as it was and the error says why.
  struct Placed {
    std::optional<QString> error;
    QUuid clipID;
  };
  static Placed place(ProjectState& state, const MediaAsset& asset, double at, AudioGen::Kind kind);

  // View state, for the tests and the rows.
  bool isLoaded() const { return loaded_; }
  const QList<SoundHistory::Entry>& history() const { return history_; }
  const std::optional<QString>& errorText() const { return errorText_; }
  const std::optional<QString>& previewingPath() const { return previewingPath_; }
  bool isAdding(const QString& path) const { return addingPaths_.contains(path); }
  LibraryPlayer* previewPlayer() const { return previewPlayer_.get(); }
  QList<SoundRow*> rows() const { return rows_; }
  QWidget* emptyState() const { return empty_; }
  QLabel* errorLine() const { return errorLine_; }

  void togglePreview(const QString& path);
  void stopPreview();
  void add(const QString& path, const QString& name, AudioGen::Kind kind);

 signals:
  // The listing arrived and the rows are built.
  void historyLoaded();
  // A placement ended: placed, or failed with the error line set.
  void placementFinished(const QString& path);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void loadHistory();
  void setHistory(QList<SoundHistory::Entry> entries);
  void addRows(int generation);
  void setErrorText(std::optional<QString> text);
  void refreshRows();
  QCoro::Task<void> startPreview(QString path);
  QCoro::Task<void> placeAtPlayhead(QString path, QString name, AudioGen::Kind kind, double at);

  Services s_;
  QList<SoundHistory::Entry> history_;
  QSet<QString> addingPaths_;
  std::optional<QString> errorText_;
  std::unique_ptr<LibraryPlayer> previewPlayer_;
  std::optional<QString> previewingPath_;
  bool loaded_ = false;
  int loadGeneration_ = 0;

  QLabel* errorLine_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* listColumn_ = nullptr;
  QWidget* empty_ = nullptr;
  QList<SoundRow*> rows_;
};

// One listed sound. Its buttons call back into the sheet.
class SoundRow : public QWidget {
  Q_OBJECT

 public:
  SoundRow(const SoundHistory::Entry& entry, QWidget* parent = nullptr);
  const QString& path() const { return path_; }
  QAbstractButton* previewButton() const { return preview_; }
  QAbstractButton* addButton() const { return add_; }
  QLabel* promptLabel() const { return prompt_; }
  QLabel* metaLabel() const { return meta_; }
  // Whether the row shows stop (its sound is playing) and the spinner.
  bool showsStop() const { return playing_; }
  bool showsSpinner() const { return adding_; }
  void setPlaying(bool playing);
  void setAdding(bool adding);

 signals:
  void previewPressed();
  void addPressed();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString path_;
  QAbstractButton* preview_;
  QAbstractButton* add_;
  QLabel* prompt_;
  QLabel* meta_;
  QVariantAnimation* spinner_;
  bool playing_ = false;
  bool adding_ = false;
};
