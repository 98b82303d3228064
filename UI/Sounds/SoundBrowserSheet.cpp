#include "UI/Sounds/SoundBrowserSheet.h"

#include "Agent/Executor/Tools/Edit/PlacementTools.h"
#include "Design/QorButton.h"
#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Design/QorLabel.h"
#include "Engine/Generation/AudioGenImport.h"
#include "Engine/Library/LibraryHit.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Media/AssetCache.h"
#include "UI/Common/ChatGlyphs.h"
#include "UI/Common/TimelineSymbols.h"
#include "UI/Library/LibraryPlayer.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QtConcurrent>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

constexpr int kInset = 28;
constexpr int kGlyph = 10;

QIcon glyphIcon(bool stop) {
  const qreal dpr = 2;
  QPixmap pixmap(QSize(kGlyph, kGlyph) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(0, 0, kGlyph, kGlyph);
  if (stop)
    ChatGlyphs::paint(painter, QStringLiteral("stop.fill"), box, QorColors::fg80);
  else
    TimelineSymbols::paint(painter, QStringLiteral("play.fill"), box, QorColors::fg80);
  return QIcon(pixmap);
}

// The small turning arc that stands for the add button's label while a
// placement runs, turned by `degrees`.
QIcon spinnerIcon(double degrees) {
  const qreal dpr = 2;
  QPixmap pixmap(QSize(kGlyph, kGlyph) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(QRectF(1, 1, kGlyph - 2, kGlyph - 2), int(-degrees * 16), 270 * 16);
  return QIcon(pixmap);
}

// A one-line label that cuts its text off at the end when it is wider
// than the label.
class ElidedLabel : public QLabel {
 public:
  ElidedLabel(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
    setFont(QorFont::qorCaption());
    QorLabel::setTextColour(*this, QorColors::fg80);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setText(full_);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
  }

 private:
  QString full_;
};

}  // namespace

// ---- One row ----------------------------------------------------------------

SoundRow::SoundRow(const SoundHistory::Entry& entry, QWidget* parent)
    : QWidget(parent), path_(entry.path) {
  setObjectName(QStringLiteral("soundRow"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 7, 10, 7);
  row->setSpacing(10);
  auto* preview = new QorButton(QorButtonKind::icon, glyphIcon(false), this);
  preview->setObjectName(QStringLiteral("soundPreview"));
  preview->setIconSize(QSize(kGlyph, kGlyph));
  preview->setAccessibleName(QStringLiteral("Play"));
  connect(preview, &QAbstractButton::clicked, this, &SoundRow::previewPressed);
  preview_ = preview;
  row->addWidget(preview, 0, Qt::AlignVCenter);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  // One line, cut off at the end when longer.
  prompt_ = new ElidedLabel(entry.sidecar.prompt, this);
  prompt_->setObjectName(QStringLiteral("soundPrompt"));
  prompt_->setToolTip(entry.sidecar.prompt);
  texts->addWidget(prompt_);
  QStringList meta{AudioGen::kindText(entry.sidecar.kind)};
  if (const QString length = SoundHistory::lengthText(entry.sidecar); !length.isEmpty())
    meta << length;
  // The kind and the length 6 apart.
  meta_ =
      QorLabel::make(meta.join(QStringLiteral("  ")), QorFont::qorMicro(), QorColors::fg30, this);
  meta_->setObjectName(QStringLiteral("soundMeta"));
  texts->addWidget(meta_);
  row->addLayout(texts, 1);
  row->addSpacing(8);

  auto* add = new QorButton(QorButtonKind::ghost, QStringLiteral("add"), this);
  add->setObjectName(QStringLiteral("soundAdd"));
  add->setFont(QorFont::qorCaption());
  add->setToolTip(QStringLiteral("Place at the playhead"));
  connect(add, &QAbstractButton::clicked, this, &SoundRow::addPressed);
  add->setIconSize(QSize(kGlyph, kGlyph));
  add->setFixedSize(add->sizeHint());  // the spinner takes the label's place
  add_ = add;
  row->addWidget(add, 0, Qt::AlignVCenter);
  spinner_ = new QVariantAnimation(this);
  spinner_->setStartValue(0.0);
  spinner_->setEndValue(360.0);
  spinner_->setDuration(900);
  spinner_->setLoopCount(-1);
  connect(spinner_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& degrees) { add_->setIcon(spinnerIcon(degrees.toDouble())); });
}

void SoundRow::setPlaying(bool playing) {
  if (playing_ == playing) return;
  playing_ = playing;
  preview_->setIcon(glyphIcon(playing));
  preview_->setAccessibleName(playing ? QStringLiteral("Stop") : QStringLiteral("Play"));
}

void SoundRow::setAdding(bool adding) {
  if (adding_ == adding) return;
  adding_ = adding;
  add_->setEnabled(!adding);
  add_->setText(adding ? QString() : QStringLiteral("add"));
  if (adding) {
    add_->setIcon(spinnerIcon(0));
    spinner_->start();
  } else {
    spinner_->stop();
    add_->setIcon(QIcon());
  }
}

void SoundRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, int(0.03 * 255 + 0.5)));
  p.drawRoundedRect(QRectF(rect()), 10, 10);
}

// ---- The sheet --------------------------------------------------------------

SoundBrowserSheet::SoundBrowserSheet(Services services, QWidget* parent)
    : QDialog(parent), s_(std::move(services)) {
  setObjectName(QStringLiteral("soundBrowserSheet"));
  setWindowTitle(QStringLiteral("Sound you've made"));
  setModal(true);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QorColors::bg);
  setPalette(palette);
  setFixedSize(kColumn, kHeight);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(kInset, kInset, kInset, kInset);
  outer->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->addWidget(QorLabel::make(QStringLiteral("Sound you've made"), QorFont::qorDisplay(),
                                   QorColors::fg, this),
                    0, Qt::AlignBottom);
  header->addStretch(1);
  auto* done = new QorButton(QorButtonKind::primary, QStringLiteral("Done"), this);
  done->setObjectName(QStringLiteral("soundsDone"));
  connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
  header->addWidget(done, 0, Qt::AlignBottom);
  outer->addLayout(header);
  outer->addSpacing(6);

  auto* description = QorLabel::make(
      QStringLiteral("Ask qor for music or a sound effect and it lands here. Anything you've "
                     "already made is free to reuse."),
      QorFont::qorCaption(), QorColors::fg45, this);
  description->setWordWrap(true);
  outer->addWidget(description);
  outer->addSpacing(16);

  errorLine_ = QorLabel::make(QString(), QorFont::qorCaption(), QorColors::error, this);
  errorLine_->setObjectName(QStringLiteral("soundsError"));
  errorLine_->setWordWrap(true);
  errorLine_->setContentsMargins(0, 0, 0, 10);
  errorLine_->hide();
  outer->addWidget(errorLine_);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  list_ = new QWidget(scroll);
  list_->setAutoFillBackground(false);
  listColumn_ = new QVBoxLayout(list_);
  listColumn_->setContentsMargins(0, 0, 0, 0);
  listColumn_->setSpacing(6);
  listColumn_->addStretch(1);
  scroll->setWidget(list_);
  outer->addWidget(scroll, 1);

  empty_ = new QWidget(list_);
  empty_->setObjectName(QStringLiteral("soundsEmpty"));
  auto* emptyColumn = new QVBoxLayout(empty_);
  emptyColumn->setContentsMargins(0, 90, 0, 0);
  emptyColumn->setSpacing(7);
  auto* wave = new QLabel(empty_);
  {
    const qreal dpr = 2;
    QPixmap pixmap(QSize(15, 15) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    ChatGlyphs::paint(painter, QStringLiteral("waveform"), QRectF(0, 0, 15, 15), QorColors::fg20,
                      1.0);
    wave->setPixmap(pixmap);
  }
  emptyColumn->addWidget(wave, 0, Qt::AlignHCenter);
  emptyColumn->addWidget(
      QorLabel::make(QStringLiteral("nothing yet"), QorFont::qorCaption(), QorColors::fg30, empty_),
      0, Qt::AlignHCenter);
  emptyColumn->addWidget(QorLabel::make(QStringLiteral("try “score this warm and cinematic”"),
                                        QorFont::qorMicro(), QorColors::fg20, empty_),
                         0, Qt::AlignHCenter);
  empty_->hide();
  listColumn_->insertWidget(0, empty_);
}

SoundBrowserSheet::~SoundBrowserSheet() { stopPreview(); }

void SoundBrowserSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  loadHistory();
}

void SoundBrowserSheet::hideEvent(QHideEvent* event) {
  stopPreview();
  QDialog::hideEvent(event);
}

void SoundBrowserSheet::keyPressEvent(QKeyEvent* event) {
  // Return and Enter press "Done", the sheet's default action.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void SoundBrowserSheet::loadHistory() {
  const int generation = ++loadGeneration_;
  loaded_ = false;
  const QString folder = s_.folder.isEmpty() ? AudioGen::soundsDirectory() : s_.folder;
  auto* watcher = new QFutureWatcher<QList<SoundHistory::Entry>>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
    watcher->deleteLater();
    if (generation == loadGeneration_) setHistory(watcher->result());
  });
  watcher->setFuture(QtConcurrent::run([folder] { return SoundHistory::load(folder); }));
}

void SoundBrowserSheet::setHistory(QList<SoundHistory::Entry> entries) {
  history_ = std::move(entries);
  for (SoundRow* row : std::as_const(rows_)) delete row;
  rows_.clear();
  addRows(loadGeneration_);
}

void SoundBrowserSheet::addRows(int generation) {
  if (generation != loadGeneration_) return;  // a newer listing replaced this one
  // A few rows per turn of the event loop, so that filling the list never
  // holds the main thread for long.
  const qsizetype end = std::min(history_.size(), rows_.size() + kRowsPerTurn);
  while (rows_.size() < end) {
    const SoundHistory::Entry& entry = history_.at(rows_.size());
    auto* row = new SoundRow(entry, list_);
    const QString path = entry.path;
    const QString name = SoundHistory::shortName(entry.sidecar);
    const AudioGen::Kind kind =
        entry.sidecar.kind == AudioGen::Kind::music ? AudioGen::Kind::music : AudioGen::Kind::sfx;
    connect(row, &SoundRow::previewPressed, this, [this, path] { togglePreview(path); });
    connect(row, &SoundRow::addPressed, this, [this, path, name, kind] { add(path, name, kind); });
    listColumn_->insertWidget(int(rows_.size()) + 1, row);  // after the empty state
    rows_.append(row);
  }
  if (rows_.size() < history_.size()) {
    QTimer::singleShot(0, this, [this, generation] { addRows(generation); });
    return;
  }
  empty_->setVisible(history_.isEmpty());
  loaded_ = true;
  refreshRows();
  emit historyLoaded();
}

void SoundBrowserSheet::refreshRows() {
  for (SoundRow* row : std::as_const(rows_)) {
    row->setPlaying(previewingPath_ && *previewingPath_ == row->path());
    row->setAdding(addingPaths_.contains(row->path()));
  }
}

void SoundBrowserSheet::setErrorText(std::optional<QString> text) {
  errorText_ = std::move(text);
  errorLine_->setText(errorText_.value_or(QString()));
  errorLine_->setVisible(errorText_.has_value());
}

// ---- Preview ----------------------------------------------------------------

void SoundBrowserSheet::togglePreview(const QString& path) {
  if (previewingPath_ && *previewingPath_ == path) {
    stopPreview();
    return;
  }
  stopPreview();
  previewingPath_ = path;
  refreshRows();
  startPreview(path);  // runs on by itself
}

QCoro::Task<void> SoundBrowserSheet::startPreview(QString path) {
  QPointer<SoundBrowserSheet> self(this);
  // The length comes from the file itself (the sidecar holds the length
  // asked for); read off the main thread.
  const MediaAssetPtr file = AssetCache::asset(QUrl::fromLocalFile(path));
  QCoro::Task<MediaResult<AssetProperties>> loading = file->loadAsync();
  const MediaResult<AssetProperties> loaded = co_await std::move(loading);
  if (!self || previewingPath_ != path || previewPlayer_) co_return;
  MediaAsset asset;
  asset.name = QFileInfo(path).completeBaseName();
  asset.url = QUrl::fromLocalFile(path);
  asset.duration = loaded.ok() && loaded->duration.isNumeric() ? loaded->duration.seconds() : 0.0;
  asset.hasAudio = true;
  previewPlayer_ = LibraryPlayer::make(LibraryHit::projectTile(asset));
  if (!previewPlayer_) {  // unreadable: nothing to play
    stopPreview();
    co_return;
  }
  // It played to its end. Queued: the player is not dropped inside its own
  // controller's signal; a player replaced meanwhile is only compared.
  const LibraryPlayer* player = previewPlayer_.get();
  connect(
      &previewPlayer_->controller(), &PlaybackController::isPlayingChanged, this,
      [this, player](bool playing) {
        if (!playing && previewPlayer_.get() == player) stopPreview();
      },
      Qt::QueuedConnection);
}

void SoundBrowserSheet::stopPreview() {
  if (previewPlayer_) {
    disconnect(&previewPlayer_->controller(), nullptr, this, nullptr);
    previewPlayer_.reset();
  }
  if (!previewingPath_) return;
  previewingPath_.reset();
  refreshRows();
}

// ---- Placing ----------------------------------------------------------------

SoundBrowserSheet::Placed SoundBrowserSheet::place(ProjectState& state, const MediaAsset& asset,
                                                   double at, AudioGen::Kind kind) {
  const QJsonObject input{{"atSeconds", at}, {"track", 0}};
  const PlacementTools::PlacedSound placed = PlacementTools::placeSound(state, asset, input);
  if (placed.error) return {placed.error, {}};
  for (qsizetype i = 0; i < state.audio.size(); ++i) {
    if (state.audio.at(i).id != placed.clipID) continue;
    AudioClip& clip = state.audio[i];
    const bool music = kind == AudioGen::Kind::music;
    clip.volume = music ? kMusicVolume : kOtherVolume;
    clip.fadeIn = music ? kMusicFadeIn : 0;
    clip.fadeOut = music ? kMusicFadeOut : 0;
  }
  return {std::nullopt, placed.clipID};
}

void SoundBrowserSheet::add(const QString& path, const QString& name, AudioGen::Kind kind) {
  if (addingPaths_.contains(path)) return;
  addingPaths_.insert(path);
  setErrorText(std::nullopt);
  refreshRows();
  const double at = s_.playheadTime ? s_.playheadTime() : 0.0;
  placeAtPlayhead(path, name, kind, at);  // runs on by itself, also past the sheet
}

QCoro::Task<void> SoundBrowserSheet::placeAtPlayhead(QString path, QString name,
                                                     AudioGen::Kind kind, double at) {
  QPointer<SoundBrowserSheet> self(this);
  QPointer<ProjectStore> store(&s_.store);
  const Import import = s_.import ? s_.import : Import(&AudioGen::importGenerated);
  std::optional<AudioGen::Sidecar> sidecar;
  {
    QFile file(AudioGen::sidecarPath(path));
    if (file.open(QIODevice::ReadOnly)) sidecar = AudioGen::decodeSidecar(file.readAll());
  }
  AudioGen::GeneratedAudio audio;
  audio.path = path;
  audio.name = name;
  audio.kind = kind;
  if (sidecar) audio.beat = sidecar->beat;
  audio.cached = true;

  std::optional<QString> failure;
  std::optional<MediaAsset> asset;
  try {
    QCoro::Task<MediaAsset> importing = import(audio, store.data());
    asset = co_await std::move(importing);
  } catch (const std::exception& error) {  // the import's sentence
    failure = QString::fromUtf8(error.what());
  }
  if (asset && store) {
    ProjectState next = store->state();
    const Placed placed = place(next, *asset, at, kind);
    if (placed.error)
      failure = placed.error;
    else
      store->mutate([&next](ProjectState& s) { s = std::move(next); });
  } else if (!failure) {
    failure = QStringLiteral("The project was closed");
  }
  if (!self) co_return;
  addingPaths_.remove(path);
  if (failure) setErrorText(failure);
  refreshRows();
  emit placementFinished(path);
}
