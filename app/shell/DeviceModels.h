#pragma once

#include "devices/AuthTreeModel.h"
#include "devices/DeviceListModel.h"
#include "devices/DeviceListSnapshot.h"
#include "devices/DeviceProxyModel.h"
#include "devices/PadCodeSet.h"
#include "devices/SelectedListModel.h"
#include "devices/TreeModel.h"
#include "devices/TreeProxyModel.h"

class QQmlContext;

// The device models of main's stack (list, proxy, trees, snapshot loader, selection):
// created together in start-up order, destroyed in reverse, published under their
// root-context names.
class DeviceModels {
 public:
  explicit DeviceModels(UserIdSource userId = {});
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

 private:
  // Member order is creation order; members go in reverse.
  DeviceListModel list_;
  DeviceProxyModel proxy_;
  AuthTreeModel authTree_;
  TreeModel tree_;
  DeviceListSnapshot snapshots_;
  TreeProxyModel treeProxy_;
  SelectedListModel selected_;
};
