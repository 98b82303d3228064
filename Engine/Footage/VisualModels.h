#pragma once
// The picture-search models on this computer: where they live, whether they
// are installed, the one shared install with its progress, and the warm-up
// that loads them before the first search needs them (the loading itself and
// the embedding calls are in VisualEmbedder.h).
//
// The install fetches three archives from the host named by the setting
// "qor.visualModels.url" (QOR_VISUAL_MODELS_URL wins; https only, plain http
// only to a loopback host), each checked against the size and SHA-256 digest
// this program pins for it before anything is unpacked. Without a host or a
// pinned digest it fails with notConfigured and sends no request. With the
// setting "qor.visualModels.folder" (a folder holding the same archives, as
// the conversion script's --archives writes them) the archives are copied
// from there instead of fetched, and checked the same way. Archives
// are listed before they are unpacked, with unzip into a staging folder;
// one holding a link, an absolute path or a ".." component is refused. An
// encoder is loaded and checked (VisualEncoders::load) before it takes its
// place. docs/visual-search.md says how the archives are made.
//
// A failed install is tried once per cause: until the host, the folder or
// the pins change, install() answers the same failure at once without
// trying (and without a log line); installAgain(), the user's own request,
// tries regardless. A relaunch tries again.
//
// Thread contract: every function may run on any thread; install() blocks
// and is never called on the main thread. The install itself (downloads,
// hashing, unzip, loading) runs on the one thread of the pool
// "qor.visualModels" (the job never renames it), which stops with the
// application object: a running install is then cancelled and its callers
// get an error.

#include "Platform/Vision/SubjectSegmenter.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace VisualModels {

// The settings an install is tried with: the archives' host and a folder
// holding the same archives (which wins when set).
inline const QString kHostKey = QStringLiteral("qor.visualModels.url");
inline const QString kFolderKey = QStringLiteral("qor.visualModels.folder");

// One downloadable archive with its pinned size and SHA-256 digest.
struct Artifact {
  QString name;    // file name, both on the host and in the models folder
  QString sha256;  // 64 lower-case hexadecimal characters; empty: not pinned yet
  qint64 bytes = 0;
  bool operator==(const Artifact&) const = default;
};

// The archives in the order they are fetched: "tokenizer.zip",
// "ImageEncoder.pt.zip", "TextEncoder.pt.zip", then the optional learned
// person matte kPersonModel. The person model is fetched with the others
// only when it is pinned; without a pin the install goes ahead without it.
QList<Artifact> artifacts();

// The learned person matte's file name, in the models folder as on the host:
// an ONNX network (SubjectSegmenter::LearnedModel says what it takes). This
// build pins none, so people are cut out by the classical detectors.
inline constexpr const char* kPersonModel = "PersonMatte.onnx";

// The installed person model with its pinned digest, for
// SubjectSegmenter::segment(), which checks the digest before it loads the
// file; absent when it is not pinned or not in the models folder.
std::optional<SubjectSegmenter::LearnedModel> personModel();

// The models folder, `AppPaths::dataRoot()/models/siglip2-ts1`, created
// (with its parents) on every read.
QString directory();

// Whether an install could start: a host this program may fetch from is set
// and every archive has its pinned digest. Without it install() answers
// notConfigured and sends nothing.
bool isConfigured();

// The pinned archives' bytes in all (what an install downloads at most).
qint64 downloadBytes();

// True when "ImageEncoder.pt", "TextEncoder.pt" and "tokenizer/tokenizer.json"
// are all in the models folder (existence only, in that order).
bool isInstalled();

// While an install runs, the share of the archives' bytes present and
// verified (0…1; absent until the first archive is in place); absent
// otherwise.
std::optional<double> downloadProgress();

// Whether an install runs now.
bool installing();

// The description of the last install's error; absent once an install
// succeeds or another starts.
std::optional<QString> lastFailure();

// Returns at once when installed; otherwise joins the install that runs or
// starts one, and returns when it has ended. Every caller of one install
// gets its outcome. An install that failed with the same host, folder and
// pins is not tried again: its error is thrown at once. Throws
// VisualSearchError.
void install();

// install() as the user asks for it (Settings): tries even when the same
// cause failed before.
void installAgain();
// installAgain() without waiting: starts an install (or leaves the running
// one), returns at once; the outcome shows in isInstalled(), lastFailure()
// and the notifier's changed(). For the main thread, which must not wait.
void startInstallAgain();

// The failure install() would answer at once without trying (the last
// install failed and nothing it was tried with has changed); absent while
// an install runs, when the models are installed, or when one may be tried.
std::optional<QString> knownFailure();

// Starts a background load of the models when they are installed and no
// warm-up has started yet; returns at once.
void warm();

// Tells its receivers that installing(), downloadProgress() or
// lastFailure() changed. Emitted on the install's thread; a receiver of
// another thread is called through its event loop.
class Notifier : public QObject {
  Q_OBJECT
 signals:
  void changed();
};
Notifier& notifier();

namespace testing {
// Replaces the pinned archives (tests pin their fixtures); empty restores
// the built-in list.
void setArtifacts(QList<Artifact> artifacts);
// The unzip program and its time limit; an empty program restores
// "/usr/bin/unzip" and five minutes.
void setUnzip(QString program, std::chrono::milliseconds timeLimit);
// The time limit of one archive's whole fetch; 0 restores the built-in one
// (two minutes plus the archive's size at 64 KiB a second).
void setFetchTimeLimit(std::chrono::milliseconds limit);
// What the application's end does: cancels the running install (its
// download, its unzip), waits for it, and refuses new ones.
void stop();
// Lets installs run again after stop(); forgets the last failure.
void resume();
// Callers of install() waiting for the install that runs (0 when none runs).
int callers();
}  // namespace testing

}  // namespace VisualModels
