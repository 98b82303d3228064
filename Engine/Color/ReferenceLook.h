#pragma once
// The reference the colour tools compare the timeline with: the colour part
// of a reference measurement, taken from the project's active saved look
// when it carries one, else from the last reference analysed since start-up.
// It gives that colour, one read standing for it (built from tone and
// balance alone for a measurement made before zone reads), the reference's
// distinct looks, dominant first, and the look a tool input asks for.
//
// Where measurements come from is a port (`sources()`): the saved-look store
// and the reference analysis fill it when they exist. Until then its least
// answers hold nothing, so there is no reference; tests install looks there.
//
// Thread contract: main thread. Every call reads the document it is given
// and the sources afresh; nothing is kept between calls.

#include "Engine/MeasureRecords/ColorRead.h"
#include "Engine/MeasureRecords/Measurements.h"
#include "Engine/Model/ProjectState.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace ReferenceLook {

struct Sources {
  // The measurements of the saved look with that id, when the look exists
  // and was saved with measurements.
  std::function<std::optional<StyleReference::Measurements>(const QString& profileID)>
      profileMeasured;
  // The measurements of the last reference analysed since start-up.
  std::function<std::optional<StyleReference::Measurements>()> lastAnalysis;
};
// The sources in use; starts with the least ones.
Sources& sources();
// No saved looks and nothing analysed.
Sources leastSources();

// The active look's colour when it carries measurements, else the last
// analysis's, else none.
std::optional<StyleReference::Colour> referenceColour(const ProjectState& state);
// The colour's own read; without one, a tone-and-balance read built on
// ColorRead::empty() ("Reference measured before zone reads: tone and
// balance only.").
std::optional<ColorRead> referenceRead(const ProjectState& state);
// The stored looks when there are any; else one look "the reference"
// (share 1, no seconds) of the reference read; empty without a reference.
QList<StyleReference::Look> referenceLooks(const ProjectState& state);
// The look a tool's "look" value names: with one look, that look whatever
// the value; with more, an index (a number's whole part, or text that is a
// decimal integer), "dominant" or "main" for the first, or the first look
// whose name contains the text (trimmed of spaces and tabs, any case).
// None for an absent value, "auto", the empty text, an index out of range
// that names nothing, or a list or object.
std::optional<StyleReference::Look> requestedLook(const ProjectState& state,
                                                  const QJsonValue& value);

// The looks of `looks` resolved as above (the rule without the document).
std::optional<StyleReference::Look> lookNamed(const QList<StyleReference::Look>& looks,
                                              const QJsonValue& value);

}  // namespace ReferenceLook
