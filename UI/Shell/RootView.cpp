#include "UI/Shell/RootView.h"

#include "Agent/Session/AgentSession.h"
#include "Design/Motion.h"
#include "Design/QorColors.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"
#include "UI/Common/ColumnSlot.h"
#include "UI/Common/ImportNotice.h"
#include "UI/Common/MediaFileDialog.h"
#include "UI/Shell/CanvasColumn.h"
#include "UI/Shell/EditorView.h"
#include "UI/Shell/SaveFailureBanner.h"

#include <QDialog>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A view that only fills itself with the background colour.
QWidget* backgroundView(QWidget* parent) {
  auto* view = new QWidget(parent);
  view->setObjectName(QStringLiteral("blankScreen"));
  view->setAutoFillBackground(true);
  QPalette palette = view->palette();
  palette.setColor(QPalette::Window, QorColors::bg);
  view->setPalette(palette);
  return view;
}

bool carriesItems(const QMimeData* mime) {
  if (!mime) return false;
  if (mime->hasUrls() || mime->hasImage()) return true;
  for (const QString& format : mime->formats())
    if (format.startsWith(QLatin1String("image/")) || format.startsWith(QLatin1String("video/")) ||
        format.startsWith(QLatin1String("audio/")))
      return true;
  return false;
}

}  // namespace

RootView::RootView(Environment environment, QWidget* parent)
    : QWidget(parent),
      env_(std::move(environment)),
      awaitingCeremony_(!env_.defaults.boolValue(kOnboardedKey, false)) {
  setObjectName(QStringLiteral("rootView"));
  setAcceptDrops(true);
  widen_ = new AnimatedValue(env_.uiState.chatWidth(), this);
  connect(widen_, &AnimatedValue::changed, this,
          [this](double width) { env_.uiState.setChatWidth(width); });

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  banner_ = new SaveFailureBanner(env_.persistence, this);
  column->addWidget(banner_);
  auto* stackHost = new QWidget(this);
  screens_ = new QStackedLayout(stackHost);
  blank_ = backgroundView(stackHost);
  home_ = new ColumnSlot(QStringLiteral("projectsHomeSlot"), stackHost);
  editor_ = new EditorView(env_.store, env_.uiState, stackHost);
  screens_->addWidget(blank_);
  screens_->addWidget(home_);
  screens_->addWidget(editor_);
  column->addWidget(stackHost, 1);

  pill_ = new ColumnSlot(QStringLiteral("updatePillSlot"), this);

  EditorUIState& ui = env_.uiState;
  for (auto signal :
       {&EditorUIState::isShowingProjectsChanged, &EditorUIState::hasEnteredEditorChanged,
        &EditorUIState::isChatCollapsedChanged})
    connect(&ui, signal, this, &RootView::updateScreen);
  connect(&env_.session, &AgentSession::entriesChanged, this, [this] {
    const int turns = userTurnCount();
    if (turns != lastUserTurns_) {
      lastUserTurns_ = turns;
      enterEditor();
    }
    updateScreen();
  });
  connect(&env_.session, &AgentSession::isRunningChanged, this, [this](bool running) {
    if (running) enterEditor();
  });
  connect(&ui, &EditorUIState::isOnboardingActiveChanged, this, [this] {
    if (!env_.uiState.isOnboardingActive()) stopAwaiting();
  });
  connect(&ui, &EditorUIState::importNoticeChanged, this, &RootView::followNotice);
  connect(&ui, &EditorUIState::isShowingSettingsChanged, this, [this] {
    if (env_.uiState.isShowingSettings()) presentSettings();
  });
  connect(&env_.store, &ProjectStore::stateChanged, this, &RootView::followTimeline);
  connect(editor_->canvas(), &CanvasColumn::importRequested, this, &RootView::presentImporter);
  connect(editor_->canvas(), &CanvasColumn::soundsRequested, this, &RootView::presentSounds);

  // A project that could not be opened, or a new project refused, is named
  // in the window's notice; the document on screen stays as it was.
  for (auto refused : {&ProjectPersistence::openFailed, &ProjectPersistence::newProjectRefused})
    connect(&env_.persistence, refused, this,
            [this](const QString& message) { env_.uiState.setImportNotice(message); });
  env_.hub.addObserver(ProjectPersistence::kProjectOpened, this,
                       [this](const QVariant&) { env_.uiState.setHasEnteredEditor(true); });
  env_.hub.addObserver(ProjectPersistence::kProjectReset, this, [this](const QVariant&) {
    env_.uiState.setHasEnteredEditor(timelineItemCount() > 0);
  });
  // Their listeners live on the chat column: nothing while it is hidden.
  for (const QString& name :
       {QStringLiteral("qor.referenceSearch"), QStringLiteral("qor.captionAudition")})
    env_.hub.addObserver(name, this, [this](const QVariant&) {
      if (screen() == Screen::editor && editor_->isChatShown()) widenForCard();
    });

  // The notices follow the work area as the columns and the timeline resize.
  editor_->canvas()->workArea()->installEventFilter(this);
  editor_->canvas()->librarySlot()->installEventFilter(this);

  lastUserTurns_ = userTurnCount();
  lastItemCount_ = timelineItemCount();
  followNotice();
  updateScreen();
}

RootView::~RootView() = default;

ImportNotice* RootView::notice() const { return notice_; }

// ---- Derived values ---------------------------------------------------------

int RootView::timelineItemCount() const {
  const ProjectState& s = env_.store.state();
  return int(s.clips.size() + s.motions.size() + s.audio.size());
}

int RootView::userTurnCount() const {
  int turns = 0;
  for (const AgentChatEntry& entry : env_.session.entries())
    if (entry.role == AgentChatEntry::Role::user) ++turns;
  return turns;
}

bool RootView::isLaunchScreen() const {
  if (env_.uiState.isShowingProjects()) return true;
  if (!env_.session.entries().isEmpty()) return false;
  return !env_.uiState.hasEnteredEditor();
}

RootView::Screen RootView::screen() const {
  if (awaitingCeremony_) return Screen::blank;
  return isLaunchScreen() ? Screen::projectsHome : Screen::editor;
}

void RootView::updateScreen() {
  switch (screen()) {
    case Screen::blank:
      screens_->setCurrentWidget(blank_);
      break;
    case Screen::projectsHome:
      screens_->setCurrentWidget(home_);
      break;
    case Screen::editor:
      screens_->setCurrentWidget(editor_);
      break;
  }
  placeOverlays();
}

// ---- Reactions --------------------------------------------------------------

void RootView::enterEditor() {
  env_.uiState.setIsShowingProjects(false);
  env_.uiState.setHasEnteredEditor(true);
}

void RootView::stopAwaiting() {
  if (!awaitingCeremony_) return;
  awaitingCeremony_ = false;
  updateScreen();
}

void RootView::followTimeline() {
  const int count = timelineItemCount();
  if (count == lastItemCount_) return;
  lastItemCount_ = count;
  if (count >= 1 && !env_.uiState.hasEnteredEditor()) enterEditor();
}

void RootView::voiceConsentPresenting(bool presenting) {
  if (!presenting) return;
  enterEditor();
  env_.uiState.setIsChatCollapsed(false);
}

void RootView::widenForCard() {
  const qreal from = env_.uiState.chatWidth();
  if (from >= kCardChatWidth) return;
  widen_->set(from);
  widen_->to(kCardChatWidth, MotionTiming::spring(0.55, 0.86));
}

void RootView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (appeared_) return;
  appeared_ = true;
  firstAppearance();
}

void RootView::firstAppearance() {
  // 1. the keyboard monitor
  if (env_.installKeyboardMonitor) env_.installKeyboardMonitor();
  // 3. the first-run steps
  env_.uiState.setHasEnteredEditor(false);
  if (env_.firstRun.presentIfNeeded) env_.firstRun.presentIfNeeded(env_.uiState);
  if (!env_.uiState.isOnboardingActive()) stopAwaiting();
  QTimer::singleShot(env_.watchdogMs, this, [this] {
    const bool hasPanel = env_.firstRun.hasPanel && env_.firstRun.hasPanel();
    if (!awaitingCeremony_ || hasPanel) return;
    if (env_.firstRun.abandon) env_.firstRun.abandon();
    stopAwaiting();
  });
  QTimer::singleShot(env_.unhideGuardMs, this, [this] {
    if (!env_.defaults.boolValue(kOnboardedKey, false) || env_.uiState.isOnboardingActive()) return;
    QWidget* main = window();  // the main window; panels are windows of their own
    if (main->windowOpacity() < 0.01) {
      main->setAttribute(Qt::WA_TransparentForMouseEvents, false);
      main->setWindowOpacity(1.0);
    }
  });
  // 10. the chat of the open project; what it restores is no new turn
  env_.session.restoreConversation();
  lastUserTurns_ = userTurnCount();
  if (!env_.session.entries().isEmpty()) env_.uiState.setIsShowingProjects(true);
  updateScreen();
}

// ---- Overlays -----------------------------------------------------------------

void RootView::followNotice() {
  const std::optional<QString>& text = env_.uiState.importNotice();
  if (!text) {
    if (notice_) {
      // Possibly inside the notice's own click: hidden now, deleted later.
      notice_->lifetime()->stop();
      disconnect(notice_, nullptr, this, nullptr);
      notice_->hide();
      notice_->deleteLater();
      notice_ = nullptr;
    }
    return;
  }
  if (notice_) {
    notice_->setText(*text);  // in place; its timer runs on
  } else {
    notice_ = new ImportNotice(*text, this);
    connect(notice_, &ImportNotice::dismissRequested, this,
            [this] { env_.uiState.setImportNotice(std::nullopt); });
    notice_->show();
  }
  placeOverlays();
}

void RootView::adoptNotice(ImportNotice* notice) {
  if (!notice) return;
  if (notice->parentWidget() != this) notice->setParent(this);
  adopted_.removeIf([](const QPointer<ImportNotice>& n) { return n.isNull(); });
  if (!adopted_.contains(notice)) adopted_.append(notice);
  notice->show();
  placeOverlays();
}

void RootView::placeOverlays() {
  const Screen shown = screen();
  const bool editor = shown == Screen::editor;
  // The capsules' common foot and centre, in this view's coordinates.
  int foot = height() - 28;
  int centre = width() / 2;
  if (editor) {
    const QWidget* area = editor_->canvas()->workArea();
    const QRect r(area->mapTo(this, QPoint(0, 0)), area->size());
    foot = r.bottom() + 1 - kNoticeGap;
    centre = r.center().x();
  }
  QList<ImportNotice*> stack;
  if (notice_) stack.append(notice_);
  for (const QPointer<ImportNotice>& n : adopted_)
    if (n && n->isVisibleTo(this)) stack.append(n);
  // The open library's footer (its status and its button) stays clear: a
  // notice that would reach over it sits above it.
  if (const QRect footer = editor ? libraryFooterRect() : QRect(); !footer.isEmpty()) {
    int widest = 0;
    for (ImportNotice* n : stack)
      widest = std::max(widest, n->sizeHint().width() - 2 * ImportNotice::kShadowRoom);
    const int left = centre - widest / 2;
    if (widest > 0 && left < footer.right() + 1 && left + widest > footer.left())
      foot = std::min(foot, footer.top() - kNoticeGap);
  }
  for (ImportNotice* n : stack) {
    const QSize size = n->sizeHint();
    const int x = std::clamp(centre - size.width() / 2, 0, std::max(0, width() - size.width()));
    n->setGeometry(x, foot - size.height() + ImportNotice::kShadowRoom, size.width(),
                   size.height());
    n->raise();
    foot = n->geometry().top() + ImportNotice::kShadowRoom - kNoticeSpacing;
  }
  pill_->setVisible(!awaitingCeremony_ && pill_->content());
  if (pill_->content()) {
    const QSize size = pill_->sizeHint();
    const int bottom = !editor ? 18 : (editor_->isChatShown() ? 76 : 12);
    pill_->setGeometry(14, height() - bottom - size.height(), size.width(), size.height());
    pill_->raise();
  }
}

QRect RootView::libraryFooterRect() const {
  const ColumnSlot* library = editor_->canvas()->librarySlot();
  if (!library->isVisible()) return {};
  const auto* footer = library->findChild<const QWidget*>(QStringLiteral("libraryFooter"));
  if (!footer || !footer->isVisible()) return {};
  return {footer->mapTo(this, QPoint(0, 0)), footer->size()};
}

bool RootView::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:  // the library's footer, which the notices keep clear of
      placeOverlays();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void RootView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeOverlays();
}

void RootView::paintEvent(QPaintEvent*) {}

// ---- Sheets and the importer ------------------------------------------------------

namespace {

// Shows `sheet` window-modal over `parent` and runs `closed` when it goes.
void presentSheet(QWidget* parent, QWidget* sheet, std::function<void()> closed) {
  auto* dialog = qobject_cast<QDialog*>(sheet);
  if (!dialog) {
    dialog = new QDialog(parent);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sheet);
  }
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  QObject::connect(dialog, &QDialog::finished, parent, [closed = std::move(closed)] { closed(); });
  dialog->open();
}

}  // namespace

void RootView::presentSettings() {
  if (!env_.settingsSheet) {
    env_.uiState.setIsShowingSettings(false);
    return;
  }
  presentSheet(this, env_.settingsSheet(this),
               [this] { env_.uiState.setIsShowingSettings(false); });
}

void RootView::presentSounds() {
  if (soundsPresented_) return;
  if (!env_.soundsSheet) {
    env_.uiState.setImportNotice(kNoSoundBrowser);
    return;
  }
  soundsPresented_ = true;
  presentSheet(this, env_.soundsSheet(this), [this] { soundsPresented_ = false; });
}

void RootView::presentImporter() {
  if (importerPresented_) return;
  importerPresented_ = true;
  const auto chosen = env_.chooseMediaFiles ? env_.chooseMediaFiles(this)
                                            : MediaFileDialog::choose(this, /*withProjects=*/false);
  importerPresented_ = false;
  if (chosen) importChosen(*chosen);  // cancelled: nothing
}

void RootView::presentFolderImporter() {
  if (importerPresented_) return;
  importerPresented_ = true;
  const auto chosen =
      env_.chooseMediaFolder ? env_.chooseMediaFolder(this) : MediaFileDialog::chooseFolder(this);
  importerPresented_ = false;
  if (chosen) EditorDrop::importFolder({&env_.store, &env_.uiState, env_.dropServices}, *chosen);
}

void RootView::importChosen(const QList<QUrl>& urls) {
  EditorDrop::importChosen({&env_.store, &env_.uiState, env_.dropServices}, urls);
}

// ---- Drops ------------------------------------------------------------------------

void RootView::drop(DropItemProviders providers) {
  EditorDrop::run({&env_.store, &env_.uiState, env_.dropServices}, std::move(providers));
}

void RootView::dragEnterEvent(QDragEnterEvent* event) {
  if (screen() == Screen::editor && carriesItems(event->mimeData())) event->acceptProposedAction();
}

void RootView::dragMoveEvent(QDragMoveEvent* event) {
  if (screen() == Screen::editor && carriesItems(event->mimeData())) event->acceptProposedAction();
}

void RootView::dropEvent(QDropEvent* event) {
  if (screen() != Screen::editor || !carriesItems(event->mimeData())) return;
  // Everything the items need is copied out now: the drag's data is gone
  // once this returns.
  drop(dropItemProviders(*event->mimeData()));
  event->acceptProposedAction();
}
