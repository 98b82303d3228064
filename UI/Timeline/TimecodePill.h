#pragma once
// The time pill of the timeline toolbar: the playhead time beside the
// programme's length, both as timecode at 30 frames per second, and, on a
// click, a small popover with a field in which the user types a time to go
// to. Return in the field seeks there when the text is a time, reports the
// time the playhead landed on (timeTyped, so the lanes can bring it into
// view) and closes the popover; closing it any other way seeks nothing. The
// popover stays within the timeline panel's width. Main thread only.

#include <QAbstractButton>
#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <optional>

class TimelinePlayhead;

class TimecodePill : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int kFps = 30;  // shown and read at 30 fps whatever the project's rate

  explicit TimecodePill(TimelinePlayhead& playhead, QWidget* parent = nullptr);
  ~TimecodePill() override;

  // The programme's length shown after the playhead time, seconds.
  void setTotalDuration(double seconds);
  double totalDuration() const { return totalDuration_; }

  // The two texts as drawn.
  QString timeText() const;
  QString durationText() const;

  // Reads a typed time, in seconds (never negative), or none when the text
  // is not a time:
  //   seconds                         "90", "12.5", "+5", "-5" (reads 0)
  //   minutes:seconds                 "1:30", ":30"
  //   minutes:seconds:frames          "1:23:15"
  //   hours:minutes:seconds:frames    "1:00:00:15"
  // After two or more fields, a last field "S.F" with at most two characters
  // after its first point counts F as frames ("1:23.5" is 5 frames); with more
  // it is a decimal point ("1:23.125"). Fields are C-locale numbers that fill
  // the whole field; an empty field is 0; no field is limited to a range.
  // Spaces and tabs around the text are ignored, inside it they fail.
  static std::optional<double> parse(const QString& text);

  // The popover while it is open, else null.
  QFrame* popover() const;
  QLineEdit* field() const;
  bool isEditing() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  // A typed time was sought; `seconds` is where the playhead now stands.
  void timeTyped(double seconds);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void open();
  void commit();
  // Global: the window, narrowed to the timeline panel that holds the pill.
  QRect popoverBounds() const;

  TimelinePlayhead& playhead_;
  double totalDuration_ = 0;
  QPointer<QFrame> popover_;
  QPointer<QLineEdit> field_;
};
