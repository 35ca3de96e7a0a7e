#include <QCoreApplication>
#include <QQmlEngine>

#include "FluHotkey.h"
#include "FluQRCode.h"
#include "FluTools.h"
#include "FluentTypes.h"

// The QML half of the module (qmldir and documents) is compiled in under a
// default import path; the C++ half joins the same module here, as soon as
// the application object exists.
static void registerFluentUI() {
  Q_INIT_RESOURCE(fluentui);
  constexpr const char* uri = "FluentUI";
  qmlRegisterSingletonType<FluTools>(uri, 1, 0, "FluTools", &FluTools::create);
  qmlRegisterType<FluHotkey>(uri, 1, 0, "FluHotkey");
  qmlRegisterType<FluQRCode>(uri, 1, 0, "FluQRCode");
  qmlRegisterUncreatableType<FluWindowType>(uri, 1, 0, "FluWindowType", "enumeration");
  qmlRegisterUncreatableType<FluContentDialogType>(uri, 1, 0, "FluContentDialogType", "enumeration");
}
Q_COREAPP_STARTUP_FUNCTION(registerFluentUI)
