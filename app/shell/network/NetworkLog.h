#pragma once

#include <QString>

class NetworkParams;

// The optional request log. Credentials (tokens, passwords, verification
// codes, secrets) never reach it: the token header is written by name only,
// other credential values keep only their last four characters.
namespace NetworkLog {

void requestStart(const NetworkParams& params, const QString& userAgent);
void requestEnd(const NetworkParams& params, const QString& userAgent, const QString& result);

bool isSecretKey(const QString& key);
QString mask(const QString& value);
// JSON text with credential members masked; other text with key=value
// credentials masked.
QString maskText(const QString& text);

}  // namespace NetworkLog
