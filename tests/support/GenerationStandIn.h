#pragma once
// The hosted sound service on the loopback stand-in: the "qor-audio" route
// answering each request with an MP3 of a scripted length (made once per
// length with the ffmpeg program, a sine tone at 128 kbit/s), scripted
// faults, latency and replies held open.
//
//   GenerationStandIn studio(backend);
//   studio.answerAudio(4.0);                        // every request
//   studio.enqueue(GenerationStandIn::fault(GenerationStandIn::Fault::html200));

#include "support/StandInBackend.h"

#include <QByteArray>
#include <QMap>
#include <QString>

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

 private:
  StandInBackend& backend_;
};
