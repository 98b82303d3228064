#pragma once
// The stock voices that ship with the application: ":/Voices.json", built
// from packaging/voices.json, one JSON array of {"voiceId", "name", "vibe"}
// in the order offered; the first is the default narrator. A deployment
// lists its speech service's voice ids there (docs/voices.md).

#include <QByteArray>
#include <QList>
#include <QString>

namespace QorVoices {

struct Stock {
  QString voiceId;
  QString name;
  QString vibe;  // a description of the voice's character

  bool operator==(const Stock&) const = default;
};

// Read once, on first use (thread-safe); empty when the resource is missing
// or any entry lacks one of the three texts. Never fails.
const QList<Stock>& stock();

// The list in `json`; empty for anything but an array of complete entries.
QList<Stock> decode(const QByteArray& json);

}  // namespace QorVoices
