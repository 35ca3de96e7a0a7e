#include "DeviceModels.h"

#include <QQmlContext>
#include <QtQml>

namespace {

const char* const kUiModule = "Utils";
// padName: both proxies order by the device name.
constexpr int kSortRole = 271;

}  // namespace

DeviceModels::DeviceModels(UserIdSource userId) : m_snapshots(&m_list, &m_tree, &m_authTree) {
  m_proxy.setSourceModel(&m_list);
  m_proxy.setSortRole(kSortRole);
  m_proxy.sort(0, Qt::AscendingOrder);
  m_authTree.setUserIdSource(userId);
  m_snapshots.setUserIdSource(userId);
  m_selected.setSourceModel(&m_tree);
  m_treeProxy.setSourceModel(&m_tree);
  m_treeProxy.setSortRole(kSortRole);
  m_treeProxy.sort(0, Qt::AscendingOrder);
}

DeviceModels::~DeviceModels() = default;

void DeviceModels::registerListTypes() {
  qmlRegisterType<DeviceListModel>(kUiModule, 1, 0, "DeviceListModel");
  qmlRegisterType<DeviceProxyModel>(kUiModule, 1, 0, "DeviceProxyModel");
}

void DeviceModels::registerTreeType() { qmlRegisterType<TreeModel>(kUiModule, 1, 0, "TreeModel"); }

void DeviceModels::publishList(QQmlContext* context) {
  context->setContextProperty(QStringLiteral("baseModel"), &m_list);
  context->setContextProperty(QStringLiteral("deviceSnapshots"), &m_snapshots);
  context->setContextProperty(QStringLiteral("proxyModel"), &m_proxy);
}

void DeviceModels::publishTrees(QQmlContext* context) {
  context->setContextProperty(QStringLiteral("treeModel"), &m_tree);
  context->setContextProperty(QStringLiteral("treeProxyModel"), &m_treeProxy);
  context->setContextProperty(QStringLiteral("selectedListModel"), &m_selected);
  context->setContextProperty(QStringLiteral("authTreeModel"), &m_authTree);
}
