#include "Agent/Executor/Tools/Reference/ReferenceResolution.h"

#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Footage/SurveyTool.h"
#include "Agent/Executor/Tools/Reference/ReferenceFetchFailure.h"
#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Agent/Executor/Tools/Reference/ReferenceTools.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Engine/Sources/MediaScan.h"
#include "Engine/StyleProfile/StyleProfileStore.h"
#include "Platform/QorError.h"

#include <qcoro/qcorofuture.h>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace ReferenceResolution {

namespace {

QCoro::Task<LinkFetch::Fetch> fetch(Fetcher fake, QUrl url, double maxSeconds,
                                    std::optional<LinkFetch::Section> section, CancelFlag cancel) {
  if (fake) co_return co_await fake(std::move(url), maxSeconds, section, std::move(cancel));
  LinkFetch::Options options;
  options.cancel = std::move(cancel);
  co_return co_await LinkFetch::fetchReference(std::move(url), maxSeconds, section,
                                               std::move(options));
}

ToolResult captureFailed(const QString& reason) {
  return ToolResult::fromJson(
      ToolOutput::error(QorError::captureFailed(reason).errorDescription()));
}

bool underFolder(const QString& resolved, const QString& folder) {
  return !folder.isEmpty() && resolved.startsWith(folder + QLatin1Char('/'));
}

// Why the file at `path` (tilde expanded; `given` as the model wrote it)
// can't be a reference: the read rule's refusal (the references folder
// aside), no file, or not a regular media file. Blocking: on a worker.
std::optional<QJsonObject> pathProblem(const QString& path, const QString& given,
                                       const ProjectState& project, const QString& references) {
  const QString resolved = FileTools::resolvedPath(path);
  if (!underFolder(resolved, references))
    if (const std::optional<QString> refused = FileTools::refusal(path, project))
      return FileTools::refusalResult(*refused);
  const QFileInfo file(resolved);
  if (!file.exists())
    return ToolOutput::error(
        QorError::captureFailed(QStringLiteral("No file at ") + given).errorDescription());
  if (!file.isFile() ||
      !MediaScan::mediaExtensions().contains(MediaScan::extensionOf(file.fileName())))
    return ToolOutput::error(
        QorError::captureFailed(given + QStringLiteral(" is not a video or image file"))
            .errorDescription());
  return std::nullopt;
}

// A fallback's file: itself when it is there, else nothing to study.
Resolution fallbackFile(const QString& path, const ProjectState& project) {
  if (path.isEmpty() || !QFileInfo(path).isFile()) return {{}, captureFailed(kNothingToStudy)};
  return {
      Resolved{path, SurveyTool::pathAllowance(project, SurveyTool::referencesFolder()), {}, {}},
      {}};
}

}  // namespace

std::optional<QUrl> linkOf(const QJsonObject& input) {
  const std::optional<QString> text = ToolInput::text(input, QStringLiteral("url"));
  if (!text) return std::nullopt;
  const QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const QUrl url(trimmed, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    return std::nullopt;
  return url;
}

bool namesNoLink(const QJsonObject& input) {
  const std::optional<QString> text = ToolInput::text(input, QStringLiteral("url"));
  return text && !text->trimmed().isEmpty() && !linkOf(input);
}

std::optional<LinkFetch::Section> sectionOf(const QJsonObject& input) {
  const QJsonValue from = input.value(QStringLiteral("fromSeconds"));
  const QJsonValue to = input.value(QStringLiteral("toSeconds"));
  if (!from.isDouble() || !to.isDouble()) return std::nullopt;
  const double start = from.toDouble(), end = to.toDouble();
  if (!(end > start) || !(end > 0)) return std::nullopt;
  return LinkFetch::Section{std::max(start, 0.0), end};
}

QCoro::Task<FetchRecovery> answerFetchFailure(LinkFetch::FetchError error, QUrl link,
                                              Options options) {
  // The sign-in card, the second fetch and the remote watch:
  // ReferenceFetchFailure.
  QCoro::Task<FetchRecovery> recovering = ReferenceFetchFailure::recover(
      std::move(error), link,
      [link, options]() -> QCoro::Task<LinkFetch::Fetch> {
        return fetch(options.fetcher, link, options.maxSeconds, options.section, options.cancel);
      },
      options.understanding, options.session);
  co_return co_await std::move(recovering);
}

QCoro::Task<Resolution> resolve(ProjectState project, QJsonObject input, Options options) {
  if (namesNoLink(input))
    co_return Resolution{{}, ToolResult::fromJson(ToolOutput::error(kNotALink))};
  if (const std::optional<QUrl> link = linkOf(input)) {
    std::optional<LinkFetch::Fetched> fetched;
    LinkFetch::Fetch first =
        co_await fetch(options.fetcher, *link, options.maxSeconds, options.section, options.cancel);
    if (first) {
      fetched = first.take();
    } else {
      FetchRecovery recovery = co_await answerFetchFailure(first.error(), *link, options);
      if (!recovery.fetched) co_return Resolution{{}, std::move(recovery.answer)};
      fetched = std::move(recovery.fetched);
    }
    const QString path = fetched->url.toLocalFile();
    co_return Resolution{
        Resolved{path, SurveyTool::pathAllowance(project, SurveyTool::referencesFolder()), *link,
                 *fetched},
        {}};
  }

  if (const std::optional<QString> given = ToolInput::text(input, QStringLiteral("path"));
      given && !given->isEmpty()) {
    const QString path = FileTools::expandTilde(*given);
    const QString references = SurveyTool::referencesFolder();
    // Named, not a temporary of the co_await (see CaptureTools).
    QFuture<std::optional<QJsonObject>> judging =
        QtConcurrent::run([path, given = *given, project, references] {
          return pathProblem(path, given, project, references);
        });
    if (const std::optional<QJsonObject> problem = co_await judging)
      co_return Resolution{{}, ToolResult::fromJson(*problem)};
    // The file judged is the file read: links and dot segments resolved.
    co_return Resolution{
        Resolved{
            FileTools::resolvedPath(path), SurveyTool::pathAllowance(project, references), {}, {}},
        {}};
  }

  if (const std::optional<QString> id = ToolInput::idText(input, QStringLiteral("mediaId"))) {
    const auto asset =
        std::find_if(project.library.begin(), project.library.end(),
                     [&](const MediaAsset& a) { return ToolInput::matchesIdText(*id, a.id); });
    if (asset == project.library.end())
      co_return Resolution{
          {},
          ToolResult::fromJson(ToolOutput::error(
              QStringLiteral("No library asset has the id ") + *id +
              QStringLiteral(" (ids are upper case, as get_media_library lists them)")))};
    co_return Resolution{
        Resolved{asset->url.toLocalFile(), FrameCapture::belongsToProject(project), {}, {}}, {}};
  }

  if (!options.fallBack) co_return Resolution{};
  if (project.styleProfileID) {
    const StyleProfileStore& looks = options.looks ? *options.looks : StyleProfileStore::shared();
    if (const std::optional<StyleProfile> look = looks.profile(*project.styleProfileID);
        look && look->referencePath)
      co_return fallbackFile(*look->referencePath, project);
  }
  if (options.session && options.session->lastAnalysis)
    co_return fallbackFile(options.session->lastAnalysis->path, project);
  co_return Resolution{{}, captureFailed(kNothingToStudy)};
}

}  // namespace ReferenceResolution
