#pragma once
// The editor's middle column. Top to bottom: the header (home and "Chat"
// while the chat is collapsed, the library button, "Import", a spacer, the
// ratio chip, the sounds button, the export and connect buttons, settings),
// the work area (the library panel while it is open, beside the preview),
// the timeline resize handle and the timeline panel at
// EditorUIState::timelinePanelHeight. With the preview expanded it shows the
// preview alone, inset 12 points.
//
// It owns no data: it reads and writes flags of the editor state, reports
// its height into EditorUIState::canvasColumnHeight, and asks the root view
// for the media importer, the settings sheet and the sound browser through
// its signals. The neighbours' views go into its slots. While the exporter
// it follows runs a job, the header shows the export progress group (a teal
// bar and "exporting") between the spacer and the ratio chip; the export
// button beside it ("45% Stop") is the header's one stop control. A click
// in the column that gives the keyboard to no widget ends text editing in
// the window; a click in a field (or anything else that takes focus on a
// click) leaves the focus where Qt put it. Either way the click still
// reaches its target.
//
// The header never lets its items overlap or squeezes one below its size
// hint: where the column is too narrow for the row, it gives way in steps
// until the row fits (kHeaderFits): the connect button goes first (the
// settings sheet and the projects home hold the same card), then, mildest
// first, the word "exporting" goes, the progress bar shortens, "Import" and "Chat" keep their
// glyphs alone, the spacing tightens, the ratio chip keeps its outline alone, the progress group
// goes (the export button still reads "N% Stop"), the ends tighten, and in the narrowest column
// (the widest chat beside the inspector in the smallest window) the sounds button and then the
// ratio chip go. Main thread only.

#include <QMargins>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QWidget>

class AnimatedValue;
class ColumnSlot;
class EditorUIState;
class Exporter;
class ProjectStore;
class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;
class LabeledButton;
class LibraryReveal;
class QAbstractButton;
class QorButton;
class RatioChip;
class TimelineResizeHandle;

class CanvasColumn : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSpacing = 14;           // between header items
  static constexpr int kTightSpacingWidth = 8;  // ... once the row is tight
  static constexpr int kBarWidth = 90;          // the export progress bar
  static constexpr int kShortBarWidth = 48;     // ... once the row is tight
  static constexpr int kLibraryGap = 16;        // between the library and the preview
  // The header's fit steps: each includes the ones before it.
  static constexpr int kDropConnect = 1;  // also in Settings, and on the projects home
  static constexpr int kDropExportingWord = 2;
  static constexpr int kShortBar = 3;
  static constexpr int kGlyphButtons = 4;
  static constexpr int kTightSpacing = 5;
  static constexpr int kGlyphRatio = 6;
  static constexpr int kDropExportProgress = 7;
  static constexpr int kTightMargins = 8;  // 12 points at the ends, not 24
  static constexpr int kDropSounds = 9;
  static constexpr int kDropRatio = 10;
  static constexpr int kHeaderFits = 11;

  CanvasColumn(ProjectStore& store, EditorUIState& uiState, QWidget* parent = nullptr);

  // The preview keeps at least this width beside the open library, as long
  // as the library can give it up (down to kMinLibraryWidth).
  static constexpr int kMinPreviewWidth = 300;
  static constexpr int kMinLibraryWidth = 280;
  // The library panel's width for a work area `width` points wide:
  // min(560, max(380, 0.42 x width)), less what the preview needs to keep
  // kMinPreviewWidth, but never below kMinLibraryWidth: in a narrow column
  // the library gives way before the canvas does.
  static qreal libraryWidth(qreal workAreaWidth);
  // The column's width at which the preview keeps kMinPreviewWidth with the
  // library `libraryShown` open (0 closed, 1 open) at kMinLibraryWidth: what
  // the editor leaves it before the chat column gives way.
  static qreal usableWidth(double libraryShown);
  // Where the library panel grows from, as a unit point of the work area:
  // the library button's centre relative to the work area, x over the
  // panel's width and y over the work area's height, each within -0.2...1.2;
  // the top-leading corner (0, 0) before the button reported its frame or
  // while the work area has no height.
  static QPointF libraryAnchor(const QRectF& buttonFrame, const QRectF& workArea, qreal panelWidth);

  ColumnSlot* librarySlot() const { return library_; }
  ColumnSlot* previewSlot() const { return preview_; }
  ColumnSlot* timelineSlot() const { return timeline_; }
  ColumnSlot* libraryButtonSlot() const { return libraryButton_; }
  ColumnSlot* exportButtonSlot() const { return exportButton_; }
  ColumnSlot* connectButtonSlot() const { return connectButton_; }
  RatioChip* ratioChip() const { return ratioChip_; }
  TimelineResizeHandle* timelineHandle() const { return handle_; }
  QWidget* header() const { return header_; }
  // The library and the preview, above the timeline's handle: where the
  // window's floating notices go, so they never cover a clip or a lane header.
  QWidget* workArea() const { return workArea_; }
  QWidget* homeButton() const { return home_; }
  LabeledButton* chatButton() const { return chat_; }
  LabeledButton* importButton() const { return import_; }
  QorButton* soundsButton() const { return sounds_; }
  QorButton* settingsButton() const { return settings_; }
  // The export progress group follows `exporter` from now on.
  void followExporter(Exporter& exporter);
  QWidget* exportProgress() const { return exportGroup_; }
  QWidget* exportProgressBar() const { return exportBar_; }
  // The header's current fit step, 0 while everything fits as designed.
  int headerFit() const { return headerFit_; }
  // How far the library is open: 0 closed, 1 open, on a spring of 0.34 s
  // (damping 0.86) between them; the picture it grows from its button with.
  double libraryShown() const;
  LibraryReveal* libraryReveal() const { return reveal_; }

 signals:
  // The library's opening or closing moved (libraryShown()).
  void libraryShownChanged();
  void importRequested();  // "Import": the root view opens the media importer
  void soundsRequested();  // the sounds button: the sound browser

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow();
  void sizeLibrary();
  void placeLibrary();
  int panelWidth() const;
  void followExport();
  void fitHeader();
  void applyHeaderFit(int fit);
  // What the header row needs, in points, at fit step `fit`, and its parts.
  int headerNeedAt(int fit) const;
  int exportGroupWidthAt(int fit) const;
  bool shownAt(const QWidget* item, int fit) const;
  QMargins marginsAt(int fit) const;
  static int spacingAt(int fit);

  QPointer<ProjectStore> store_;
  QPointer<EditorUIState> uiState_;
  QVBoxLayout* column_;
  QWidget* header_;
  QHBoxLayout* headerRow_;
  QWidget* home_;
  LabeledButton* chat_;
  ColumnSlot* libraryButton_;
  LabeledButton* import_;
  RatioChip* ratioChip_;
  QorButton* sounds_;
  ColumnSlot* exportButton_;
  ColumnSlot* connectButton_;
  QorButton* settings_;
  QWidget* workArea_;
  QHBoxLayout* workRow_;
  QWidget* libraryRoom_;
  ColumnSlot* library_;
  LibraryReveal* reveal_;
  AnimatedValue* libraryIn_;
  bool libraryOpen_ = false;
  bool previewExpanded_ = false;
  bool placingLibrary_ = false;
  ColumnSlot* preview_;
  QWidget* handleBox_;
  TimelineResizeHandle* handle_;
  QWidget* timelineBox_;
  ColumnSlot* timeline_;
  QPointer<Exporter> exporter_;
  QWidget* exportGroup_;
  QWidget* exportBar_;
  QWidget* exportingWord_;
  bool exportRunning_ = false;
  int headerFit_ = 0;
  bool fitting_ = false;
};
