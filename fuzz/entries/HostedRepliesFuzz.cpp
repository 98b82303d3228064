// The hosted services' replies as their clients read them, once the
// transport has bounded them: the sound studio's body, the video service's
// submission and status answers, the mask route's refusals and results.
// Every reader either accepts the reply or ends with a sentence that is
// short and free of markup; what it accepts holds what it promises.

#include "Engine/Generation/AudioGen.h"
#include "Engine/Generation/VideoGen.h"
#include "Engine/Subject/SubjectTracker.h"
#include "fuzz/FuzzTargets.h"
#include "Platform/HostedCall.h"
#include "Platform/Media/AudioSniff.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace {

using QorFuzz::check;

// The sentence a reader ends with: said, at most the cleaned length, and no
// markup left in it.
bool shortAndPlain(const QString& text) {
  return !text.isEmpty() && text.size() <= HostedCall::kErrorTextLimit && !text.contains(u'<') &&
         !text.contains(u'>');
}

QByteArray bytesOf(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

}  // namespace

int QorFuzz::hostedSoundReply(const uint8_t* data, size_t size) {
  const QByteArray body = bytesOf(data, size);
  struct Reading {
    int status;
    QByteArray type;
  };
  for (const Reading& r : {Reading{200, "audio/mpeg"}, Reading{200, "application/json"},
                           Reading{500, "application/json"}}) {
    AudioGen::Reply reply;
    reply.status = r.status;
    reply.contentType = r.type;
    reply.body = body;
    const Result<void> judged = AudioGen::validateAudio(reply);
    if (judged) {
      check(r.status == 200 && !r.type.contains("json"), "only a 200 that is not JSON is a sound");
      check(body.size() > 1000, "a kept sound is longer than 1,000 bytes");
      check(AudioSniff::isAudio(body), "a kept sound probes as a sound file");
    } else {
      check(shortAndPlain(judged.error().reason), "a refused sound says why, short and plain");
    }
  }
  return 0;
}

int QorFuzz::hostedVideoReply(const uint8_t* data, size_t size) {
  const QByteArray body = bytesOf(data, size);
  for (const int status : {200, 201, 422, 500}) {
    const VideoGen::SubmitAnswer answer = VideoGen::readSubmitAnswer(status, body);
    check(answer.requestId.isEmpty() != answer.failure.isEmpty(),
          "a submission gives an id or a failure");
    if (!answer.failure.isEmpty())
      check(shortAndPlain(answer.failure), "a failed submission says why, short and plain");
    if (!answer.requestId.isEmpty()) check(status < 300, "only a 2xx answer gives an id");
  }
  const VideoGen::PollAnswer poll = VideoGen::readPollAnswer(body);
  check((poll.state == VideoGen::PollState::failed) == !poll.failure.isEmpty(),
        "a failed status and only that carries a sentence");
  if (poll.state == VideoGen::PollState::failed)
    check(shortAndPlain(poll.failure), "a failed status says why, short and plain");
  return 0;
}

int QorFuzz::hostedMaskReply(const uint8_t* data, size_t size) {
  const QByteArray body = bytesOf(data, size);
  check(shortAndPlain(SubjectTracker::routeFailure(500, body)),
        "a refused route call says why, short and plain");
  // A proxy of a few small pictures, its shape taken from the input.
  const qsizetype frames = qsizetype(size % 7);
  const QSize picture(1 + int(size % 13), 1 + int(size % 5));
  const SubjectTracker::ResultReading read = SubjectTracker::readResult(body, frames, picture);
  if (!read.error.isEmpty()) {
    check(read.frames.isEmpty() && read.withSubject == 0, "a refused result holds no frame");
    check(read.error.size() <= 300 &&
              (read.error.startsWith(QStringLiteral("Unreadable")) || shortAndPlain(read.error)),
          "a refused result says why, short");
    return 0;
  }
  check(read.frames.size() == read.subject.size(), "each frame read says whether it shows one");
  int withSubject = 0;
  qsizetype last = -1;
  for (qsizetype k = 0; k < read.frames.size(); ++k) {
    const qsizetype i = read.frames[k];
    check(i > last && i < frames && i < read.rle.size(), "frames in order, within the proxy");
    last = i;
    bool subject = false;
    const QImage matte = SubjectTracker::matteFromRle(read.rle.at(i), picture, &subject);
    check(!matte.isNull() && matte.size() == picture, "a frame read makes its matte");
    check(subject == read.subject[k],
          "the matte shows the subject exactly when the reading says so");
    if (subject) ++withSubject;
  }
  check(withSubject == read.withSubject, "the frames with the subject are counted");
  return 0;
}
