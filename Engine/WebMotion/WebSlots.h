#pragma once
// The editable parts of a web layer's document, found and rewritten as
// text: text slots (elements carrying data-qor-text="Label"), element marks
// (data-qor="label"), colour variables ("--qor-name: #hex") and the one
// <style data-qor-overrides> block of per-element style edits.
//
// Every function works with regular expressions on the document text, never
// a parsed tree, so each byte outside the span an edit touches stays as it
// was. A text slot's content runs to the first closing tag of its own
// element name: a nested element of the same name ends it early.
//
// Thread contract: pure functions; the two fixed patterns are compiled once
// and only read afterwards, so every function may run on any thread.

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace WebSlots {

struct TextSlot {
  QString label;  // the data-qor-text value as written
  QString value;  // the slot's words, tags removed, trimmed
  bool operator==(const TextSlot&) const = default;
};

struct ColorSlot {
  QString name;  // without "--qor-": "accent"
  QString hex;   // as declared, upper case, "#" included
  bool operator==(const ColorSlot&) const = default;
};

// Text made safe as element content or a double- or single-quoted
// attribute value: & < > " ' become &amp; &lt; &gt; &quot; &#39;. The one
// escaping every writer of web-layer documents uses.
QString escapeHtml(const QString& text);

// Markup to the words it shows: tags removed, &amp; &lt; &gt; &nbsp;
// &quot; &#39; decoded in one left-to-right pass, trimmed.
QString stripTags(const QString& markup);

// One slot per data-qor-text element, in document order; slot numbers are
// positions in this list.
QList<TextSlot> textSlots(const QString& html);
// One slot per distinct colour variable, in order of first declaration.
QList<ColorSlot> colorSlots(const QString& html);
// True when the body shows at least three letters and no text slot exists.
bool hasUnmarkedText(const QString& html);

// The label's override properties (property → value, "!important"
// removed); empty without the block or the rule.
QMap<QString, QString> overrides(const QString& html, const QString& label);

// The document with slot `slot`'s content replaced by `text`, escaped
// by escapeHtml; unchanged for a slot number out of range.
QString settingText(const QString& html, int slot, const QString& text);
// Every declaration of "--qor-<name>" set to `hex` ("#" added when missing).
QString settingColor(const QString& html, const QString& name, const QString& hex);
// The label's rule with `property` set to `value`, or removed without one;
// the block is added or removed as needed.
QString settingOverride(const QString& html, const QString& label, const QString& property,
                        const std::optional<QString>& value);

// "#RRGGBB" of a CSS colour ("#abc", "#aabbcc", "#aabbccdd", "rgb(…)",
// "rgba(…)"); none for anything else or a fully transparent colour.
std::optional<QString> hexFromCSS(const QString& css);

}  // namespace WebSlots
