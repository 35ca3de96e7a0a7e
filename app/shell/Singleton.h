#pragma once

// Process-wide program objects: created on first use without a parent and never
// deleted, so QML bindings and late callers never see a dangling object at exit.
template <typename T>
class Singleton {
 public:
  static T* getInstance() {
    static T* instance = new T();
    return instance;
  }

  Singleton() = delete;
};
