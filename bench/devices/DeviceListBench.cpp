// Device list of 10,000 phones in 500 groups: the worker's parse, the first
// apply on the user-interface thread, whole and in slices (with the longest
// gap between ticks of a 1 ms timer meanwhile), the apply of a refresh in which
// one phone changed (which must not reset any model: see the "resets" counter)
// and of one in which 100 phones were replaced. The flat proxy and the tree
// proxy are attached, as in the program; the views are in bench_device_page.
// Times of the apply benchmarks are the user-interface thread's time inside apply.
#include "AuthTreeModel.h"
#include "DeviceListModel.h"
#include "DeviceListSnapshot.h"
#include "DeviceProxyModel.h"
#include "DeviceReplyFactory.h"
#include "SelectedListModel.h"
#include "TreeModel.h"
#include "TreeProxyModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

namespace {

constexpr int kDevices = 10000;
constexpr int kGroups = 500;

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

// The first list in slices: the time until the models hold it, and the longest the
// interface thread went without a tick of a 1 ms timer meanwhile.
void BM_FirstApplyInSlices(benchmark::State &state) {
  double longestGapMs = 0;
  int slices = 0;
  for (auto _ : state) {
    Program program;
    const quint64 ticket = program.prepare(reply(0));
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longest = 0;
    QTimer ticks;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      longest = qMax(longest, now - lastTick);
      lastTick = now;
    });
    QEventLoop loop;
    QVariantMap result;
    QObject::connect(&program.snapshots, &DeviceListSnapshot::applyFinished, &loop,
                     [&](quint64, const QVariantMap &map) { result = map; loop.quit(); });
    clock.start();
    ticks.start();
    if (!program.snapshots.apply(ticket, true).value("pending").toBool()) {
      state.SkipWithError("not applied in slices");
      break;
    }
    loop.exec();
    longest = qMax(longest, clock.nsecsElapsed() - lastTick);
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    if (!result.value("applied").toBool())
      state.SkipWithError("not applied");
    longestGapMs = qMax(longestGapMs, double(longest) / 1e6);
    slices = result.value("slices").toInt();
  }
  state.counters["longest_gap_ms"] = longestGapMs;
  state.counters["slices"] = slices;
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

// 100 phones gone from the start of the list and 100 new ones at the end:
// row-by-row removals from the end plus one block insertion, proxies attached.
void BM_RefreshHundredReplaced(benchmark::State &state) {
  static const QString shifted = DeviceReplyFactory::generated(kDevices, kGroups, 0, 100);
  Program program;
  program.snapshots.apply(program.prepare(reply(0)));
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    const quint64 ticket = program.prepare(flip ? shifted : reply(0));
    QElapsedTimer timer;
    timer.start();
    program.snapshots.apply(ticket);
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
  state.counters["rows"] = program.list.rowCount();
}

// A tree tab showing all 10,000 phones ticked, unticked through the flat proxy
// over the selection list: every write removes its row from the list.
void BM_UntickAllThroughSelectionList(benchmark::State &state) {
  Program program;
  program.snapshots.apply(program.prepare(reply(0)));
  SelectedListModel selection;
  selection.setSourceModel(&program.tree);
  program.proxy.setSourceModel(&selection);
  for (auto _ : state) {
    state.PauseTiming();
    for (int row = 0; row < program.tree.rowCount(); ++row)
      program.tree.checkGroup(program.tree.index(row, 0).data(DeviceRole::GroupId).toLongLong(), true);
    state.ResumeTiming();
    program.proxy.selectAll(false);
  }
  state.counters["rows_left"] = selection.rowCount();
}

}  // namespace

BENCHMARK(BM_WorkerParse)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstApply)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_FirstApplyInSlices)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_RefreshOneChanged)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_RefreshHundredReplaced)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_UntickAllThroughSelectionList)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
