#pragma once
// The hosted sound service on the loopback stand-in: the "qor-audio" route
// answering each request with an MP3 of a scripted length (made once per
// length with the ffmpeg program, a sine tone at 128 kbit/s), scripted
// faults, latency and replies held open; and the "qor-video" route: jobs
// submitted, polled and downloaded as MP4s of a scripted length.
//
//   GenerationStandIn studio(backend);
//   studio.answerAudio(4.0);                        // every request
//   studio.enqueue(GenerationStandIn::fault(GenerationStandIn::Fault::html200));

#include "support/StandInBackend.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class GenerationStandIn {
 public:
  static const QString kAudioRoute;  // "/functions/v1/qor-audio"

  enum class Fault {
    shortBody,      // 200 audio/mpeg with 1000 bytes
    jsonError200,   // 200 application/json; charset=utf-8 {"error": "..."}
    plain500,       // 500 text/plain
    list422,        // 422 {"detail": [{"msg": "..."}]}
    html200,        // 200 text/html page of more than 1000 bytes
    objectError400  // 400 {"error": {"message": "..."}}
  };

  explicit GenerationStandIn(StandInBackend& backend);

  // Answers every audio request without a queued reply with an MP3 of
  // `seconds`, its body written `latencyMs` after the head.
  void answerAudio(double seconds, int latencyMs = 0);
  void enqueue(StandInBackend::Reply reply);

  // An MP3 reply of `seconds` (Content-Type audio/mpeg).
  static StandInBackend::Reply audio(double seconds, int latencyMs = 0);
  static StandInBackend::Reply fault(Fault fault);
  // A 200 audio reply whose body never comes: the connection stays open.
  static StandInBackend::Reply held();
  // The text the JSON faults carry.
  static QString faultText();

  // The MP3 bytes of `seconds` of tone; empty when ffmpeg is missing.
  static QByteArray mp3(double seconds);

  QList<StandInBackend::Request> requests() const;

  // The parts of a multipart request by name (the file part under its name);
  // the action of a JSON or multipart request.
  static QMap<QString, QByteArray> formParts(const StandInBackend::Request& request);
  static QString action(const StandInBackend::Request& request);

  // ---- The video route ---------------------------------------------------
  static const QString kVideoRoute;  // "/functions/v1/qor-video"

  // The video service's jobs, changed by the test between calls. A submit
  // answers {"requestId": idPrefix + n} (n from 1); a status poll of an id
  // it issued answers IN_PROGRESS until its pollsToFinish-th poll, which
  // answers COMPLETED; an id it never issued, or a forgotten one, answers
  // {"status": "UNKNOWN"}; a download answers the MP4 of clipSeconds. Each
  // action's queued replies are answered first, in order.
  struct VideoJobs {
    int pollsToFinish = 1;
    double clipSeconds = 1;
    // The MP4 padded to exactly this size: by default past the 10,000 bytes
    // under which the client refuses a download (a real clip is larger).
    std::optional<qsizetype> downloadBytes = 20000;
    QString idPrefix = QStringLiteral("job-");
    QSet<QString> forgotten;
    QList<StandInBackend::Reply> submitReplies;
    QList<StandInBackend::Reply> statusReplies;
    QList<StandInBackend::Reply> downloadReplies;
    std::optional<StandInBackend::Reply> everyStatus;  // answers every poll when set

    int submits = 0;
    QHash<QString, int> polls;  // by id
  };
  // Serves the video route from the returned jobs.
  std::shared_ptr<VideoJobs> serveVideo();
  // The video route's requests, only those of `action` when given.
  QList<StandInBackend::Request> videoRequests(const QString& action = {}) const;

  // An MP4 of `seconds` (testsrc, 160x90, libx264), padded with a "free"
  // box to `exactBytes` when given (and it is larger); empty when ffmpeg is
  // missing.
  static QByteArray mp4(double seconds, std::optional<qsizetype> exactBytes = std::nullopt);
  // A 200 reply whose body never comes.
  static StandInBackend::Reply heldReply();

 private:
  StandInBackend& backend_;
};
