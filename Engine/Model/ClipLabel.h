#pragma once
// Colour label of a timeline item (video, audio and motion clips). Stored in
// documents as its raw value text; `none` is the label of an unlabelled item.

#include <QList>
#include <QString>

#include <optional>

class JsonReader;

enum class ClipLabel { none, olive, teal, sand, plum, slate, moss, clay };

// The eight cases in declaration order (the order of label menus).
const QList<ClipLabel>& allClipLabels();

// "none", "olive", ... (the case name).
QString clipLabelRawValue(ClipLabel label);
// The label whose raw value is exactly `raw` (case-sensitive), else nullopt.
std::optional<ClipLabel> clipLabelFromRawValue(const QString& raw);
// Display name: the raw value, except "no label" for `none`.
QString clipLabelTitle(ClipLabel label);

// Reads `key` of `reader`: missing or null gives `none`; a value that is not
// a string, or a string that is not a raw value, throws JsonDecodeError (and
// so fails the enclosing clip).
ClipLabel readClipLabel(const JsonReader& reader, const QString& key);
