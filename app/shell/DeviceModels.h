#pragma once

class QQmlContext;

// The device models of main's stack (list, proxy, trees, snapshot loader, selection):
// created together in start-up order, destroyed in reverse, published under their
// root-context names. Filled in once the device models are part of the build.
class DeviceModels {
public:
  DeviceModels();
  ~DeviceModels();
  DeviceModels(const DeviceModels&) = delete;
  DeviceModels& operator=(const DeviceModels&) = delete;

  // `DeviceListModel`, `DeviceProxyModel`.
  static void registerListTypes();
  // `TreeModel`.
  static void registerTreeType();

  // `baseModel`, `deviceSnapshots`, `proxyModel`.
  void publishList(QQmlContext* context);
  // `treeModel`, `treeProxyModel`, `selectedListModel`, `authTreeModel`.
  void publishTrees(QQmlContext* context);
};
