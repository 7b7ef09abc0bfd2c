// The stand-in host's own code runs inside the library's calls: the dialog driver's steps in the
// library's modal loops, the worksheet's answers inside its automation calls. A test that counts
// or fails the library's allocations asks whether host code is running, and leaves the host's
// own alone (what a step makes the library do at once, before the step returns, counts as the
// host's too: steps that act on the library's dialogs post their messages instead).
#pragma once

class HostSide {
 public:
  HostSide() { ++depth_; }
  ~HostSide() { --depth_; }
  HostSide(const HostSide&) = delete;
  HostSide& operator=(const HostSide&) = delete;

  // True while host code runs. Everything runs on the one thread that calls the library.
  static bool Running() { return depth_ > 0; }

 private:
  static inline int depth_ = 0;
};
