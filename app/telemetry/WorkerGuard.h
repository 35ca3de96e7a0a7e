#pragma once

#include <QDebug>

#include <exception>
#include <utility>

// Runs one unit of outbox work so that no exception leaves the worker's
// event loop: a failed task is logged and the loop goes on.
template <typename Work>
void runGuarded(const char* task, Work&& work) noexcept {
  try {
    std::forward<Work>(work)();
  } catch (const std::exception& error) {
    qCritical() << "Threat report worker task failed:" << task << error.what();
  } catch (...) {
    qCritical() << "Threat report worker task failed:" << task;
  }
}
