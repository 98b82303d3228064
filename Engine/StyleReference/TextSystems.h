#pragma once
// Recurring kinds of on-screen text in a reference video ("text systems":
// a title, captions, a lower third, overlays, screens full of text), read
// from frames of their own: N = the whole seconds held in 12…150, frame i
// at (i + 0.5) × seconds ÷ N, at most 960 px on the longer side, each read
// at the text systems' confidence floor (OnScreenText.h). Nothing under
// 2 s or more.
//
// Lines are grouped by size and height on the screen: tallest first, a line
// joins the first group whose first line (its seed) has a vertical centre
// less than 0.09 away and is less than 1/0.55 times its height; groups of
// one line are kept only when the line is taller than 0.08. A group is
// described by its runs (times more than 1.8 frame intervals apart start a
// new run; a run holds from its first to its last time plus an interval),
// median height and position, the look of the best line seen within a
// band of its position (bands are tenths of the frame height from the
// top), its words per line, up to 5 samples (longest first), and a role:
// "screenContent" (lines from frames of 6 or more lines), "title" (taller
// than 0.1), "caption" (at 0.72 or lower on the screen), "overlay" (4 runs
// or more), else "lowerThird". Systems are ordered by coverage, largest
// first.
//
// Thread contract: read() blocks on decoding and reading (the analysis
// worker, never the main thread); everything else is pure.

#include "Engine/MeasureRecords/Typography.h"
#include "Platform/Cancel.h"
#include "Platform/Ocr/TextRecognizer.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <deque>
#include <map>
#include <optional>
#include <utility>

namespace StyleReference {

inline constexpr int kFewestSystemFrames = 12;
inline constexpr int kMostSystemFrames = 150;
inline constexpr int kSystemFrameSide = 960;
inline constexpr int kSystemsReadBatch = 8;     // differing frames read at once
inline constexpr int kSystemsBatchesAhead = 2;  // batches read while the next are decoded

// One read line of one sampled frame.
struct RawText {
  double time = 0;  // the frame's own time
  QRectF box;       // normalised, origin bottom left
  QString string;
  double confidence = 0;
  int frameLines = 0;  // lines read in the same frame
};

// The best line seen in one band: score = confidence × box height.
struct SpecimenEntry {
  double score = 0;
  QImage image;  // the sampled frame
  QRectF box;
  QString string;
  double time = 0;
};
using SpecimenTable = std::map<int, SpecimenEntry>;  // band 0 (top) … 10 (bottom)

// 10 × (1 − the box's vertical centre), rounded.
int band(const QRectF& box);
// The entries of bands b, b − 1, b + 1 that exist, in that order.
QList<const SpecimenEntry*> nearBands(const SpecimenTable& table, int b);
// Enters `line` in its band when the band is empty (and the score above 0)
// or the score beats the entry's.
void offer(SpecimenTable& table, const RawText& line, const QImage& frame);

// The times the frames are asked at; none for 2 s or less.
QList<double> systemFrameTimes(double seconds);

QList<QList<RawText>> cluster(QList<RawText> lines);
std::optional<TextSystem> describe(const QList<RawText>& cluster, const SpecimenTable& specimens,
                                   double interval, double seconds);

struct SystemsRead {
  QList<TextSystem> systems;  // coverage, largest first
  SpecimenTable specimens;
};

// The systems of the lines read over `seconds` (the frames' interval
// seconds ÷ N).
SystemsRead systemsOf(const QList<RawText>& lines, SpecimenTable specimens, double seconds);

// The systems of frames given one at a time, in time order (those of
// systemFrameTimes, each with its own time): a frame that looks the same
// as the last one that differed (FrameLikeness.h) takes that one's reading
// instead of being read again, and offers that one's picture as its
// specimen. Differing frames are read kSystemsReadBatch at a time on the
// reading pool while the caller goes on adding (decoding the next frames),
// with at most kSystemsBatchesAhead batches unfinished: add() waits for
// the oldest beyond that, finish() for all.
class SystemsReading {
 public:
  explicit SystemsReading(double seconds);
  void add(double time, const QImage& frame);
  SystemsRead finish();

 private:
  struct Batch {
    TextRecognizer::Later reading;
    QList<QImage> frames;
    QList<std::pair<double, qsizetype>> waiting;  // each frame's time and reading (−1: lastRead_)
  };
  void startBatch();
  void settleFirst();
  double seconds_ = 0;
  QList<RawText> lines_;
  SpecimenTable specimens_;
  QImage lastFrame_;  // the last frame that differed, read or not
  QImage lastRead_;   // the last frame of the last batch settled, and its kept lines
  QList<TextRecognizer::Line> lastLines_;
  QList<QImage> batch_;  // differing frames not yet started
  QList<std::pair<double, qsizetype>> waiting_;
  std::deque<Batch> reading_;  // started, oldest first
};

// Reads the systems of the video at `path`; a file that does not open
// gives none. `cancel` ends the reading between frames (what was read
// counts).
SystemsRead readTextSystems(const QString& path, double seconds, const CancelFlag& cancel = {});

}  // namespace StyleReference
