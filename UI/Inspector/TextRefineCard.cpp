#include "UI/Inspector/TextRefineCard.h"

#include "UI/Inspector/RefineContext.h"
#include "UI/Inspector/TextClipInspector.h"

#include <QStringList>

TextRefineCard::TextRefineCard(TextClipInspector& inspector, QWidget* parent)
    : TextCard(inspector, QStringLiteral("refine with qor"), parent), field_(new RefineField) {
  addRow(field_);
  connect(field_, &RefineField::submitted, this, [this] { inspector_.sendRefinement(); });
}

namespace TextRefine {

Request request(const QSet<QUuid>& targetIDs, const QString& name, const QUuid& id) {
  if (targetIDs.size() >= 2) {
    QStringList ids;
    for (const QUuid& target : targetIDs) ids.append(RefineContext::clipID(target));
    const QString count = QString::number(targetIDs.size());
    return {QStringLiteral("The user selected ") + count +
                QStringLiteral(" text clips and is refining them together (ids: ") +
                ids.join(QStringLiteral(", ")) +
                QStringLiteral(
                    "). Apply the change to all of them in one update_text call using textIds."),
            count + QStringLiteral(" text clips")};
  }
  const QString safe = RefineContext::clipName(name);
  return {QStringLiteral("The user is refining the text clip \u201C") + safe +
              QStringLiteral("\u201D (id ") + RefineContext::clipID(id) +
              QStringLiteral("). Use update_text."),
          safe};
}

}  // namespace TextRefine
