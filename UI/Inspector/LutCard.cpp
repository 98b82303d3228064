#include "UI/Inspector/LutCard.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Design/QorLabel.h"
#include "Engine/Effects/CubeLUT.h"
#include "UI/Inspector/CameraSiblingsRow.h"
#include "UI/Inspector/InspectorRows.h"
#include "UI/Inspector/QorDropdown.h"
#include "UI/Inspector/QorSliderRow.h"
#include "UI/Inspector/VideoCardServices.h"
#include "UI/Inspector/VideoClipInspector.h"

#include <QFileInfo>
#include <QLabel>

#include <algorithm>

LutCard::LutCard(VideoClipInspector& owner, InspectorEnvironment env, const VideoClip& clip,
                 QWidget* parent)
    : InspectorCard(parent), owner_(owner), env_(env) {
  setObjectName(QStringLiteral("lookCard"));
  addRow(new CardTitle(QStringLiteral("look")));
  dropdown_ = new QorDropdown(std::nullopt, QStringLiteral("No look"), lookNames());
  dropdown_->setObjectName(QStringLiteral("lookMenu"));
  connect(dropdown_, &QorDropdown::selected, this,
          [this](std::optional<QString> name) { owner_.setLUT(std::move(name)); });
  addRow(dropdown_);
  QorSliderRow::Options o;
  o.label = QStringLiteral("mix");
  o.lower = 0;
  o.upper = 100;
  o.format = QStringLiteral("%.0f");
  o.neutral = 100;
  mix_ = new QorSliderRow(o, owner_.gradeBinding(&GradeSettings::lutMix));
  mix_->setObjectName(QStringLiteral("lookMix"));
  addRow(mix_);
  import_ = new PunchIn(QStringLiteral("Import .cube LUT"));
  import_->setObjectName(QStringLiteral("importLUT"));
  connect(import_, &QAbstractButton::clicked, this, &LutCard::importFromPanel);
  addRow(import_);
  failure_ = QorLabel::make(QString(), QorFont::qorMicro(), QorColors::error);
  failure_->setObjectName(QStringLiteral("lookFailure"));
  failure_->setWordWrap(true);
  failure_->hide();
  addRow(failure_);
  siblings_ = new CameraSiblingsRow(env_, clip, CameraSiblingsRow::What::look);
  addRow(siblings_);
  showClip(clip);
}

QStringList LutCard::lookNames() {
  QStringList names = CubeLUT::names();
  // Code points, so upper-case comes before lower-case.
  std::sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return QString::compare(a, b) < 0; });
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::optional<QString> LutCard::failureText(const QStringList& files) {
  if (files.isEmpty()) return std::nullopt;
  return QStringLiteral("Couldn't import ") + files.join(QStringLiteral(", ")) + QLatin1Char('.');
}

void LutCard::showClip(const VideoClip& clip) {
  const GradeSettings g = clip.primaryGrade();
  dropdown_->setOptions(lookNames());
  dropdown_->setSelection(g.lutName);
  mix_->setBinding(owner_.gradeBinding(&GradeSettings::lutMix));
  mix_->setVisible(g.lutName.has_value());
  mix_->update();
  siblings_->setClip(clip);
}

void LutCard::setActive(bool active) { siblings_->setActive(active); }

void LutCard::importFromPanel() {
  const auto& choose = env_.cards->chooseCubeFiles;
  if (!choose) return;
  const QStringList paths = choose(this);
  if (paths.isEmpty()) return;
  const QStringList failed = owner_.importLUTs(paths);
  const std::optional<QString> text = failureText(failed);
  failure_->setText(text.value_or(QString()));
  failure_->setVisible(text.has_value());
}
