#include "UI/Library/LibraryTexts.h"

#include "Design/Timecode.h"

#include <QStringList>

#include <cmath>

namespace LibraryTexts {

std::optional<QString> statusText(const VisualStatus& status, int placeholders, int notIndexed) {
  switch (status.kind) {
    case VisualStatus::Kind::installing:
      return QStringLiteral("Getting visual search ready · %1%")
          .arg(int(std::trunc(std::clamp(status.progress, 0.0, 1.0) * 100)));
    case VisualStatus::Kind::failed:
      return status.message;
    case VisualStatus::Kind::unsupported:
      return kUnsupported;
    case VisualStatus::Kind::idle:
    case VisualStatus::Kind::indexing:
      break;
  }
  QStringList parts;
  if (placeholders > 0) parts << QStringLiteral("%1 not downloaded yet").arg(placeholders);
  if (notIndexed >= 1)
    parts << QStringLiteral("looking through %1 file%2…")
                 .arg(notIndexed)
                 .arg(notIndexed == 1 ? QString() : QStringLiteral("s"));
  if (parts.isEmpty()) return std::nullopt;
  return parts.join(QStringLiteral(" · "));
}

QString projectSummary(int items) {
  if (items == 0) return kNothingImported;
  return QStringLiteral("%1 item%2 in this project")
      .arg(items)
      .arg(items == 1 ? QString() : QStringLiteral("s"));
}

QString sourceSummary(bool rootExists, int files, int videos) {
  if (!rootExists) return kNotMounted;
  return QStringLiteral("%1 files · %2 video").arg(files).arg(videos);
}

QString noResults(int notIndexed) {
  if (notIndexed <= 0)
    return QStringLiteral(
        "Nothing close. Describe what is in the frame: “drone over the vineyard”, “her hands "
        "typing”.");
  return QStringLiteral(
             "Nothing yet. %1 file%2 still being looked at; results widen as they "
             "finish.")
      .arg(notIndexed)
      .arg(notIndexed == 1 ? QStringLiteral(" is") : QStringLiteral("s are"));
}

Empty emptySource(const MediaSource& source, bool rootExists) {
  if (rootExists) return {kNoFootage, {}};
  return {source.name + QStringLiteral(" isn't mounted."),
          source.kind == MediaSource::Kind::vavoz
              ? QStringLiteral("Mount it in Vavoz and it fills in here.")
              : QStringLiteral("Plug it in, or open it in its app, and it fills in here.")};
}

Badge badge(double duration, bool inLibrary) {
  if (duration > 0) return Badge::duration;  // NaN compares false everywhere
  if (duration == 0 && inLibrary) return Badge::inLibrary;
  return Badge::none;
}

bool tileOffersAdd(bool hovered, bool isImage, bool isAudio) {
  return hovered && !isImage && !isAudio;
}

QString spanText(const LibraryHit::Span& span) {
  return Timecode::format(span.lower, 30) + QStringLiteral(" – ") +
         Timecode::format(span.upper, 30);
}

QString vavozFolder(const QString& path) {
  QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (!pieces.isEmpty()) pieces.removeLast();
  return pieces.join(QLatin1Char('/'));
}

QString rowDetail(const LibraryHit& hit) {
  if (hit.span) return spanText(*hit.span);
  if (hit.vavoz) return vavozFolder(hit.vavoz->asset.path);
  return {};
}

QString buttonHelp(bool open) {
  return open ? QStringLiteral("Hide the library  Ctrl+Shift+L")
              : QStringLiteral("Library: footage, sources, search  Ctrl+Shift+L");
}

QString chipHelp(const QString& label, bool available) {
  return available ? label : label + QStringLiteral(" is not mounted");
}

std::optional<QString> chipCount(std::optional<int> count) {
  if (!count || *count < 1) return std::nullopt;
  return QString::number(*count);
}

QString prompt(const std::optional<QString>& sourceName) {
  return sourceName ? QStringLiteral("Search ") + *sourceName : QStringLiteral("Search footage");
}

}  // namespace LibraryTexts
