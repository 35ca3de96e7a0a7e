#pragma once

#include <QString>
#include <QtGlobal>

// One group of the trees. In the authorisation tree the "group" is a grantee:
// the id and account name of the user the phones are authorised to.
struct GroupData {
  qint64 groupId = 0;
  QString groupName;
  qint32 groupPadCount = 0;
};
