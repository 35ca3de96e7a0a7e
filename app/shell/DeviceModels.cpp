/*
 * Wires the device models together and hands them to QML. The list feeds one sorted proxy, the
 * tree feeds another and the selection model, and the snapshot loader gets pointers to the list
 * and both trees. Context properties do not take ownership, so this object must outlive their use
 * in QML.
 */
#include "DeviceModels.h"

#include <QQmlContext>
#include <QtQml>

namespace {

const char* const kUiModule = "Utils";
// padName: both proxies order by the device name.
constexpr int kSortRole = 271;

}  // namespace

// The loader keeps to members declared before it, so they already exist when it is built and still
// exist when it is destroyed.
DeviceModels::DeviceModels(UserIdSource userId) : snapshots_(&list_, &tree_, &authTree_) {
  proxy_.setSourceModel(&list_);
  proxy_.setSortRole(kSortRole);
  // Column 0 is the one sorted; the role set above supplies the values compared.
  proxy_.sort(0, Qt::AscendingOrder);
  authTree_.setUserIdSource(userId);
  snapshots_.setUserIdSource(userId);
  selected_.setSourceModel(&tree_);
  treeProxy_.setSourceModel(&tree_);
  treeProxy_.setSortRole(kSortRole);
  treeProxy_.sort(0, Qt::AscendingOrder);
}

DeviceModels::~DeviceModels() = default;

void DeviceModels::registerListTypes() {
  qmlRegisterType<DeviceListModel>(kUiModule, 1, 0, "DeviceListModel");
  qmlRegisterType<DeviceProxyModel>(kUiModule, 1, 0, "DeviceProxyModel");
  qmlRegisterType<PadCodeSet>(kUiModule, 1, 0, "PadCodeSet");
}

void DeviceModels::registerTreeType() { qmlRegisterType<TreeModel>(kUiModule, 1, 0, "TreeModel"); }

void DeviceModels::publishList(QQmlContext* context) {
  context->setContextProperty(QStringLiteral("baseModel"), &list_);
  context->setContextProperty(QStringLiteral("deviceSnapshots"), &snapshots_);
  context->setContextProperty(QStringLiteral("proxyModel"), &proxy_);
}

void DeviceModels::publishTrees(QQmlContext* context) {
  context->setContextProperty(QStringLiteral("treeModel"), &tree_);
  context->setContextProperty(QStringLiteral("treeProxyModel"), &treeProxy_);
  context->setContextProperty(QStringLiteral("selectedListModel"), &selected_);
  context->setContextProperty(QStringLiteral("authTreeModel"), &authTree_);
}
