#pragma once
// The install procedure of the picture-search models, run by
// VisualModels::install() on its own thread: fetch and verify each archive,
// unpack it into a staging folder after its listing passed, load and check
// each encoder, move the results into the models folder.
//
// Thread contract: run() on one worker thread with no event loop running
// (it spins local ones); Interrupt::fire() on any thread.

#include "Engine/Footage/VisualModels.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <mutex>

namespace VisualModelsInstall {

// Stops a running install: fire() sets the flag and calls the hook that the
// step in progress (a download, an unzip) registered, if any.
class Interrupt {
 public:
  void fire();
  bool fired() const;

  // Registers `hook` for as long as the guard lives; calls it at once when
  // fire() came already.
  class Hook {
   public:
    Hook(Interrupt& interrupt, std::function<void()> hook);
    ~Hook();
    Hook(const Hook&) = delete;
    Hook& operator=(const Hook&) = delete;

   private:
    Interrupt& interrupt_;
  };

 private:
  mutable std::mutex lock_;  // guards both below
  bool fired_ = false;
  std::function<void()> hook_;
};

struct Plan {
  QString folder;  // the models folder, existing
  QUrl host;       // where the archives are; checked by hostURL()
  // When set, a local folder holding the archives: each is copied from
  // there instead of fetched (host unused), then checked the same way.
  QString sourceFolder;
  QList<VisualModels::Artifact> artifacts;
  QString unzipProgram;
  std::chrono::milliseconds unzipTimeLimit{0};
  // How long the fetch of one archive (its redirects included) may take in
  // all; 0: two minutes plus the archive's pinned size at 64 KiB a second.
  // Apart from it, a fetch that receives nothing for 60 s fails.
  std::chrono::milliseconds fetchTimeLimit{0};
};

// The setting's host when it is usable: https, or plain http to a loopback
// host; no user name or password in it.
std::optional<QUrl> hostURL(const QString& text);

// An archive's address: the host with `name` appended as one path component.
QUrl archiveURL(const QUrl& host, const QString& name);

// True when every archive the install needs is in `artifacts` with a pinned
// size and digest (the person model is optional).
bool pinned(const QList<VisualModels::Artifact>& artifacts);

// The artifact has a size and a 64-digit lower-case hexadecimal digest.
bool isPinned(const VisualModels::Artifact& artifact);

// The whole procedure; `progress` gets each new verified share of the bytes.
// An optional artifact that is not pinned is neither fetched nor counted.
// Throws VisualSearchError (a fired interrupt: io "…stopped").
void run(const Plan& plan, Interrupt& interrupt, const std::function<void(double)>& progress);

// The file has the archive's size and SHA-256 digest (read 4 MiB at a time).
bool fileMatches(const QString& path, const VisualModels::Artifact& artifact,
                 const Interrupt* interrupt = nullptr);

}  // namespace VisualModelsInstall
