#include "Engine/Export/Exporter.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>

QList<Exporter::Format> Exporter::allFormats() {
  return {Format::mp4H264, Format::hevc, Format::movH264, Format::prores422, Format::audioM4A};
}

QList<Exporter::Resolution> Exporter::allResolutions() {
  return {Resolution::hd720, Resolution::hd1080, Resolution::uhd4k, Resolution::canvas};
}

QString Exporter::rawValue(Format format) {
  switch (format) {
    case Format::mp4H264:
      return QStringLiteral("mp4-h264");
    case Format::hevc:
      return QStringLiteral("mp4-hevc");
    case Format::movH264:
      return QStringLiteral("mov-h264");
    case Format::prores422:
      return QStringLiteral("mov-prores");
    case Format::audioM4A:
      return QStringLiteral("m4a");
  }
  return {};
}

QString Exporter::rawValue(Resolution resolution) {
  switch (resolution) {
    case Resolution::hd720:
      return QStringLiteral("720p");
    case Resolution::hd1080:
      return QStringLiteral("1080p");
    case Resolution::uhd4k:
      return QStringLiteral("4K");
    case Resolution::canvas:
      return QStringLiteral("Canvas");
  }
  return {};
}

std::optional<Exporter::Format> Exporter::formatFromRaw(const QString& raw) {
  for (Format f : allFormats())
    if (rawValue(f) == raw) return f;
  return std::nullopt;
}

std::optional<Exporter::Resolution> Exporter::resolutionFromRaw(const QString& raw) {
  for (Resolution r : allResolutions())
    if (rawValue(r) == raw) return r;
  return std::nullopt;
}

QString Exporter::fileExtension(Format format) {
  switch (format) {
    case Format::mp4H264:
    case Format::hevc:
      return QStringLiteral("mp4");
    case Format::movH264:
    case Format::prores422:
      return QStringLiteral("mov");
    case Format::audioM4A:
      return QStringLiteral("m4a");
  }
  return {};
}

QSizeF Exporter::renderSize(Resolution resolution, QSizeF canvas) {
  double target = 0;
  switch (resolution) {
    case Resolution::hd720:
      target = 720;
      break;
    case Resolution::hd1080:
      target = 1080;
      break;
    case Resolution::uhd4k:
      target = 2160;
      break;
    case Resolution::canvas:
      return canvas;
  }
  const double shortSide = std::min(canvas.width(), canvas.height());
  if (!(shortSide > 0)) return canvas;
  const double scale = target / shortSide;
  auto even = [scale](double side) { return 2.0 * std::round(side * scale / 2.0); };
  return {even(canvas.width()), even(canvas.height())};
}

QString Exporter::defaultDirectory() {
  const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  if (!movies.isEmpty()) return movies;
  return QDir::tempPath();
}

Exporter::Exporter(QObject* parent) : QObject(parent) {}

Exporter::~Exporter() = default;

QCoro::Task<void> Exporter::exportProject(ProjectState, Format, Resolution, QUrl) {
  lastError_ = QStringLiteral("Export failed: this build cannot export yet");
  emit changed();
  co_return;
}

void Exporter::cancel() {}
