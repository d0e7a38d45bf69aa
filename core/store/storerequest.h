#pragma once

#include <QByteArray>
#include <QString>

// The two requests of the app store's web service: paths and JSON bodies.
// Every value in a body is a JSON string.
namespace StoreRequest {

extern const char RankPath[];   // ranked list
extern const char SearchPath[]; // search by title

// Apps of the ranking from the one-based position start, twenty at a time.
constexpr int RankCount = 20;
// A search asks for this many hits and does not page.
constexpr int SearchCount = 10;

QByteArray rankBody(int start);
QByteArray searchBody(const QString &title);

} // namespace StoreRequest
