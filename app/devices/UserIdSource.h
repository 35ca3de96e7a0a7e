#pragma once

#include <QVariant>

#include <functional>

// The signed-in user's id, as the settings store holds it under "userId". The
// shell hands in a getter so the device models do not depend on the settings.
using UserIdSource = std::function<QVariant()>;

// 0 when there is no source, the value is absent or it is not numeric.
inline int userIdFrom(const UserIdSource& source) { return source ? source().toInt() : 0; }
