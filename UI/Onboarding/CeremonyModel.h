#pragma once
// What the first-run introduction's controller and its view share: the
// scene, the highlighted answer, the answer given and how many closing lines
// show, plus the three actions the view and the controller install for each
// other. The scene only moves forward: cinematic, question, ready.
//
// Thread contract: main thread only.

#include <QObject>

#include <algorithm>
#include <functional>
#include <optional>

class CeremonyModel : public QObject {
  Q_OBJECT

 public:
  enum class Phase { cinematic, question, ready };
  static constexpr int kLastRow = 4;

  using QObject::QObject;

  Phase phase() const { return phase_; }
  int highlighted() const { return highlighted_; }
  // The index of the answer in CeremonyHost::editors(), once given.
  std::optional<int> chosen() const { return chosen_; }
  int readyLines() const { return readyLines_; }

  void setPhase(Phase phase) {
    if (phase <= phase_) return;
    phase_ = phase;
    emit changed();
  }
  void setHighlighted(int row) {
    row = std::clamp(row, 0, kLastRow);
    if (row == highlighted_) return;
    highlighted_ = row;
    emit changed();
  }
  void setChosen(int row) {
    chosen_ = row;
    emit changed();
  }
  void setReadyLines(int lines) {
    readyLines_ = std::clamp(lines, 0, 3);
    emit changed();
  }

  // Hurry the opening (installed by the view).
  std::function<void()> advance = [] {};
  // Answer with the row at an index (installed by the view).
  std::function<void(int)> choose = [](int) {};
  // Finish the introduction (installed by the controller).
  std::function<void()> finish = [] {};

 signals:
  void changed();

 private:
  Phase phase_ = Phase::cinematic;
  int highlighted_ = 0;
  std::optional<int> chosen_;
  int readyLines_ = 0;
};
