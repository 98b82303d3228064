#pragma once
// Fonts the renderer needs for a document.

#include <QCoro/QCoroTask>

struct ProjectState;

namespace QorFonts {

// Makes every font family named by the document's motion layers available to
// the renderer. Reports nothing; callers start it and do not await it.
// For now this does nothing: font fetching is not built yet.
QCoro::Task<void> ensureFamilies(ProjectState document);

}  // namespace QorFonts
