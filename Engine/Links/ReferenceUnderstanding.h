#pragma once
// Understanding a video by a hosted video model: a short excerpt of a local
// file, one question asked about a source (a web video or a file), and the
// shot map of a source (what each shot shows, with the model's own times).
//
// This build has no route to a hosted understanding service, so its
// services are the least ones and the module reports itself unconfigured
// from launch: `unconfiguredThisSession()` starts true, `watch` and
// `understand` send nothing and throw kNotConfigured, `excerpt` throws
// kNoExcerpt. Callers
// check the flag first and use their own fallback. Both services are
// replaceable (`services()`): the wiring that brings a real service installs
// it and clears the flag; tests install fakes the same way.
//
// Errors are thrown as ReferenceUnderstanding::Failure, whose what() is the
// sentence for the user.
//
// Thread contract: `services()` is set up on the main thread before use;
// `excerpt` and `watch` are called and resume on the main thread. The flag
// is readable and settable from any thread.

#include "Engine/MeasureRecords/Shot.h"
#include "Engine/MeasureRecords/ShotMap.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

namespace ReferenceUnderstanding {

inline const QString kNoExcerpt = QStringLiteral("Couldn't prepare that window of the clip.");
inline const QString kNotConfigured =
    QStringLiteral("The video understanding service is not configured in this build.");
inline const QString kNoAssessment = QStringLiteral("The watch pass returned no assessment.");
// The note a reference analysis carries while understanding is unavailable.
inline const QString kUnavailableNote = QStringLiteral(
    "Content understanding isn't available in this build; only measurements are available.");

struct Failure : std::exception {
  explicit Failure(QString message);
  QString message;
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QByteArray utf8_;
};

// What to understand.
struct Source {
  enum class Kind { youtube, file };
  Kind kind = Kind::file;
  QUrl url;
  static Source youtube(QUrl url) { return {Kind::youtube, std::move(url)}; }
  static Source file(QUrl url) { return {Kind::file, std::move(url)}; }
  bool operator==(const Source&) const = default;
};

// One answer of the service.
struct WatchAnswer {
  QString status;
  QString assessment;   // trimmed, never empty
  bool cached = false;  // the service answered from its own cache
  bool operator==(const WatchAnswer&) const = default;
};

// The shot map of a source and whether the service answered from its cache.
struct Understood {
  StyleReference::ShotMap map;
  bool cached = false;
  bool operator==(const Understood&) const = default;
};

struct Services {
  // Writes the from…to seconds of a local file as a 960 × 540 MP4 in the
  // temporary folder (reused for the same window of an unchanged file) and
  // returns its URL.
  std::function<QCoro::Task<QUrl>(QUrl url, double from, double to)> excerpt;
  // One question about `source`; throws the service's failures and
  // kNoAssessment for a reply without a non-empty "assessment".
  std::function<QCoro::Task<WatchAnswer>(Source source, QString question)> watch;
  // The shot map of `source`, given the measured shots (may be empty) and
  // duration when known; throws the service's failures.
  std::function<QCoro::Task<Understood>(Source source, QList<StyleReference::Shot> shots,
                                        std::optional<double> duration)>
      understand;
};

// The services in use; they start as the least ones.
Services& services();
// The services of a build without a hosted understanding route.
Services leastServices();

QCoro::Task<QUrl> excerpt(QUrl url, double from, double to);
QCoro::Task<WatchAnswer> watch(Source source, QString question);
QCoro::Task<Understood> understand(Source source, QList<StyleReference::Shot> shots,
                                   std::optional<double> duration);

// Set once the service has said it is not configured; true from launch in
// this build (no route exists).
bool unconfiguredThisSession();
void setUnconfiguredThisSession(bool unconfigured);

// Whether hosted understanding can be used now: false while
// unconfiguredThisSession() holds. (No sign-in exists in this build, so a
// configured service is available.)
bool isAvailable();
// kUnavailableNote while understanding is unavailable, else "".
QString availabilityNote();

}  // namespace ReferenceUnderstanding
