#include "UI/Inspector/ColorPage.h"

#include "UI/Inspector/CameraCard.h"
#include "UI/Inspector/ColorReadCard.h"
#include "UI/Inspector/InspectorCard.h"
#include "UI/Inspector/InspectorRows.h"
#include "UI/Inspector/LookChainCard.h"
#include "UI/Inspector/LutCard.h"
#include "UI/Inspector/QorSliderRow.h"
#include "UI/Inspector/VideoClipInspector.h"
#include "UI/Inspector/WheelRow.h"

namespace {

struct GradeRow {
  const char* label;
  double GradeSettings::*field;
  double lower, upper;
  const char* format;
};

}  // namespace

ColorPage::ColorPage(VideoClipInspector& owner, InspectorEnvironment env, const VideoClip& clip,
                     QWidget* parent)
    : InspectorPage(parent), owner_(owner) {
  setObjectName(QStringLiteral("colorPage"));
  auto* read = new InspectorCard;
  read->addRow(new CardTitle(QStringLiteral("read")));
  colorRead_ = new ColorReadCard(env, clip);
  read->addRow(colorRead_);
  addCard(read);
  auto* camera = new InspectorCard;
  camera_ = new CameraCard(env, clip);
  camera->addRow(camera_);
  addCard(camera);

  const struct {
    const char* title;
    QList<GradeRow> rows;
  } cards[] = {
      {"light",
       {{"exposure", &GradeSettings::exposure, -4, 4, "%+.2f"},
        {"contrast", &GradeSettings::contrast, -100, 100, "%+.0f"},
        {"lift", &GradeSettings::lift, -100, 100, "%+.0f"},
        {"gamma", &GradeSettings::gamma, -100, 100, "%+.0f"},
        {"gain", &GradeSettings::gain, -100, 100, "%+.0f"}}},
      {"color",
       {{"saturation", &GradeSettings::saturation, -100, 100, "%+.0f"},
        {"temperature", &GradeSettings::temperature, -100, 100, "%+.0f"},
        {"tint", &GradeSettings::tint, -100, 100, "%+.0f"},
        {"skin protect", &GradeSettings::skinProtect, 0, 100, "%.0f"}}},
  };
  for (const auto& c : cards) {
    auto* card = new InspectorCard;
    card->addRow(new CardTitle(QString::fromLatin1(c.title)));
    for (const GradeRow& g : c.rows) {
      QorSliderRow::Options o;
      o.label = QString::fromLatin1(g.label);
      o.lower = g.lower;
      o.upper = g.upper;
      o.format = QString::fromLatin1(g.format);
      o.neutral = 0;
      auto* row = new QorSliderRow(o, owner_.gradeBinding(g.field));
      row->setObjectName(QStringLiteral("grade:") + o.label);
      gradeRows_.append(row);
      gradeFields_.append(g.field);
      card->addRow(row);
    }
    addCard(card);
  }

  auto* wheels = new InspectorCard;
  wheels->addRow(new CardTitle(QStringLiteral("wheels")));
  const std::pair<const char*, ColorWheels::Wheel ColorWheels::*> wheelFields[] = {
      {"shadows", &ColorWheels::shadows},
      {"midtones", &ColorWheels::midtones},
      {"highlights", &ColorWheels::highlights}};
  for (const auto& [label, field] : wheelFields) {
    auto* row = new WheelRow(QString::fromLatin1(label), owner_.wheelBinding(field));
    wheels_.append(row);
    wheels->addRow(row);
  }
  addCard(wheels);

  lut_ = new LutCard(owner_, env, clip);
  addCard(lut_);
  chain_ = new LookChainCard(owner_);
  addCard(chain_);
  reset_ = new ResetRow(QStringLiteral("Reset all color"));
  reset_->setObjectName(QStringLiteral("resetColor"));
  connect(reset_, &QAbstractButton::clicked, this, [this] { owner_.resetAllColor(); });
  addCard(reset_);
  showClip(clip);
}

bool ColorPage::offersReset(const VideoClip& clip) {
  return !(clip.primaryGrade().isNeutral() && clip.effects.isEmpty());
}

void ColorPage::showClip(const VideoClip& clip) {
  colorRead_->setClip(clip);
  camera_->setClip(clip);
  for (int i = 0; i < gradeRows_.size(); ++i) {
    gradeRows_[i]->setBinding(owner_.gradeBinding(gradeFields_.at(i)));
    gradeRows_[i]->update();
  }
  static constexpr ColorWheels::Wheel ColorWheels::*wheelFields[] = {
      &ColorWheels::shadows, &ColorWheels::midtones, &ColorWheels::highlights};
  for (int i = 0; i < wheels_.size(); ++i)
    wheels_[i]->setBinding(owner_.wheelBinding(wheelFields[i]));
  lut_->showClip(clip);
  chain_->showClip(clip);
  reset_->setVisible(offersReset(clip));
}

void ColorPage::setActive(bool active) {
  colorRead_->setActive(active);
  camera_->setActive(active);
  lut_->setActive(active);
}
