#pragma once
// Fonts the renderer needs for a document.

#include <QCoro/QCoroTask>

struct ProjectState;

namespace QorFonts {

// Makes every font family named by the document's motion layers available to
// the renderer. Reports nothing; callers start it and do not await it.
// For now this does nothing: font fetching is not built yet.
QCoro::Task<void> ensureFamilies(ProjectState document);

// Registers the previously downloaded font files for this process. Not built
// yet: there are none, so it registers nothing.
void registerCached();

// Refreshes the font catalogue in the background when it is missing or older
// than seven days; returns at once. Not built yet: fetches nothing.
void refreshCatalogIfStale();

}  // namespace QorFonts
