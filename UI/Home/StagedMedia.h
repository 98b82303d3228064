#pragma once
// The tiles of the projects home's staged row, 92 x 52 pt each with the
// name under it (qorMicro, fg45, one line):
//   StagedThumb      a staged video clip: its poster frame (one frame, 104 px
//                    high, from the filmstrip cache, at HomeText::posterTime)
//                    or the "film" symbol until it arrives, and the length
//                    badge in the bottom trailing corner;
//   StagedAudioChip  a staged sound: the "waveform" symbol, no badge.
// Main thread only; a tile never waits for its frame.

#include "Engine/Model/VideoClip.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class FilmstripCache;

class StagedThumb : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kFrameHeight = 104;

  StagedThumb(VideoClip clip, FilmstripCache* filmstrip, QWidget* parent = nullptr);

  const VideoClip& clip() const { return clip_; }
  QString length() const;
  const QImage& frame() const { return frame_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void takeFrame(const QImage& image);

  VideoClip clip_;
  QImage frame_;
};

class StagedAudioChip : public QWidget {
  Q_OBJECT

 public:
  explicit StagedAudioChip(QString name, QWidget* parent = nullptr);
  const QString& name() const { return name_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
};
