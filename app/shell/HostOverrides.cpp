/*
 * Builds the override map by walking a fixed table of host names and environment variables and
 * keeping each value that parses strictly as an http or https URL with a host. A bad value is
 * logged and skipped on its own, so the other overrides still apply.
 */
#include "HostOverrides.h"

#include <QDebug>
#include <QUrl>
#include <utility>

namespace {

const std::pair<const char*, const char*> kVariables[] = {
    {"api", "ORVO_API_HOST"},
    {"web", "ORVO_WEB_HOST"},
    {"website", "ORVO_WEBSITE_HOST"},
    {"automation", "ORVO_AUTOMATION_HOST"},
    {"analytics", "ORVO_ANALYTICS_HOST"},
    {"sdk", "ORVO_SDK_HOST"},
};

}  // namespace

QVariantMap HostOverrides::fromEnvironment(const QProcessEnvironment& environment) {
  QVariantMap hosts;
  for (const auto& [name, variable] : kVariables) {
    const QString value = environment.value(QString::fromLatin1(variable)).trimmed();
    if (value.isEmpty()) continue;
    const QUrl url(value, QUrl::StrictMode);
    const bool web = url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
    if (!url.isValid() || !web || url.host().isEmpty()) {
      qWarning() << "Ignoring malformed host override" << variable;
      continue;
    }
    QString base = url.toString(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    hosts.insert(QString::fromLatin1(name), base);
  }
  return hosts;
}
