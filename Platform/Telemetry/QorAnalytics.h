#pragma once
// Product analytics. This build has no analytics client yet: events are
// dropped. What callers may rely on already holds: nothing is ever sent while
// the user default "qor.analyticsOptOut" is true, and no call fails.

#include <QString>
#include <QVariantMap>

namespace QorAnalytics {

// True while the user opted out of analytics ("qor.analyticsOptOut"; absent
// counts as false). Read at the moment of use.
bool isOptedOut();

// One event, named subject_verb ("signin_completed"), with small properties.
void capture(const QString& event, const QVariantMap& properties = {});

// Identifies the signed-in user; does nothing for an empty id.
void identify(const QString& userId);

}  // namespace QorAnalytics
