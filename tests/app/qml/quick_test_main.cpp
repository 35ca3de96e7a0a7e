#include <QQmlContext>
#include <QVariantMap>
#include <QQmlEngine>
#include <QtQuickTest>

#ifdef ORVO_QML_TEST_NETWORK
#include "Network.h"
#include "NetworkCallable.h"
#include "NetworkParams.h"
#endif

// What main publishes to the documents, as far as the tested ones use it.
class Setup : public QObject {
  Q_OBJECT
 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) {
    // Every service host points at a closed loopback port: tests reach nothing else.
    const QString closed = QStringLiteral("http://127.0.0.1:9");
    engine->rootContext()->setContextProperty(
        "hostOverrides", QVariantMap{{"api", closed}, {"web", closed}, {"website", closed},
                                     {"automation", closed}, {"analytics", closed}, {"sdk", closed}});
#ifdef ORVO_QML_TEST_NETWORK
    qmlRegisterType<NetworkCallable>("Utils", 1, 0, "NetworkCallable");
    qmlRegisterType<NetworkParams>("Utils", 1, 0, "NetworkParams");
    engine->rootContext()->setContextProperty("Network", Network::getInstance());
#endif
  }
};

QUICK_TEST_MAIN_WITH_SETUP(orvo_qml, Setup)
#include "quick_test_main.moc"
