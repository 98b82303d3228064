#pragma once
// Product analytics: the one gate between the application and the analytics
// service. Nothing leaves the machine unless a deployment configures both an
// ingestion endpoint and a project key, and nothing at all is sent while the
// user default "qor.analyticsOptOut" is true (absent counts as false; it is
// read at every call, so opting out stops sending at once).
//
// Deployment settings, read once by setup():
//
//   user default          environment override   meaning
//   "qor.analytics.url"   QOR_ANALYTICS_URL      ingestion endpoint; HTTPS, or
//                                                 plain HTTP to a loopback host
//   "qor.analytics.key"   QOR_ANALYTICS_KEY      the product's project key
//
// An environment value wins over the user default. With either missing (or
// an endpoint that is neither HTTPS nor loopback) the client stays
// unconfigured for the whole process and every event is dropped.
//
// Wire form: one JSON POST per call to the endpoint,
//   capture:  {"type": "capture", "api_key", "event", "distinct_id",
//              "properties", "timestamp"}
//   identify: {"type": "identify", "api_key", "distinct_id", "previous_id",
//              "timestamp"}
// "distinct_id" is the identified user, else an anonymous id kept for this
// installation under "qor.analytics.anonymousId"; "timestamp" is ISO 8601 UTC.
// Application-lifecycle events are never captured automatically.
//
// Thread contract: every function may be called from any thread. The client
// lives on the main thread; calls from other threads are queued to it.
// Delivery failures are dropped silently; no call fails to its caller.

#include <QString>
#include <QVariantMap>

namespace QorAnalytics {

// True while the user opted out of analytics ("qor.analyticsOptOut").
bool isOptedOut();

// Configures the client once per process (nothing when opted out or when the
// deployment gives no endpoint and key), then records "app_launched" with
// "version" and "build" (each "?" when unknown). Main thread; later calls do
// nothing.
void setup();

// One event, named subject_verb ("signin_completed"), with small properties
// (strings, numbers, Booleans).
void capture(const QString& event, const QVariantMap& properties = {});

// Identifies the signed-in user; does nothing for an empty id.
void identify(const QString& userId);

// Whether setup() configured the client in this process.
bool isConfigured();

namespace testing {
// Forgets the configured client so a test can run setup() again.
void reset();
}  // namespace testing

}  // namespace QorAnalytics
