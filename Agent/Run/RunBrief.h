#pragma once
// How a run reads its prompt and its project before the first model step:
// the wire text of the turn, whether the brief asks for taste, the size of
// the job, and the analytics word count. Pure.

#include "Engine/Model/MediaAsset.h"

#include <QList>
#include <QString>

#include <optional>

namespace RunBrief {

// "<selection>" + context + "</selection>\n" + message when a context is
// given (an empty one too); otherwise the message alone.
QString wireText(const QString& trimmedMessage, const std::optional<QString>& context);

// True when the lower-cased text contains any of the taste phrases as a
// plain substring ("pro" also matches "project").
bool isCreativeBrief(const QString& text);

// A library of more than 30 minutes in total, or of more than 20 assets.
bool isBigJob(const QList<MediaAsset>& library);

// Non-empty pieces of the text split at U+0020 only.
int promptWords(const QString& text);

}  // namespace RunBrief
