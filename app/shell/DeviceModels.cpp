#include "DeviceModels.h"

#include <QQmlContext>

// Wiring point for app/devices: create DeviceListModel, DeviceProxyModel (sort role
// 271, column 0 ascending), AuthTreeModel, TreeModel, DeviceListSnapshot(list, tree,
// auth tree), TreeProxyModel, SelectedListModel(tree); then the tree proxy's source
// is the tree (sort role 271, column 0 ascending).
DeviceModels::DeviceModels() = default;

DeviceModels::~DeviceModels() = default;

void DeviceModels::registerListTypes() {}

void DeviceModels::registerTreeType() {}

void DeviceModels::publishList(QQmlContext* context) { (void)context; }

void DeviceModels::publishTrees(QQmlContext* context) { (void)context; }
