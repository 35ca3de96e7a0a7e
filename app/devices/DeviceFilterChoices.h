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
  void addGroup(const QJsonObject &group, bool hasDevices);
  void addDevice(const QJsonObject &pad, const DeviceData &record);
  QVariantMap toMap() const;

  // A choice set keyed by the entry's value as text; a later entry with the same
  // key replaces the stored one but keeps its place.
  class ChoiceSet {
  public:
    void add(const QString &key, const QVariantMap &entry);
    QVariantList toList() const;

  private:
    QHash<QString, int> m_positions;
    QList<QPair<QString, QVariantMap>> m_entries;
  };

private:
  QVariantList m_groups;
  ChoiceSet m_countries;
  ChoiceSet m_models;
  ChoiceSet m_androidVersions;
  ChoiceSet m_types;
  ChoiceSet m_cvmStatuses;
  ChoiceSet m_authStatuses;
  ChoiceSet m_imageVersions;
  bool m_hasTimed = false;
};
