#pragma once
// Ready-made motion documents (hook line, title card, lower third, stat
// counter …) that the agent places with its own words, accent colour and
// logo, or reads as a starting point.
//
// The catalogue is the shipped resource ":/motiontemplates/MotionTemplates.json"
// followed by the user's "motion-templates.json" in the data folder, each a
// JSON array of {"id", "spec", "name"?, "role"?, "description"?} objects
// whose spec may use design tokens (resolved with the accent "#A8C152" at
// 1080 pixels). An object without a string id, or whose spec does not
// decode, is skipped and displaces nothing; a user template with a shipped
// id replaces it in its place. Read once per run (reload() for tests).
//
// Main thread only (the cache has no lock); instantiate() is pure.

#include "Engine/Model/MotionSpec.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace MotionTemplates {

struct Template {
  QString id;
  QString name;
  QString role;
  QString description;
  MotionSpec spec;
};

QList<Template> merged(const QList<QByteArray>& sources);
const QList<Template>& all();
void reload();

std::optional<Template> templateWithID(const QString& id);

// The lower-cased runs of letters and digits of at least three characters.
QSet<QString> tokens(const QString& text);

// At most `count` templates of `catalogue` nearest to a free-text request,
// best first: 2 points per request word among the id, name, role and
// synonym words, 1 per word of the description; ties keep catalogue order.
// A request of only ignored words gives the first templates; one that
// scores nothing gives "title-card" then "hook-line".
QList<Template> nearest(const QString& request, int count, const QList<Template>& catalogue);
QList<Template> nearest(const QString& request, int count);

// A copy of the template's document with the headline in the first
// top-level text layer, the subtext in the next one, the logo asset in the
// first top-level image layer and the colour in the accent control (the
// first colour control whose id is "accent" or ends with "color"). A value
// with no place to go is dropped.
MotionSpec instantiate(const Template& tmpl, const std::optional<QString>& text,
                       const std::optional<QString>& subtext,
                       const std::optional<QString>& colorHex,
                       const std::optional<QString>& logoAssetId);

}  // namespace MotionTemplates
