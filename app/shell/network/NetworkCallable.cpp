/*
 * Sets the atomic flag before signalling, so slots already see it.
 */
#include "NetworkCallable.h"

void NetworkCallable::cancel() {
  cancelRequested_ = true;
  emit cancelRequested();
}
