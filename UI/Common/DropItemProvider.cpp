#include "UI/Common/DropItemProvider.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>
#include <QTemporaryFile>

namespace {

// A file from the file manager: its URL, nothing else needed.
class FileItem : public DropItemProvider {
 public:
  explicit FileItem(QUrl url) : url_(std::move(url)) {}
  bool hasFileURLItem() const override { return true; }
  std::optional<FileURLItem> loadFileURLItem() override { return url_; }
  QStringList registeredTypes() const override { return {}; }
  void loadFileRepresentation(const QString&,
                              const std::function<void(std::optional<QString>)>& handler) override {
    handler(std::nullopt);
  }

 private:
  QUrl url_;
};

// Data dragged out of another application: its media formats' bytes.
class DataItem : public DropItemProvider {
 public:
  void add(const QString& type, QByteArray bytes) {
    if (types_.contains(type) || bytes.isEmpty()) return;
    types_.append(type);
    bytes_.append(std::move(bytes));
  }
  bool hasFileURLItem() const override { return false; }
  std::optional<FileURLItem> loadFileURLItem() override { return std::nullopt; }
  QStringList registeredTypes() const override { return types_; }
  void loadFileRepresentation(const QString& type,
                              const std::function<void(std::optional<QString>)>& handler) override {
    const qsizetype at = types_.indexOf(type);
    if (at < 0) return handler(std::nullopt);
    const QString suffix = QMimeDatabase().mimeTypeForName(type).preferredSuffix();
    // Owner-only (QTemporaryFile's default), removed when this returns.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/qor-drop-data-XXXXXX") +
                        (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
    if (!file.open() || file.write(bytes_.at(at)) != bytes_.at(at).size() || !file.flush())
      return handler(std::nullopt);
    handler(file.fileName());
  }

 private:
  QStringList types_;
  QList<QByteArray> bytes_;
};

bool isMediaFormat(const QString& format) {
  return format.startsWith(QLatin1String("image/")) || format.startsWith(QLatin1String("video/")) ||
         format.startsWith(QLatin1String("audio/"));
}

}  // namespace

DropItemProviders dropItemProviders(const QMimeData& mime) {
  DropItemProviders providers;
  bool webLinks = false;
  for (const QUrl& url : mime.urls()) {
    if (url.isLocalFile())
      providers.append(std::make_shared<FileItem>(url));
    else
      webLinks = true;
  }
  auto data = std::make_shared<DataItem>();
  for (const QString& format : mime.formats())
    if (isMediaFormat(format)) data->add(format, mime.data(format));
  if (mime.hasImage() && !data->registeredTypes().contains(QStringLiteral("image/png"))) {
    const QImage image = qvariant_cast<QImage>(mime.imageData());
    QByteArray png;
    QBuffer buffer(&png);
    if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"))
      data->add(QStringLiteral("image/png"), png);
  }
  if (webLinks || !data->registeredTypes().isEmpty()) providers.append(data);
  return providers;
}
