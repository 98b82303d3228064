#include "Engine/Recreation/ReferenceScaffold.h"

#include "Engine/Model/ModelJson.h"
#include "Engine/WebMotion/WebSlots.h"
#include "QorPixels/Tiles.h"

#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <utility>

namespace ReferenceScaffold {

namespace {

using Attributes = QList<std::pair<QString, QString>>;

const QString kDefaultPaper = QStringLiteral("#111111");
const QString kDefaultInk = QStringLiteral("#F1ECE5");

QString px(double value) { return QString::asprintf("%.1fpx", value); }

// One element as plain HTML, every attribute value and the content escaped.
QString element(const QString& tag, const Attributes& attributes,
                const std::optional<QString>& content, bool closing = true) {
  QString out = u'<' + tag;
  for (const auto& [name, value] : attributes)
    out += u' ' + name + QStringLiteral("=\"") + WebSlots::escapeHtml(value) + u'"';
  out += u'>';
  if (content) out += WebSlots::escapeHtml(*content);
  if (closing) out += QStringLiteral("</") + tag + u'>';
  return out;
}

// Only letters, digits, spaces and hyphens of a reading's role or kind.
QString keepSafe(const QString& text) {
  QString out;
  for (const QChar c : text)
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
        c == u' ' || c == u'-')
      out += c;
  return out.trimmed();
}

QString capitalised(const QString& text) {
  QStringList words = text.split(u' ');
  for (QString& word : words)
    if (!word.isEmpty()) word = word.left(1).toUpper() + word.mid(1).toLower();
  return words.join(u' ');
}

QString shown(const QString& value) {
  return value.size() > 40 ? value.left(40) + QStringLiteral("…") : value;
}

QString easingCurve(const QString& easing) {
  if (easing == u"linear") return QStringLiteral("linear");
  if (easing == u"ease-in") return QStringLiteral("cubic-bezier(.6,0,.9,.4)");
  if (easing == u"ease-in-out") return QStringLiteral("cubic-bezier(.65,0,.35,1)");
  if (easing == u"overshoot") return QStringLiteral("cubic-bezier(.34,1.56,.64,1)");
  return QStringLiteral("cubic-bezier(.2,.8,.2,1)");
}

QString keyframes(const QString& motion) {
  if (motion == u"rise")
    return QStringLiteral("from{opacity:0;transform:translateY(24px)}to{opacity:1;transform:none}");
  if (motion == u"drop")
    return QStringLiteral(
        "from{opacity:0;transform:translateY(-24px)}to{opacity:1;transform:none}");
  if (motion == u"slide-from-left")
    return QStringLiteral(
        "from{opacity:0;transform:translateX(-40px)}to{opacity:1;transform:none}");
  if (motion == u"slide-from-right")
    return QStringLiteral("from{opacity:0;transform:translateX(40px)}to{opacity:1;transform:none}");
  if (motion == u"grow" || motion == u"pop")
    return QStringLiteral("from{opacity:0;transform:scale(.6)}to{opacity:1;transform:none}");
  if (motion == u"shrink")
    return QStringLiteral("from{opacity:0;transform:scale(1.4)}to{opacity:1;transform:none}");
  if (motion == u"fade") return QStringLiteral("from{opacity:0}to{opacity:1}");
  return QStringLiteral("from{opacity:0;transform:translateY(14px)}to{opacity:1;transform:none}");
}

// Movements the keyframe table knows; any other name is written as the
// default movement, so the animation name never carries reading text.
QString knownMotion(const QString& motion) {
  static const QStringList known = {"rise", "drop", "slide-from-left", "slide-from-right",
                                    "grow", "pop",  "shrink",          "fade"};
  return known.contains(motion) ? motion : QStringLiteral("fade-rise");
}

int weightNumber(const QString& weight) {
  if (weight == u"light") return 300;
  if (weight == u"medium") return 500;
  if (weight == u"bold") return 700;
  if (weight == u"black") return 900;
  return 400;
}

// The CSS stack of a style: its primary family, then the generic tail.
std::pair<QString, QString> styleStack(const QString& style) {
  if (style == u"serif") return {QStringLiteral("Newsreader"), QStringLiteral("Georgia,serif")};
  if (style == u"mono")
    return {QStringLiteral("JetBrains Mono"), QStringLiteral("ui-monospace,monospace")};
  if (style == u"script") return {QStringLiteral("Caveat"), QStringLiteral("cursive")};
  if (style == u"display") return {QStringLiteral("Anton"), QStringLiteral("Impact,sans-serif")};
  return {QStringLiteral("Inter"), QStringLiteral("system-ui,sans-serif")};
}

double nonNegative(double v) { return v < 0 ? 0 : v; }

bool coversFrame(const Picture& picture) {
  return (picture.kind == u"video" || picture.kind == u"photo") &&
         picture.box.w * picture.box.h > 0.8;
}

bool isUuid(const QString& text) {
  static const QRegularExpression uuid(QStringLiteral(
      "^\\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}?$"));
  return uuid.match(text).hasMatch();
}

struct Entrance {
  double start = 0;
  double duration = 0.45;
  QString motion = QStringLiteral("fade-rise");
  QString easing = QStringLiteral("ease-out");
};

class Writer {
 public:
  explicit Writer(const Input& input) : in(input), W(double(input.width)), H(double(input.height)) {
    if (in.vision) settled = in.vision->settled;
  }

  Output run() {
    paperAndInk();
    background();
    pageRules();
    texture();
    camera();
    shapes();
    texts();
    pictures();
    lineArt();
    exit();
    return finish();
  }

 private:
  const Input& in;
  const double W;
  const double H;
  std::optional<Frame> settled;

  QStringList variables, rules, body, scripts, notes, families;
  QSet<QString> keyframesWritten;
  QString paper, ink, backgroundDeclaration;
  bool transparent = false;

  QString colour(const QString& value, const QString& fallback, const QString& what) {
    if (isHexColor(value)) return value;
    notes << QStringLiteral("%1: \"%2\" is not a hex colour — %3 used instead")
                 .arg(what, shown(value), fallback);
    return fallback;
  }

  void useFamily(const QString& family) {
    if (!families.contains(family)) families << family;
  }

  void paperAndInk() {
    const QorPixels::Tile* last = in.study.tiles.isEmpty() ? nullptr : &in.study.tiles.last();
    const QString tilePaper = last ? colour(QString::fromStdString(last->background), kDefaultPaper,
                                            QStringLiteral("paper"))
                                   : kDefaultPaper;
    paper = tilePaper;
    if (settled && !settled->background.colors.isEmpty())
      paper = colour(settled->background.colors.first(), tilePaper, QStringLiteral("paper"));
    ink = last ? colour(QString::fromStdString(last->ink), kDefaultInk, QStringLiteral("ink"))
               : kDefaultInk;
    variables << QStringLiteral("--qor-paper:") + paper << QStringLiteral("--qor-ink:") + ink;
  }

  void background() {
    if (settled) {
      const QString& kind = settled->background.kind;
      transparent = kind == u"photo" || kind == u"video";
      for (const Picture& p : settled->pictures) transparent = transparent || coversFrame(p);
    }
    if (transparent) {
      backgroundDeclaration = QStringLiteral("background:transparent");
      notes << QStringLiteral(
          "background: the reference's graphics sit over footage — the document is transparent; "
          "put the user's footage (or a lifted still) on the track below, do not paint a colour "
          "behind the type");
      return;
    }
    backgroundDeclaration = QStringLiteral("background:var(--qor-paper)");
    if (settled && settled->background.kind == u"gradient" &&
        settled->background.colors.size() >= 2) {
      const QString a = colour(settled->background.colors[0], paper, QStringLiteral("gradient"));
      const QString b = colour(settled->background.colors[1], paper, QStringLiteral("gradient"));
      backgroundDeclaration = QStringLiteral("background:linear-gradient(180deg,%1,%2)").arg(a, b);
    }
  }

  void pageRules() {
    rules << QStringLiteral(
                 "html,body{margin:0;width:%1px;height:%2px;%3;overflow:hidden;"
                 "font-family:Inter,system-ui,sans-serif}")
                 .arg(in.width)
                 .arg(in.height)
                 .arg(backgroundDeclaration)
          << QStringLiteral("#stage{position:absolute;inset:0;transform-origin:50% 50%}");
    useFamily(QStringLiteral("Inter"));
  }

  void texture() {
    if (!settled || settled->background.kind != u"texture") return;
    const QString filter =
        QStringLiteral("<filter id=\"paper\">") +
        element(
            "feTurbulence",
            {{"type", "fractalNoise"}, {"baseFrequency", ".9"}, {"numOctaves", "3"}, {"seed", "7"}},
            std::nullopt, false)
            .chopped(1) +
        QStringLiteral("/>") +
        element("feColorMatrix", {{"type", "saturate"}, {"values", "0"}}, std::nullopt, false)
            .chopped(1) +
        QStringLiteral("/></filter>") +
        element("rect", {{"width", "100%"}, {"height", "100%"}, {"filter", "url(#paper)"}},
                std::nullopt, false)
            .chopped(1) +
        QStringLiteral("/>");
    QString svg =
        element("svg",
                {{"class", "grain"},
                 {"width", QString::number(in.width)},
                 {"height", QString::number(in.height)},
                 {"style", "position:absolute;inset:0;opacity:.35;mix-blend-mode:multiply"}},
                std::nullopt, false);
    body << svg + filter + QStringLiteral("</svg>");
    notes << QStringLiteral(
        "paper texture: an SVG grain overlay at 35% multiply; tune baseFrequency/opacity to match");
  }

  void camera() {
    if (!in.motion || in.motion->camera.isEmpty()) return;
    const ReferenceMotionTrace::Trace& m = *in.motion;
    const ReferenceMotionTrace::CameraKey& L = m.camera.last();
    const double ax = m.anchor.size() >= 2 ? m.anchor[0] : 0.5;
    const double ay = m.anchor.size() >= 2 ? m.anchor[1] : 0.5;
    const QString origin = px(ax * W) + u' ' + px(ay * H);
    const double duration = in.duration > 0 ? in.duration : 1;
    const bool moved =
        std::abs(L.scale - 1) > 0.15 || std::abs(L.dx) > 0.05 || std::abs(L.dy) > 0.05;
    if (m.camera.size() > 1 && !m.cameraLostAt && moved) {
      const double S = std::max(L.scale, 0.01);
      QString frames;
      for (const ReferenceMotionTrace::CameraKey& k : m.camera)
        frames += QString::asprintf("%.1f%%{transform:translate(%.1fpx,%.1fpx) scale(%.3f)}",
                                    std::clamp(k.t / duration * 100, 0.0, 100.0), (k.dx - L.dx) * W,
                                    (k.dy - L.dy) * H, k.scale / S);
      rules << QStringLiteral("@keyframes camera{") + frames + u'}'
            << QStringLiteral("#stage{transform-origin:") + origin +
                   QStringLiteral(";animation:camera ") + fmt(in.duration) +
                   QStringLiteral("s linear forwards}");
      notes << QString::asprintf(
          "camera: the stage starts at x%.2f and settles at x1 — from the measured camera keys; "
          "set transform-origin to the anchor of the move if it drifts",
          m.camera.first().scale / S);
      return;
    }
    if (!m.cameraLostAt || std::abs(L.scale - 1) <= 0.15) return;
    const double startScale = 1 / std::max(L.scale, 0.05);
    double moveStart = L.t;
    for (const ReferenceMotionTrace::CameraKey& k : m.camera)
      if (std::abs(k.scale - 1) > 0.05) {
        moveStart = k.t;
        break;
      }
    moveStart = nonNegative(moveStart);
    std::optional<double> candidate;
    for (qsizetype i = m.camera.size() - 1; i >= 0; --i)
      if (std::abs(m.camera[i].scale - L.scale) > 0.05 * std::abs(1 - L.scale)) {
        candidate = m.camera[i].t;
        break;
      }
    double moveEnd = candidate.value_or(moveStart + 1.5);
    moveEnd = std::min(std::max(moveEnd, moveStart + 0.5), in.duration);
    rules << QString::asprintf(
                 "@keyframes camera{0%%,%.1f%%{transform:scale(%.3f)}%.1f%%,100%%{transform:"
                 "scale(1)}}",
                 moveStart / duration * 100, startScale, moveEnd / duration * 100)
          << QStringLiteral("#stage{transform-origin:") + origin +
                 QStringLiteral(";animation:camera ") + fmt(in.duration) +
                 QStringLiteral("s cubic-bezier(.4,0,.2,1) forwards}");
    notes << QString::asprintf(
        "camera: SKETCHED — the reference's camera follows its subject (anchor lost at %.2fs), so "
        "only the total change was measured: x%.2f pull-back from %.1fs to %.1fs about the "
        "settled anchor. Shape this by hand: add translate keys so the newest element stays in "
        "frame while it settles.",
        *m.cameraLostAt, startScale, moveStart, moveEnd);
  }

  Entrance entranceFor(const QorPixels::Box& box, std::optional<double> firstSeen) const {
    Entrance e;
    e.start = firstSeen.value_or(0);
    if (!in.motion) return e;
    const ReferenceMotionTrace::Track* best = nullptr;
    double bestOverlap = 0.25;
    for (const ReferenceMotionTrace::Track& t : in.motion->tracks) {
      const double overlap = QorPixels::iou(t.settled, box);
      if (overlap > bestOverlap) {
        bestOverlap = overlap;
        best = &t;
      }
    }
    if (!best) return e;
    if (best->entrance) {
      e.start = best->entrance->start;
      e.duration = std::max(best->entrance->duration, 0.15);
      e.motion = knownMotion(best->entrance->motion);
      e.easing = best->entrance->easing;
    } else {
      e.start = best->appears;
    }
    return e;
  }

  QString animation(const Entrance& e) {
    QString movement = e.motion;
    movement.remove(u'-');
    const QString name = QStringLiteral("in-") + movement;
    if (!keyframesWritten.contains(name)) {
      keyframesWritten.insert(name);
      rules << QStringLiteral("@keyframes ") + name + u'{' + keyframes(e.motion) + u'}';
    }
    return QStringLiteral("opacity:0;animation:") + name + u' ' + fmt(e.duration) +
           QStringLiteral("s ") + easingCurve(e.easing) + u' ' + fmt(e.start) +
           QStringLiteral("s forwards");
  }

  std::optional<double> firstSeen(const QString& text) const {
    if (!in.vision) return std::nullopt;
    const QString prefix = text.toLower().left(6);
    for (const Frame& f : in.vision->frames)
      for (const Text& t : f.texts)
        if (t.text.toLower().startsWith(prefix)) return nonNegative(f.seconds - in.shotStart);
    return std::nullopt;
  }

  QString boxStyle(const QorPixels::Box& b) const {
    return QStringLiteral("position:absolute;left:") + px(b.x * W) + QStringLiteral(";top:") +
           px(b.y * H) + QStringLiteral(";width:") + px(b.w * W) + QStringLiteral(";height:") +
           px(b.h * H);
  }

  void shapes() {
    if (!settled) return;
    for (qsizetype i = 0; i < settled->shapes.size(); ++i) {
      const Shape& s = settled->shapes[i];
      const QString n = QString::number(i + 1);
      variables << QStringLiteral("--qor-shape%1:").arg(i) +
                       colour(s.fill, ink, QStringLiteral("shape ") + n + QStringLiteral(" fill"));
      QString style = boxStyle(s.box) + QStringLiteral(";background:var(--qor-shape%1)").arg(i) +
                      QStringLiteral(";border-radius:") + px(s.radiusRel * H);
      if (s.stroke) {
        if (isHexColor(*s.stroke))
          style += QStringLiteral(";border:2px solid ") + *s.stroke;
        else
          notes << QStringLiteral("shape %1 stroke: \"%2\" is not a hex colour — no border drawn")
                       .arg(n, shown(*s.stroke));
      }
      if (s.shadow) style += QStringLiteral(";box-shadow:0 12px 40px rgba(0,0,0,.35)");
      style += u';' + animation(entranceFor(s.box, std::nullopt));
      QString role = capitalised(keepSafe(s.role));
      if (role.isEmpty()) role = QStringLiteral("Shape");
      body << element("div", {{"class", "shape"}, {"data-qor", role + u' ' + n}, {"style", style}},
                      QString());
    }
  }

  void texts() {
    if (!settled || settled->texts.isEmpty()) return;
    QStringList styles;
    for (qsizetype i = 0; i < settled->texts.size(); ++i) {
      const Text& t = settled->texts[i];
      const QString n = QString::number(i + 1);
      const double F = std::max(t.sizeRel * H / 0.7, 12.0);
      variables << QStringLiteral("--qor-text%1:").arg(i) +
                       colour(t.color, ink,
                              QStringLiteral("text ") + n + QStringLiteral(" colour"));
      QString align = t.align;
      if (align != u"left" && align != u"center" && align != u"right") {
        notes << QStringLiteral("text %1: align \"%2\" is not left, center or right — left used")
                     .arg(n, shown(align));
        align = QStringLiteral("left");
      }
      double left = t.box.x * W;
      QString transform = QStringLiteral("none");
      if (align == u"center") {
        left += t.box.w * W * 0.5;
        transform = QStringLiteral("translateX(-50%)");
      } else if (align == u"right") {
        left += t.box.w * W;
        transform = QStringLiteral("translateX(-100%)");
      }
      const double top = t.box.y * H - 0.15 * F;
      auto [family, tail] = styleStack(t.style);
      if (const auto fallback = in.fontFallbacks.find(family); fallback != in.fontFallbacks.end()) {
        const QString safe = keepSafe(*fallback);
        if (!safe.isEmpty() && safe != family) {
          const QString note = QStringLiteral(
                                   "fonts: %1 cannot be installed here (no font service is set) "
                                   "— written as %2; pick a real face with search_fonts")
                                   .arg(family, safe);
          if (!notes.contains(note)) notes << note;
          family = safe;
        }
      }
      useFamily(family);
      const QString familyCss = family == u"Inter" && tail == u"system-ui,sans-serif"
                                    ? QStringLiteral("Inter,system-ui,sans-serif")
                                    : u'\'' + family + QStringLiteral("',") + tail;
      const QString style =
          QStringLiteral("position:absolute;left:") + px(left) + QStringLiteral(";top:") + px(top) +
          QStringLiteral(";font-size:") + px(F) + QStringLiteral(";line-height:1.1;font-weight:") +
          QString::number(weightNumber(t.weight)) + QStringLiteral(";font-family:") + familyCss +
          QStringLiteral(";color:var(--qor-text%1);text-align:").arg(i) + align +
          QStringLiteral(";white-space:pre-line;transform:") + transform + u';' +
          animation(entranceFor(t.box, firstSeen(t.text)));
      body << element(
          "div", {{"class", "text"}, {"data-qor-text", label(t.text)}, {"style", style}}, t.text);
      if (!styles.contains(t.style)) styles << t.style;
    }
    std::sort(styles.begin(), styles.end());
    notes << QStringLiteral(
                 "type: %1 text block(s) placed at measured size; fonts are family guesses (%2) — "
                 "pick real faces with search_fonts")
                 .arg(settled->texts.size())
                 .arg(styles.join(QStringLiteral(", ")));
  }

  void pictures() {
    if (!settled) return;
    for (qsizetype i = 0; i < settled->pictures.size(); ++i) {
      const Picture& p = settled->pictures[i];
      if (coversFrame(p)) continue;
      const QString n = QString::number(i + 1);
      const QString index = QString::number(i);
      QString kind = keepSafe(p.kind);
      if (kind.isEmpty()) kind = QStringLiteral("picture");
      const QString mark = capitalised(kind) + u' ' + n;
      const QString style = boxStyle(p.box) + QStringLiteral(";object-fit:contain;") +
                            animation(entranceFor(p.box, std::nullopt));
      if (const auto lifted = in.lifted.find(int(i)); lifted != in.lifted.end()) {
        if (isUuid(*lifted)) {
          const QString id = uuidText(QUuid::fromString(*lifted));
          body << element(
              "img",
              {{"data-qor", mark}, {"src", QStringLiteral("qor-asset://") + id}, {"style", style}},
              std::nullopt, false);
          continue;
        }
        notes << QStringLiteral(
                     "picture %1: lifted[%2] \"%3\" is not a library asset id — left "
                     "unlifted")
                     .arg(n, index, shown(*lifted));
      }
      const QString what = kind + QStringLiteral(" “") + p.description + QStringLiteral("”");
      if (p.lift) {
        body << element(
            "div",
            {{"data-qor", mark},
             {"style", style + QStringLiteral(";border:2px dashed "
                                              "rgba(255,255,255,.4);display:flex;align-items:"
                                              "center;justify-content:center;font-size:20px;"
                                              "color:rgba(255,255,255,.6)")}},
            p.description);
        notes << QStringLiteral(
                     "picture %1: %2 should be LIFTED — lift_reference_element(studyId, "
                     "pictureIndex: %3) then pass lifted[%3] to scaffold, or set its src")
                     .arg(n, what, index);
      } else {
        body << element("div", {{"data-qor", mark}, {"style", style}}, QString());
        notes << QStringLiteral("picture %1: %2 is rebuildable in code — draw it in the empty div")
                     .arg(n, what);
      }
    }
  }

  std::optional<double> arrival(const QorPixels::Node& node) const {
    if (!in.motion || !in.motion->reliable) return std::nullopt;
    const double d = 2 * node.r * H;
    for (const ReferenceMotionTrace::Track& t : in.motion->tracks) {
      if (!t.entrance) continue;
      if (std::max(t.settled.w * W, t.settled.h * H) > 2.5 * d) continue;
      const double dx = (t.settled.x + t.settled.w / 2 - node.x) * W;
      const double dy = (t.settled.y + t.settled.h / 2 - node.y) * H;
      if (std::hypot(dx, dy) <= std::max(d, 0.01 * W)) return t.appears;
    }
    return std::nullopt;
  }

  // Whether a traced node lies on lettering the reading found: within a
  // text box of any read frame grown by a quarter of its height. Such a node
  // is a letter the pixel study took for a dot.
  bool onLettering(const QorPixels::Node& node) const {
    if (!in.vision) return false;
    const auto within = [&](const Text& t) {
      const double pad = 0.25 * t.box.h;
      return node.x >= t.box.x - pad * H / W && node.x <= t.box.x + t.box.w + pad * H / W &&
             node.y >= t.box.y - pad && node.y <= t.box.y + t.box.h + pad;
    };
    for (const Frame& f : in.vision->frames)
      if (std::any_of(f.texts.begin(), f.texts.end(), within)) return true;
    return settled && std::any_of(settled->texts.begin(), settled->texts.end(), within);
  }

  // The study's trace without the nodes on lettering (and their edges).
  std::optional<QorPixels::Trace> traceOffLettering() const {
    std::optional<QorPixels::Trace> trace = in.study.trace;
    if (!trace) return trace;
    std::vector<int64_t> renumbered(trace->nodes.size(), -1);
    std::vector<QorPixels::Node> kept;
    for (size_t i = 0; i < trace->nodes.size(); ++i) {
      if (onLettering(trace->nodes[i])) continue;
      renumbered[i] = int64_t(kept.size());
      kept.push_back(trace->nodes[i]);
    }
    if (kept.size() == trace->nodes.size()) return trace;
    std::vector<QorPixels::Edge> edges;
    const auto count = int64_t(renumbered.size());
    for (QorPixels::Edge e : trace->edges) {
      if (e.a < 0 || e.b < 0 || e.a >= count || e.b >= count) continue;
      if (renumbered[size_t(e.a)] < 0 || renumbered[size_t(e.b)] < 0) continue;
      e.a = renumbered[size_t(e.a)];
      e.b = renumbered[size_t(e.b)];
      edges.push_back(e);
    }
    trace->nodes = std::move(kept);
    trace->edges = std::move(edges);
    return trace;
  }

  void lineArt() {
    const std::optional<QorPixels::Trace> trace = traceOffLettering();
    if (!trace || !trace->isLineArt || trace->nodes.size() < 3) return;
    // Without tiles nothing says when a node arrived: every unmeasured node
    // is taken to be there from the first frame.
    QStringList tiles;
    for (const QorPixels::Tile& t : in.study.tiles)
      tiles << fmt(nonNegative(t.seconds - in.shotStart));
    if (tiles.isEmpty()) tiles << QStringLiteral("0");
    const qint64 lastTile = qint64(tiles.size()) - 1;
    QStringList nodes;
    for (const QorPixels::Node& n : trace->nodes) {
      const qint64 tile = std::clamp<qint64>(n.appearsAtTile.value_or(lastTile), 0, lastTile);
      const std::optional<double> at = arrival(n);
      nodes << QStringLiteral("[%1,%2,%3,%4,%5]")
                   .arg(fmt(n.x), fmt(n.y), fmt(n.r), QString::number(tile),
                        at ? fmt(*at) : QStringLiteral("null"));
    }
    const qint64 count = qint64(trace->nodes.size());
    QStringList edges;
    for (const QorPixels::Edge& e : trace->edges) {
      if (e.a < 0 || e.b < 0 || e.a >= count || e.b >= count) continue;
      edges
          << QStringLiteral("[%1,%2,%3]").arg(e.a).arg(e.b).arg(e.inferred.value_or(false) ? 1 : 0);
    }
    const double sw = std::max(trace->strokeWidth * H, 1.2);
    body << element("svg",
                    {{"id", "trace"},
                     {"width", QString::number(in.width)},
                     {"height", QString::number(in.height)},
                     {"style", "position:absolute;inset:0"},
                     {"data-qor", "Structure"}},
                    QString());
    QString script =
        QStringLiteral(
            "// Traced from the reference: nodes [x,y,r,appearsAtTile,appearsAtSeconds|"
            "null], edges [a,b,inferred]. Arrivals are measured.\n") +
        QStringLiteral("const NODES=[") + nodes.join(u',') + QStringLiteral("], EDGES=[") +
        edges.join(u',') + QStringLiteral("], TILES=[") + tiles.join(u',') +
        QStringLiteral("], W=%1, H=%2;\n").arg(in.width).arg(in.height);
    script += QStringLiteral(R"JS((function () {
  const SWI = %1, SW = %2;
  const ease = (x) => { x = Math.min(1, Math.max(0, x)); return 1 - Math.pow(1 - x, 3); };
  let s = 7;
  const draw = () => { s = (Math.imul(s, 1664525) + 1013904223) >>> 0; return s / 4294967296; };
  const svg = document.getElementById('trace');
  const NS = 'http://www.w3.org/2000/svg';
  const at = NODES.map((n) => {
    if (n[4] !== null) return n[4];
    const k = Math.min(TILES.length - 1, n[3]);
    if (k <= 0) return 0;
    return TILES[k - 1] + (TILES[k] - TILES[k - 1]) * (0.15 + 0.8 * draw());
  });
  const lines = EDGES.map((e) => {
    const a = NODES[e[0]], b = NODES[e[1]];
    const x1 = a[0] * W, y1 = a[1] * H, x2 = b[0] * W, y2 = b[1] * H;
    const el = document.createElementNS(NS, 'line');
    el.setAttribute('x1', x1); el.setAttribute('y1', y1);
    el.setAttribute('x2', x2); el.setAttribute('y2', y2);
    el.style.stroke = 'var(--qor-ink)';
    el.setAttribute('stroke-linecap', 'round');
    el.setAttribute('stroke-width', e[2] ? SWI : SW);
    if (e[2]) el.setAttribute('opacity', '0.4');
    const L = Math.hypot(x2 - x1, y2 - y1);
    el.setAttribute('stroke-dasharray', L);
    el.setAttribute('stroke-dashoffset', L);
    svg.appendChild(el);
    const d = e[2] ? 0.25 : 0.45;
    return { el: el, L: L, d: d, start: at[e[1]] - d, p: -1 };
  });
  const dots = NODES.map((n, i) => {
    const cx = n[0] * W, cy = n[1] * H;
    const el = document.createElementNS(NS, 'circle');
    el.setAttribute('cx', cx); el.setAttribute('cy', cy);
    el.setAttribute('r', Math.max(2.5, n[2] * H));
    el.style.fill = 'var(--qor-ink)';
    el.style.transformOrigin = cx + 'px ' + cy + 'px';
    el.style.transform = 'scale(0)';
    svg.appendChild(el);
    return { el: el, start: at[i] - 0.05, p: -1 };
  });
  window.onQorFrame = function (t) {
    for (const l of lines) {
      const p = ease((t - l.start) / l.d);
      if (p === l.p) continue;
      l.p = p;
      l.el.setAttribute('stroke-dashoffset', l.L * (1 - p));
    }
    for (const d of dots) {
      const p = ease((t - d.start) / 0.3);
      if (p === d.p) continue;
      d.p = p;
      const o = p > 0 && p < 1 ? 1 + 0.2 * Math.sin(p * Math.PI) : 1;
      d.el.style.transform = 'scale(' + p * o + ')';
    }
  };
})();)JS")
                  .arg(fmt(0.45 * sw), fmt(sw));
    scripts << script;
    notes << QStringLiteral(
                 "structure: %1 traced nodes and %2 edges drawn in measured arrival order "
                 "(inferred edges thinner)")
                 .arg(count)
                 .arg(edges.size());
  }

  void exit() {
    if (!in.motion || in.motion->tracks.size() < 2) return;
    const ReferenceMotionTrace::Trace& m = *in.motion;
    const double cutOff = m.cuts.isEmpty() ? -1 : m.cuts.last();
    QList<double> leavers;
    for (const ReferenceMotionTrace::Track& t : m.tracks)
      if (t.leaves && *t.leaves > cutOff) leavers << *t.leaves;
    QList<double> counts;
    for (const QList<double>& row : m.countCurve)
      if ((row.isEmpty() ? 0 : row[0]) >= cutOff) counts << (row.size() < 2 ? 0 : row[1]);
    const double finalCount = counts.isEmpty() ? 0 : counts.last();
    const double limit =
        counts.isEmpty() ? 0.25 : 0.25 * *std::max_element(counts.begin(), counts.end());
    const qsizetype tracks = m.tracks.size();
    if (10 * leavers.size() >= 6 * tracks && limit > finalCount && !leavers.isEmpty()) {
      std::sort(leavers.begin(), leavers.end());
      const double at = leavers[leavers.size() / 2];
      rules << QStringLiteral("@keyframes out{to{opacity:1}}");
      body << element("div",
                      {{"id", "exit"},
                       {"style", QStringLiteral("position:absolute;inset:0;background:var(--qor-"
                                                "paper);opacity:0;animation:out .45s "
                                                "cubic-bezier(.6,0,.9,.4) ") +
                                     fmt(at) + QStringLiteral("s forwards")}},
                      QString());
      notes << QString::asprintf(
          "elements leave around %.2fs in the reference — scaffolded as a wipe to the background "
          "at that time; refine per element",
          at);
    } else if (!leavers.isEmpty()) {
      notes << QStringLiteral(
                   "%1 of %2 tracked elements leave before the end "
                   "(motion.tracks[].leaves) while the picture stays — no exit "
                   "scaffolded")
                   .arg(leavers.size())
                   .arg(tracks);
    }
  }

  Output finish() {
    QString html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">\n");
    html += QStringLiteral("<style>\n:root{") + variables.join(u';') + QStringLiteral("}\n");
    html += rules.join(u'\n');
    html += QStringLiteral("\n</style></head><body>\n<div id=\"stage\">\n");
    html += body.join(u'\n');
    html += QStringLiteral("\n</div>\n<script>\n");
    html += scripts.join(u'\n');
    html += QStringLiteral("\n</script></body></html>");
    Output out;
    out.html = html;
    out.background = transparent ? QStringLiteral("transparent") : paper;
    out.notes = notes;
    out.families = families;
    return out;
  }
};

}  // namespace

QString familyForStyle(const QString& style) { return styleStack(style).first; }

Output build(const Input& input) { return Writer(input).run(); }

QString fmt(double value) {
  static const QRegularExpression trailing(QStringLiteral("\\.?0+$"));
  QString text = QString::asprintf("%.2f", value);
  if (text.contains(u'.')) text.remove(trailing);
  if (text == u"-0") text = QStringLiteral("0");
  return text;
}

QString label(const QString& text) {
  static const QRegularExpression blanks(QStringLiteral("[ \\n]"));
  // Quotes go first, so a word made only of quotes is no word.
  QString unquoted = text;
  unquoted.remove(u'"');
  const QString out = unquoted.split(blanks, Qt::SkipEmptyParts).mid(0, 3).join(u' ');
  return out.isEmpty() ? QStringLiteral("Text") : out;
}

bool isHexColor(const QString& text) {
  static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{3,8}$"));
  return hex.match(text).hasMatch();
}

}  // namespace ReferenceScaffold
