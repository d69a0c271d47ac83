// The module's acquisition object and parking window serve the forms of one thread: the
// first thread that makes a form owns them while any of its forms lives. A host may make
// controls on several user-interface threads (the class is registered for the apartment
// model), but only one of them at a time.
#pragma once

#include "core/exception.h"

namespace shotfeed {

// A form was asked for on a thread other than the one whose forms are alive.
class WrongThread : public Exception {
 public:
  WrongThread() : Exception("The control is in use on another thread") {}
};

// Held by each form for its whole life, taken before its first window is made and given
// back after its last is gone. The last one given back on the owning thread destroys the
// parking window there, unless a window is still parked under it; the next owner parks
// its forms under a window of its own thread in either case (forms::ParkingWindow).
class ThreadClaim {
 public:
  ThreadClaim();  // raises WrongThread
  ~ThreadClaim();
  ThreadClaim(const ThreadClaim&) = delete;
  ThreadClaim& operator=(const ThreadClaim&) = delete;
};

}  // namespace shotfeed
