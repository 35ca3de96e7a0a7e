#include "client/SessionBackends.h"

namespace corvane {

// Each back-end adds its maker here (1 ByteRTC, 2 peer-to-peer, 3 Velk, 4 Vorn).
// A type without one makes the phone client report that it cannot stream it.
SessionFactory sessionBackends() {
  SessionFactory factory;
  return factory;
}

}  // namespace corvane
