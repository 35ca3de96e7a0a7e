#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
  if (argc == 2 && std::strcmp(argv[1], "--build-info") == 0) {
    std::printf("{\"buildTime\":\"%s %s\",\"commit\":\"\",\"version\":\"1.0.0\"}\n", __DATE__, __TIME__);
    return 0;
  }
  QGuiApplication app(argc, argv);
  QQmlApplicationEngine engine;
  engine.load(QUrl(QStringLiteral("qrc:/qml/App.qml")));
  if (engine.rootObjects().isEmpty()) return -1;
  return app.exec();
}
