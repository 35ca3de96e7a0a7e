#pragma once

#include "TreeModel.h"
#include "UserIdSource.h"

// The phones the signed-in user has authorised to others, one group per grantee.
class AuthTreeModel : public TreeModel {
  Q_OBJECT

 public:
  explicit AuthTreeModel(QObject* parent = nullptr);

  void setUserIdSource(UserIdSource source);

  Q_INVOKABLE void applyChanges(const QByteArray& text) override;

 protected:
  void parseData(const QByteArray& text, QList<GroupData>& groups, DevicesByGroup& devicesByGroup) override;

 private:
  UserIdSource userIdSource_;
};
