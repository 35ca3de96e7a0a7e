#pragma once

#include "DeviceData.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QVariantList>
#include <QVariantMap>

// The values the advanced filter offers, collected from one device list: one
// entry per distinct value, whole-number keys first in numeric order, then the
// rest in order of first appearance.
class DeviceFilterChoices {
 public:
  void addGroup(const QJsonObject& group, bool hasDevices);
  void addDevice(const QJsonObject& pad, const DeviceData& record);
  QVariantMap toMap() const;

  // A choice set keyed by the entry's value as text; a later entry with the same
  // key replaces the stored one but keeps its place.
  class ChoiceSet {
   public:
    void add(const QString& key, const QVariantMap& entry);
    QVariantList toList() const;

   private:
    QHash<QString, int> positions_;
    QList<QPair<QString, QVariantMap>> entries_;
  };

 private:
  QVariantList groups_;
  ChoiceSet countries_;
  ChoiceSet models_;
  ChoiceSet androidVersions_;
  ChoiceSet types_;
  ChoiceSet cvmStatuses_;
  ChoiceSet authStatuses_;
  ChoiceSet imageVersions_;
  bool hasTimed_ = false;
};
