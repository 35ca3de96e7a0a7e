// Another program run on a shared outbox folder, for the process tests:
//   threat_outbox_peer <folder> <endpoint url> <reports to enqueue>
// It queues the reports, configures delivery and runs until it is killed.
#include "OutboxFixture.h"
#include "ThreatReportDispatcher.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    const auto context = OutboxFixture::context("orvocloud", QString("peer-%1").arg(app.applicationPid()));
    ThreatReportDispatcher dispatcher(args[1]);
    for (int i = 0; i < args[3].toInt(); ++i)
        dispatcher.enqueue(OutboxFixture::event("scan_result", context), 2, QString(), "route-A");
    dispatcher.configure("route-A", context, args[2], "orvocloud");
    return app.exec();
}
