#include "UI/Shell/EditorDrop.h"

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Library/MediaImport.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Common/DropResolve.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace EditorDrop {
namespace {

Services withDefaults(Services services, ProjectStore* store) {
  if (!services.importFiles)
    services.importFiles =
        [store = QPointer(store)](QList<QUrl> urls) -> QCoro::Task<MediaScan::Report> {
      if (!store) co_return MediaScan::Report{};
      auto import = MediaImport::importFiles(std::move(urls), *store, std::nullopt);
      co_return co_await import;
    };
  if (!services.importCube) services.importCube = &CubeLUT::importCube;
  return services;
}

QList<QUrl> fileURLs(const QList<QUrl>& urls) {
  QList<QUrl> files;
  for (const QUrl& url : urls)
    if (url.isLocalFile()) files.append(url);
  return files;
}

QCoro::Task<> importAndReport(const Context& context, QList<QUrl> files) {
  auto import = context.services.importFiles(std::move(files));
  const MediaScan::Report report = co_await import;
  if (context.uiState) context.uiState->setImportNotice(report.message());
}

}  // namespace

bool isLookFile(const QUrl& url) {
  return QFileInfo(url.path()).suffix().compare(QStringLiteral("cube"), Qt::CaseInsensitive) == 0;
}

QCoro::Task<> run(Context context, DropItemProviders providers) {
  context.services = withDefaults(std::move(context.services), context.store);
  // The count of items that gave nothing is not reported.
  // Awaited calls are built before their await: a temporary made inside an
  // awaited expression is destroyed twice by this compiler.
  auto resolving = DropResolve::urls(std::move(providers));
  const DropResolve::Outcome outcome = co_await resolving;
  QList<QUrl> looks;
  QList<QUrl> rest;
  for (const QUrl& url : outcome.urls) (isLookFile(url) ? looks : rest).append(url);
  if (!looks.isEmpty()) {
    const auto importCube = context.services.importCube;
    QFuture<QList<CubeLUT::LUT>> reading = QtConcurrent::run([looks, importCube] {
      QList<CubeLUT::LUT> read;
      for (const QUrl& look : looks) {
        try {
          read.append(importCube(look.isLocalFile() ? look.toLocalFile() : look.path()));
        } catch (const CubeLUT::ReadError&) {
          // skipped; the notice says so when none could be read
        }
      }
      return read;
    });
    const QList<CubeLUT::LUT> luts = co_await reading;
    if (!context.store || !context.uiState) co_return;
    applyLooks(context, luts);
    if (rest.isEmpty()) co_return;
  }
  if (!context.store || !context.uiState) co_return;
  auto reporting = importAndReport(context, fileURLs(rest));
  co_await reporting;
}

void applyLooks(const Context& context, const QList<CubeLUT::LUT>& luts) {
  if (!context.store || !context.uiState) return;
  ProjectStore& store = *context.store;
  EditorUIState& ui = *context.uiState;
  QList<QUuid> chosen;
  for (const VideoClip& clip : store.state().clips)
    if (ui.selectedIDs().contains(clip.id)) chosen.append(clip.id);
  if (luts.isEmpty()) {
    ui.setImportNotice(QStringLiteral("That .cube could not be read"));
    return;
  }
  const QString name = luts.first().name;
  const qsizetype n = chosen.size();
  if (n == 0) {
    ui.setImportNotice(
        luts.size() == 1 ? name + QStringLiteral(" added to looks \u2014 select a clip to apply it")
                         : QString::number(luts.size()) + QStringLiteral(" looks added"));
    return;
  }
  const QSet<QUuid> ids(chosen.begin(), chosen.end());
  store.mutate([&](ProjectState& state) {
    for (qsizetype i = 0; i < state.clips.size(); ++i) {
      if (!ids.contains(state.clips.at(i).id)) continue;
      VideoClip& clip = state.clips[i];
      GradeSettings grade = clip.primaryGrade();
      grade.lutName = name;
      if (grade.lutMix == 0) grade.lutMix = 100;
      clip.setPrimaryGrade(grade);
    }
  });
  if (context.services.updatePreview) context.services.updatePreview(store.state());
  ui.setImportNotice(n == 1 ? name + QStringLiteral(" applied to the selected clip")
                            : name + QStringLiteral(" applied to ") + QString::number(n) +
                                  QStringLiteral(" clips"));
}

QCoro::Task<> importChosen(Context context, QList<QUrl> urls) {
  context.services = withDefaults(std::move(context.services), context.store);
  auto reporting = importAndReport(context, std::move(urls));
  co_await reporting;
}

QCoro::Task<> importFolder(Context context, QUrl folder) {
  context.services = withDefaults(std::move(context.services), context.store);
  auto reporting = importAndReport(context, {folder});
  co_await reporting;
}

}  // namespace EditorDrop
