#pragma once

namespace velksdk {

// An observer adapter that the session can switch off at once, before the core
// lets go of it: the C interface's adapters forward nothing once switched off.
class ObserverSwitch {
 public:
  virtual void Deactivate() = 0;

 protected:
  ~ObserverSwitch() = default;
};

}  // namespace velksdk
