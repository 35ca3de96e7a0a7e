#pragma once

#include <QString>

struct NetworkRequest;

// The optional request log. Credentials (tokens, passwords, verification
// codes, secrets) never reach it: the token header is written by name only,
// other credential values keep only their last four characters.
namespace NetworkLog {

void requestStart(const NetworkRequest& request);
void requestEnd(const NetworkRequest& request, const QString& result);

bool isSecretKey(const QString& key);
QString mask(const QString& value);
// JSON text with credential members masked; other text with key=value
// credentials masked.
QString maskText(const QString& text);

}  // namespace NetworkLog
