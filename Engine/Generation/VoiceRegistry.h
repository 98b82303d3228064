#pragma once
// The learned-voice registry: the voices the hosted voice service cloned from
// the user's own speech, kept for every project on this computer, and the
// speech samples sent for them.
//
//   <data folder>/voices.json     one JSON array of GlobalVoice objects; the
//                                 first is the user's current voice
//   <data folder>/voice-samples   copies of the samples sent to the service
//   <data folder>/voices-withdrawn.json
//                                 one JSON array of the voice ids whose
//                                 cloning consent was withdrawn
//
// Withdrawn voices: removeAll() (the settings' Revoke) adds the voice id of
// every entry it forgets, and of every entry the set-aside catalogue names,
// to the withdrawn list before it empties the catalogue, so projects that
// still hold such a voice refuse to speak with it (isWithdrawn). Only a
// registerVoice() of an id takes it off again: the voice was learned anew
// after a new yes. A missing or unreadable list reads as empty.
//
// The catalogue is read entry by entry: an entry that lacks one of its seven
// keys or holds a value of the wrong type is skipped and logged, the others
// are read. "createdAt" reads with or without fractional seconds and is
// written in whole seconds with the "Z" suffix. A file that is missing reads
// as empty.
//
// Danger: a catalogue that could not be read whole (not JSON, not an array,
// an entry skipped, the file unreadable) is never silently rewritten. Before
// the next write replaces it, its bytes are kept as "voices.json.bad" (the
// one before is replaced); when that fails the write is refused and the
// catalogue stays as it was.
//
// Writes go through AtomicFile, pretty-printed, keys in sorted order. The
// entries are held in memory: read from the file at first use, and after
// each change, which reads the file anew, changes it and writes it in one
// call. Views read entries() and follow changed(); none reads the file.
//
// Main thread only.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

struct GlobalVoice {
  QUuid id = QUuid::createUuid();
  QString name;     // the display name, e.g. "Your voice"
  QString voiceId;  // the hosted service's id of the cloned voice; the entry's key
  QDateTime createdAt = wholeSecondsNow();  // UTC, whole seconds
  QStringList sourceNames;                  // the clips whose speech went in, repeats kept
  double sampleSeconds = 0;                 // seconds of sample audio sent
  QStringList sampleFiles;                  // file names in the samples folder, in order

  bool operator==(const GlobalVoice&) const = default;

  static QDateTime wholeSecondsNow();
  QJsonObject toJson() const;
  // The entry in `value`; none, with the failing key in `error` (may be
  // null), when a key is missing or has the wrong type.
  static std::optional<GlobalVoice> fromJson(const QJsonValue& value, QString* error = nullptr);
};

class VoiceRegistry : public QObject {
  Q_OBJECT

 public:
  static inline const QString kCatalogueName = QStringLiteral("voices.json");
  static inline const QString kSetAsideName = QStringLiteral("voices.json.bad");
  static inline const QString kSamplesName = QStringLiteral("voice-samples");
  static inline const QString kWithdrawnName = QStringLiteral("voices-withdrawn.json");

  // The one sentence for a cloned voice refused because its consent was
  // withdrawn; `voiceName` is the name the project or the take knows it by
  // (empty: not named).
  static QString withdrawnText(const QString& voiceName = {});

  // The registry of the application's data folder (AppPaths::dataRoot()).
  static VoiceRegistry& shared();

  // A registry over `folder`, which holds the catalogue and the samples
  // folder (made when a write needs it).
  explicit VoiceRegistry(QString folder, QObject* parent = nullptr);

  QString cataloguePath() const;
  QString setAsidePath() const;
  QString withdrawnPath() const;
  // The samples folder, created (with its parents) on every call.
  QString samplesDirectory() const;

  // Every learned voice, in file order; the file is read at the first call
  // only (see reload()).
  const QList<GlobalVoice>& entries() const;
  // The first entry: the user's current voice; none when empty.
  std::optional<GlobalVoice> yourVoice() const;
  // The entry whose `voiceId` is `voiceId`; none when there is none.
  std::optional<GlobalVoice> find(const QString& voiceId) const;
  bool isEmpty() const { return entries().isEmpty(); }
  // The voice ids whose cloning consent was withdrawn (see above), in the
  // order they were withdrawn; read from the file at the first call.
  const QStringList& withdrawn() const;
  bool isWithdrawn(const QString& voiceId) const;

  // Adds `voice` first, replacing every entry with its `voiceId` (whatever
  // their ids), and takes its id off the withdrawn list. False when the
  // catalogue could not be written.
  bool registerVoice(const GlobalVoice& voice);

  // Adds one sample to the first entry with `voiceId`: `seconds` to its
  // sample seconds, the last path component of `file` to its sample files
  // and `sourceName` to its source names (also when listed). The entry keeps
  // its place. False, with the file untouched, when no entry has the id or
  // the write failed.
  bool recordSample(const QString& voiceId, double seconds, const QString& file,
                    const QString& sourceName);

  // Forgets every learned voice: their voice ids join the withdrawn list,
  // the catalogue becomes "[]", a set-aside catalogue is deleted, and every
  // item in the samples folder is deleted (the folder stays). False when
  // something could not be deleted or written; what could be is gone.
  bool removeAll();

  // Reads the catalogue and the withdrawn list anew (after another program
  // changed them); emits changed() when the entries differ.
  void reload();

 signals:
  // The entries changed (a register, a sample, removeAll, a reload that
  // found others).
  void changed();

 private:
  struct Read {
    QList<GlobalVoice> voices;
    bool whole = true;    // every byte understood: safe to rewrite
    bool exists = false;  // a file (readable or not) is there
    QByteArray bytes;     // what was read
  };
  Read read() const;
  bool save(const Read& before, const QList<GlobalVoice>& voices);
  // Holds `voices`; emits changed() when they differ from what was held,
  // or from `before` (what the file held) when nothing was held yet.
  void adopt(QList<GlobalVoice> voices, const QList<GlobalVoice>& before);

  QStringList readWithdrawn() const;
  bool saveWithdrawn(const QStringList& ids);

  QString folder_;
  mutable std::optional<QList<GlobalVoice>> entries_;
  mutable std::optional<QStringList> withdrawn_;
};
