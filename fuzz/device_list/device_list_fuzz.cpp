// A device-list reply of the service, as the device models take it: the
// snapshot parse (alone and against the list before it) and the trees' own reader.
#include <QByteArray>
#include <QString>
#include <QThread>

#include <cstddef>
#include <cstdint>

#include "devices/AuthTreeModel.h"
#include "devices/DeviceListSnapshot.h"
#include "devices/TreeModel.h"

namespace {

constexpr int kUserId = 1001;

// A small valid reply, so every input is also compared with a list of another shape.
const char kOtherReply[] =
    R"({"code":200,"msg":"ok","data":[{"groupId":1,"groupName":"A","groupPadCount":1,"userPads":[)"
    R"({"padCode":"EMU0001","equipmentId":11,"cvmStatus":100,"authorizedUserId":2002,"streamType":2}]}]})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
  const QString reply = QString::fromUtf8(bytes);
  QThread* const here = QThread::currentThread();

  const auto snapshot = DeviceListSnapshot::parse(reply, here, kUserId);
  DeviceListSnapshot::parse(reply, here, kUserId, snapshot->layout.get());
  const auto other = DeviceListSnapshot::parse(QString::fromLatin1(kOtherReply), here, kUserId);
  DeviceListSnapshot::parse(QString::fromLatin1(kOtherReply), here, kUserId, snapshot->layout.get());
  DeviceListSnapshot::parse(reply, here, kUserId, other->layout.get());

  TreeModel tree;
  tree.applyParsedChanges(snapshot->groups, snapshot->groupDevices);
  tree.applyChanges(bytes);
  tree.applyChanges(bytes);  // the same shape again: the in-place update
  AuthTreeModel auth;
  auth.setUserIdSource([] { return QVariant(kUserId); });
  auth.applyParsedChanges(snapshot->authGroups, snapshot->authDevices);
  auth.applyChanges(bytes);
  return 0;
}
