// Device list of 10,000 phones in 50 groups: the worker's parse, the first
// apply on the user-interface thread, and the apply of a refresh in which one
// phone changed (which must not reset any model). The flat proxy and the tree
// proxy are attached, as in the program.
#include "AuthTreeModel.h"
#include "DeviceListModel.h"
#include "DeviceListSnapshot.h"
#include "DeviceProxyModel.h"
#include "DeviceReplyFactory.h"
#include "TreeModel.h"
#include "TreeProxyModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QThread>

namespace {

constexpr int kDevices = 10000;
constexpr int kGroups = 50;

const QString &reply(int revision) {
  static const QString replies[3] = {DeviceReplyFactory::generated(kDevices, kGroups, 0),
                                     DeviceReplyFactory::generated(kDevices, kGroups, 1),
                                     DeviceReplyFactory::generated(kDevices, kGroups, 2)};
  return replies[revision];
}

struct Program {
  DeviceListModel list;
  TreeModel tree;
  AuthTreeModel auth;
  DeviceProxyModel proxy;
  TreeProxyModel treeProxy;
  DeviceListSnapshot snapshots{&list, &tree, &auth};
  int resets = 0;

  Program() {
    proxy.setSourceModel(&list);
    proxy.setSortRole(DeviceRole::PadName);
    proxy.sort(0);
    treeProxy.setSourceModel(&tree);
    treeProxy.setSortRole(DeviceRole::PadName);
    treeProxy.sort(0);
    for (QAbstractItemModel *model : {static_cast<QAbstractItemModel *>(&list),
                                      static_cast<QAbstractItemModel *>(&tree),
                                      static_cast<QAbstractItemModel *>(&auth)})
      QObject::connect(model, &QAbstractItemModel::modelReset, [this] { ++resets; });
  }

  // Prepares on the worker and waits; returns the ticket.
  quint64 prepare(const QString &text) {
    QEventLoop loop;
    quint64 ready = 0;
    auto connection = QObject::connect(&snapshots, &DeviceListSnapshot::prepared, &loop,
                                       [&](quint64 ticket) { ready = ticket; loop.quit(); });
    const quint64 ticket = snapshots.prepare(text);
    if (ready != ticket)
      loop.exec();
    QObject::disconnect(connection);
    return ticket;
  }
};

void BM_WorkerParse(benchmark::State &state) {
  const QString &text = reply(0);
  for (auto _ : state) {
    auto snapshot = DeviceListSnapshot::parse(text, nullptr, 0);
    benchmark::DoNotOptimize(snapshot);
  }
  state.counters["devices"] = kDevices;
}

void BM_FirstApply(benchmark::State &state) {
  for (auto _ : state) {
    Program program;
    const quint64 ticket = program.prepare(reply(0));
    QElapsedTimer timer;
    timer.start();
    const QVariantMap result = program.snapshots.apply(ticket);
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    if (!result.value("applied").toBool())
      state.SkipWithError("not applied");
  }
}

void BM_RefreshOneChanged(benchmark::State &state) {
  Program program;
  program.snapshots.apply(program.prepare(reply(0)));
  program.resets = 0;
  int revision = 0;
  qint64 prepareMs = 0;
  for (auto _ : state) {
    revision = revision == 1 ? 2 : 1;
    const quint64 ticket = program.prepare(reply(revision));
    QElapsedTimer timer;
    timer.start();
    const QVariantMap result = program.snapshots.apply(ticket);
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    prepareMs += result.value("preparationMs").toLongLong();
  }
  state.counters["resets"] = program.resets;
  state.counters["worker_parse_ms"] = benchmark::Counter(double(prepareMs), benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_WorkerParse)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstApply)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_RefreshOneChanged)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
