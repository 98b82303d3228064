#include "Engine/Footage/VisualModelsInstall.h"

#include "Platform/AppPaths.h"
#include "Platform/BoundedRead.h"
#include "Platform/ChildProcess.h"
#include "Platform/FileSystem.h"
#include "Platform/Vision/VisualEncoder.h"
#include "Platform/Vision/VisualSearchError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace VisualModelsInstall {

using VisualModels::Artifact;

namespace {

const QString kTokenizer = QStringLiteral("tokenizer.zip");
const QString kEncoders[] = {QStringLiteral("ImageEncoder"), QStringLiteral("TextEncoder")};
constexpr qint64 kChunk = 4 << 20;
// A download that receives nothing for this long fails.
constexpr int kTransferTimeoutMs = 60000;
// Without a time limit in the plan, a fetch may take two minutes plus its
// archive's size at this many bytes a second (64 KiB: a slow line's pace).
constexpr qint64 kSlowestFetchRate = 64 * 1024;

VisualSearchError stopped() {
  return VisualSearchError::io(
      QStringLiteral("Visual search models are not installed: the application is closing."));
}

void throwIfFired(const Interrupt& interrupt) {
  if (interrupt.fired()) throw stopped();
}

const Artifact* find(const QList<Artifact>& artifacts, const QString& name) {
  for (const Artifact& a : artifacts)
    if (a.name == name) return &a;
  return nullptr;
}

bool isLoopbackHost(const QString& host) {
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

bool allowedURL(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
  if (url.scheme() == u"https") return true;
  return url.scheme() == u"http" && isLoopbackHost(url.host());
}

// A link is removed itself; removeRecursively() would empty what it points at.
void removeFolder(const QString& path) {
  if (QFileInfo(path).isSymLink())
    QFile::remove(path);
  else
    QDir(path).removeRecursively();
}

// ---- downloading --------------------------------------------------------------

constexpr int kMostRedirects = 5;

// The whole fetch of one archive, its redirects included, ends by then.
std::chrono::milliseconds fetchTimeLimit(const Plan& plan, const Artifact& artifact) {
  if (plan.fetchTimeLimit.count() > 0) return plan.fetchTimeLimit;
  return std::chrono::minutes(2) + std::chrono::seconds(artifact.bytes / kSlowestFetchRate);
}

// Fetches the archive into `destination` (replaced only by a complete 200
// answer). Only a 200 answer's body is read: any other is judged by its head
// and dropped there, a redirect too (followed, by hand, only to an address
// the setting itself could name). A body longer than the pinned size is cut
// short and dropped; a fetch past its time limit is dropped.
void download(QNetworkAccessManager& network, QUrl url, const Artifact& artifact,
              const QString& destination, const std::chrono::milliseconds timeLimit,
              Interrupt& interrupt) {
  const QString partial = destination + QStringLiteral(".download");
  QFile file(partial);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw VisualSearchError::io(file.errorString());
  AppPaths::keepPrivate(partial);
  auto fail = [&](const VisualSearchError& e) {
    file.close();
    QFile::remove(partial);
    throw e;
  };
  QElapsedTimer clock;
  clock.start();

  for (int hop = 0;; ++hop) {
    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QEventLoop loop;
    const std::unique_ptr<QNetworkReply> owned(network.get(request));
    QNetworkReply* const reply = owned.get();
    BoundedRead::Options limits;
    limits.cap = artifact.bytes;
    limits.deadline =
        std::chrono::milliseconds(std::max<qint64>(0, timeLimit.count() - clock.elapsed()));
    limits.keeps = [](int status) { return status == 200; };
    limits.sink = &file;
    limits.readBufferBytes = kChunk;
    BoundedRead read(*reply, std::move(limits));
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    {
      Interrupt::Hook hook(interrupt, [reply] {
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
      });
      if (!reply->isFinished()) loop.exec();
    }
    read.end();
    const int status = read.status();
    if (interrupt.fired()) fail(stopped());
    using Dropped = BoundedRead::Dropped;
    switch (read.dropped()) {
      case Dropped::deadline:
        fail(VisualSearchError::io(
            QStringLiteral("Could not download %1: the host took too long to send it.")
                .arg(artifact.name)));
        break;
      case Dropped::writeFailed:
        fail(VisualSearchError::io(read.writeError()));
        break;
      case Dropped::tooLarge:
        QFile::remove(destination);
        fail(VisualSearchError::corruptDownload(artifact.name));
        break;
      case Dropped::head:
      case Dropped::refusalCut:
      case Dropped::cancelled:
      case Dropped::no:
        break;
    }
    if (status >= 300 && status < 400 && status != 304) {
      const QUrl next = url.resolved(QUrl(QString::fromUtf8(reply->rawHeader("Location"))));
      if (hop >= kMostRedirects || !allowedURL(next))
        fail(VisualSearchError::downloadFailed(artifact.name));
      url = next;
      continue;
    }
    if (status != 0 && status != 200) fail(VisualSearchError::downloadFailed(artifact.name));
    // The transport's own words, with the archive they were about.
    if (reply->error() != QNetworkReply::NoError)
      fail(VisualSearchError::io(
          QStringLiteral("Could not download %1: %2.").arg(artifact.name, reply->errorString())));
    if (status != 200) fail(VisualSearchError::downloadFailed(artifact.name));
    break;
  }
  if (!file.flush()) fail(VisualSearchError::io(file.errorString()));
  file.close();
  QString moveError;
  if (!FileSystem::renameReplacing(partial, destination, &moveError)) {
    QFile::remove(partial);
    throw VisualSearchError::io(moveError);
  }
}

// Copies the archive from the user's folder into `destination` (replaced only
// by a complete copy no longer than the pinned size).
void copyFromFolder(const QString& folder, const Artifact& artifact, const QString& destination,
                    Interrupt& interrupt) {
  const QString from = QDir(folder).filePath(artifact.name);
  QFile source(from);
  if (!QFileInfo(from).isFile() || !source.open(QIODevice::ReadOnly))
    throw VisualSearchError::io(
        QStringLiteral("%1 holds no %2 that qor can read.").arg(folder, artifact.name));
  if (source.size() != artifact.bytes)
    throw VisualSearchError::io(
        QStringLiteral("%1 in %2 is not the archive this build checks for (its size differs).")
            .arg(artifact.name, folder));
  const QString partial = destination + QStringLiteral(".download");
  QFile file(partial);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw VisualSearchError::io(file.errorString());
  AppPaths::keepPrivate(partial);
  QByteArray chunk(kChunk, Qt::Uninitialized);
  for (;;) {
    if (interrupt.fired()) {
      file.close();
      QFile::remove(partial);
      throw stopped();
    }
    const qint64 read = source.read(chunk.data(), kChunk);
    if (read < 0 || (read > 0 && file.write(chunk.constData(), read) != read)) {
      const QString why = read < 0 ? source.errorString() : file.errorString();
      file.close();
      QFile::remove(partial);
      throw VisualSearchError::io(why);
    }
    if (read == 0) break;
  }
  if (!file.flush()) {
    const QString why = file.errorString();
    file.close();
    QFile::remove(partial);
    throw VisualSearchError::io(why);
  }
  file.close();
  QString moveError;
  if (!FileSystem::renameReplacing(partial, destination, &moveError)) {
    QFile::remove(partial);
    throw VisualSearchError::io(moveError);
  }
}

// ---- unpacking -----------------------------------------------------------------

// Runs unzip with `arguments`; throws on a failure that is not the
// archive's (no unzip, a stop) and answers false on the archive's.
bool unzip(const Plan& plan, const QStringList& arguments, Interrupt& interrupt,
           QByteArray* output = nullptr) {
  ChildProcess::Options options;
  options.timeLimit = plan.unzipTimeLimit;
  options.keepOutput = output != nullptr;
  ChildProcess child(plan.unzipProgram, arguments, options);
  ChildProcess::Result result;
  {
    Interrupt::Hook hook(interrupt, [&child] { child.cancel(); });
    result = child.run();
  }
  if (interrupt.fired()) throw stopped();
  if (result.ending == ChildProcess::Ending::failedToStart)
    throw VisualSearchError::io(
        QStringLiteral("Could not run %1: %2").arg(plan.unzipProgram, result.error));
  if (output) *output = result.output;
  return result.succeeded();
}

// A name unzip may write inside the destination and nowhere else.
bool safeName(const QByteArray& name) {
  if (name.isEmpty() || name.startsWith('/') || name.contains('\\')) return false;
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  for (const QByteArray& part : name.split('/'))
    if (part == "..") return false;
  return true;
}

// The archive's entries, from its own listing, hold nothing that could write
// outside the destination: no absolute or ".." path, no link, device, pipe
// or socket.
bool safeListing(const Plan& plan, const QString& archive, Interrupt& interrupt) {
  QByteArray names, lines;
  if (!unzip(plan, {QStringLiteral("-Z1"), archive}, interrupt, &names)) return false;
  if (!unzip(plan,
             {QStringLiteral("-Z"), QStringLiteral("-s"), QStringLiteral("--h"),
              QStringLiteral("--t"), archive},
             interrupt, &lines))
    return false;
  QList<QByteArray> nameList = names.split('\n');
  QList<QByteArray> lineList = lines.split('\n');
  if (nameList.endsWith(QByteArray())) nameList.removeLast();
  if (lineList.endsWith(QByteArray())) lineList.removeLast();
  if (nameList.isEmpty() || nameList.size() != lineList.size()) return false;
  for (qsizetype i = 0; i < nameList.size(); ++i) {
    const QByteArray& name = nameList[i];
    const QByteArray& line = lineList[i];
    if (!safeName(name)) return false;
    // "-rw-r--r--  3.0 unx     1234 bx defN 24-Jan-01 12:00 name": the
    // type letter of the mode, then the name at the end.
    if (line.size() <= name.size() + 10 || !line.endsWith(' ' + name)) return false;
    if (QByteArray("lbcps").contains(line.at(0))) return false;
  }
  return true;
}

// Nothing in the unpacked tree is a link or anything but files and folders.
bool plainTree(const QString& folder) {
  QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
  while (walk.hasNext()) {
    walk.next();
    const QFileInfo info = walk.fileInfo();
    if (info.isSymLink() || (!info.isDir() && !info.isFile())) return false;
  }
  return true;
}

// Unpacks `archive` (a verified file of the models folder) into the empty
// folder `stage`. corruptDownload when unzip fails or the archive holds an
// entry that could land outside `stage`.
void unpack(const Plan& plan, const QString& name, const QString& stage, Interrupt& interrupt) {
  const QString archive = plan.folder + QLatin1Char('/') + name;
  removeFolder(stage);
  if (!AppPaths::makeFolder(stage))
    throw VisualSearchError::io(QStringLiteral("Could not make the folder %1").arg(stage));
  if (!safeListing(plan, archive, interrupt)) throw VisualSearchError::corruptDownload(name);
  if (!unzip(plan,
             {QStringLiteral("-o"), QStringLiteral("-q"), archive, QStringLiteral("-d"), stage},
             interrupt))
    throw VisualSearchError::corruptDownload(name);
  if (!plainTree(stage)) throw VisualSearchError::corruptDownload(name);
}

bool isPlainFile(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() && !info.isSymLink();
}

// Removes its folder on every way out.
struct Staging {
  QString path;
  ~Staging() { removeFolder(path); }
};

void placeTokenizer(const Plan& plan, Interrupt& interrupt) {
  const Staging stage{plan.folder + QStringLiteral("/stage-tokenizer")};
  unpack(plan, kTokenizer, stage.path, interrupt);
  const QString unpacked = stage.path + QStringLiteral("/tokenizer");
  if (!isPlainFile(unpacked + QStringLiteral("/tokenizer.json")))
    throw VisualSearchError::corruptDownload(kTokenizer);
  const QString target = plan.folder + QStringLiteral("/tokenizer");
  removeFolder(target);
  QFile::remove(target);
  if (!QDir().rename(unpacked, target))
    throw VisualSearchError::io(QStringLiteral("Could not move the tokenizer into %1").arg(target));
  AppPaths::keepPrivate(target + QStringLiteral("/tokenizer.json"));
}

void placeEncoder(const Plan& plan, const QString& encoder, Interrupt& interrupt) {
  const QString file = encoder + QStringLiteral(".pt");
  const QString archive = file + QStringLiteral(".zip");
  const Staging stage{plan.folder + QStringLiteral("/stage-") + encoder};
  unpack(plan, archive, stage.path, interrupt);
  const QString unpacked = stage.path + QLatin1Char('/') + file;
  if (!isPlainFile(unpacked)) throw VisualSearchError::corruptDownload(archive);
  {
    // Loading is the check that the file is a model of the right kind; the
    // embedder loads it again when it is first needed.
    const std::unique_ptr<VisualEncoder> loaded = VisualEncoders::load(unpacked);
    const QString input =
        encoder == kEncoders[0] ? QStringLiteral("image") : QStringLiteral("tokens");
    if (!loaded || loaded->info().input != input)
      throw VisualSearchError::model(file + QStringLiteral(" does not take ") + input);
  }
  throwIfFired(interrupt);
  const QString target = plan.folder + QLatin1Char('/') + file;
  QString moveError;
  if (!FileSystem::renameReplacing(unpacked, target, &moveError))
    throw VisualSearchError::io(moveError);
  AppPaths::keepPrivate(target);
}

}  // namespace

// ---- Interrupt ----------------------------------------------------------------

void Interrupt::fire() {
  std::lock_guard guard(lock_);
  fired_ = true;
  if (hook_) hook_();
}

bool Interrupt::fired() const {
  std::lock_guard guard(lock_);
  return fired_;
}

Interrupt::Hook::Hook(Interrupt& interrupt, std::function<void()> hook) : interrupt_(interrupt) {
  std::lock_guard guard(interrupt_.lock_);
  if (interrupt_.fired_) hook();
  interrupt_.hook_ = std::move(hook);
}

Interrupt::Hook::~Hook() {
  std::lock_guard guard(interrupt_.lock_);
  interrupt_.hook_ = nullptr;
}

// ---- the procedure ------------------------------------------------------------

std::optional<QUrl> hostURL(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  const QUrl url(text, QUrl::StrictMode);
  if (!allowedURL(url)) return std::nullopt;
  return url;
}

QUrl archiveURL(const QUrl& host, const QString& name) {
  QUrl url = host;
  QString path = url.path();
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  url.setPath(path + name);
  return url;
}

bool isPinned(const Artifact& artifact) {
  static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
  return artifact.bytes > 0 && digest.match(artifact.sha256).hasMatch();
}

bool pinned(const QList<Artifact>& artifacts) {
  const QString needed[] = {kTokenizer, kEncoders[0] + QStringLiteral(".pt.zip"),
                            kEncoders[1] + QStringLiteral(".pt.zip")};
  for (const QString& name : needed) {
    const Artifact* a = find(artifacts, name);
    if (!a || !isPinned(*a)) return false;
  }
  return true;
}

bool fileMatches(const QString& path, const Artifact& artifact, const Interrupt* interrupt) {
  const QFileInfo info(path);
  if (!info.isFile() || info.size() != artifact.bytes) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  QByteArray chunk(kChunk, Qt::Uninitialized);
  for (;;) {
    if (interrupt && interrupt->fired()) return false;
    const qint64 read = file.read(chunk.data(), kChunk);
    if (read <= 0) break;
    hash.addData(QByteArrayView(chunk.constData(), read));
  }
  return QString::fromLatin1(hash.result().toHex()) == artifact.sha256;
}

void run(const Plan& plan, Interrupt& interrupt, const std::function<void(double)>& progress) {
  throwIfFired(interrupt);
  // The learned person matte is optional: without a pin it is left out.
  QList<Artifact> fetched;
  for (const Artifact& a : plan.artifacts)
    if (a.name != QLatin1String(VisualModels::kPersonModel) || isPinned(a)) fetched.append(a);
  qint64 total = 0;
  for (const Artifact& a : fetched) total += a.bytes;
  qint64 present = 0;
  {
    // Made and dropped on this thread; its replies never leave it.
    QNetworkAccessManager network;
    for (const Artifact& a : fetched) {
      const QString destination = plan.folder + QLatin1Char('/') + a.name;
      if (!fileMatches(destination, a, &interrupt)) {
        throwIfFired(interrupt);
        if (!plan.sourceFolder.isEmpty())
          copyFromFolder(plan.sourceFolder, a, destination, interrupt);
        else
          download(network, archiveURL(plan.host, a.name), a, destination, fetchTimeLimit(plan, a),
                   interrupt);
        if (!fileMatches(destination, a, &interrupt)) {
          throwIfFired(interrupt);
          QFile::remove(destination);
          if (!plan.sourceFolder.isEmpty())
            throw VisualSearchError::io(
                QStringLiteral("%1 in %2 is not the archive this build checks for (its SHA-256 "
                               "differs).")
                    .arg(a.name, plan.sourceFolder));
          throw VisualSearchError::corruptDownload(a.name);
        }
      }
      present += a.bytes;
      progress(double(present) / double(total));
    }
  }
  try {
    placeTokenizer(plan, interrupt);
    for (const QString& encoder : kEncoders) placeEncoder(plan, encoder, interrupt);
  } catch (const VisualSearchError& e) {
    // An archive refused at its listing or its contents is dropped, so the
    // next install fetches it again as the message says.
    if (e.kind() == VisualSearchError::Kind::corruptDownload)
      QFile::remove(plan.folder + QLatin1Char('/') + e.payload());
    throw;
  }
  for (const QString& encoder : kEncoders)
    QFile::remove(plan.folder + QLatin1Char('/') + encoder + QStringLiteral(".pt.zip"));
}

}  // namespace VisualModelsInstall
