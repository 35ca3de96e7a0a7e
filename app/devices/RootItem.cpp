/*
 * Gives the root no data for any role and the type -1, distinct from a group's 0.
 */
#include "RootItem.h"

QVariant RootItem::data(int) const { return {}; }

int RootItem::type() const { return -1; }
