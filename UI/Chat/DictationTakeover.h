#pragma once
// Stands in for the composer's text field while dictation listens: a 34 px
// trail of the meter level, pushed 24 times a second (46 bars, a little
// under 2 s), and below it the words heard so far (the composer's draft),
// at most three lines with the newest words kept. The trail starts flat at
// every appearance. Main thread; reads the controller, changes nothing.

#include <QList>
#include <QTimer>
#include <QWidget>

class DictationController;
class QLabel;
class WaveTrail;

class DictationTakeover : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kBarCount = 46;
  static constexpr int kTicksPerSecond = 24;

  DictationTakeover(DictationController* dictation, QWidget* parent = nullptr);

  void setHeard(const QString& heard);
  QString heard() const { return heard_; }
  // Appends one level, dropping the oldest: the trail keeps kBarCount values.
  void push(double level);

  const QList<double>& trail() const { return trail_; }
  const QTimer& ticker() const { return ticker_; }
  WaveTrail* waveTrail() const { return wave_; }
  QLabel* heardLabel() const { return heardLabel_; }
  // The tail of `text` that fits `lines` lines of `width` in `font`, with a
  // leading "…" when the head was dropped.
  static QString tailThatFits(const QString& text, const QFont& font, int width, int lines);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refreshHeard();

  DictationController* dictation_;
  WaveTrail* wave_;
  QLabel* heardLabel_;
  QString heard_;
  QList<double> trail_;
  QTimer ticker_;
};
