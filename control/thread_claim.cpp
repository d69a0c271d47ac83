/*
 * Counts live claims under one lock and remembers the thread they belong to; a claim from another
 * thread is refused while the count is above zero.
 */
#include "control/thread_claim.h"

#include <windows.h>

#include "platform/forms/module.h"

namespace shotfeed {
namespace {

SRWLOCK claim_lock = SRWLOCK_INIT;
DWORD owner_thread = 0;  // guarded by claim_lock, as is
long claims = 0;

class ClaimLock {
 public:
  ClaimLock() noexcept { AcquireSRWLockExclusive(&claim_lock); }
  ~ClaimLock() { ReleaseSRWLockExclusive(&claim_lock); }
  ClaimLock(const ClaimLock&) = delete;
  ClaimLock& operator=(const ClaimLock&) = delete;
};

}  // namespace

ThreadClaim::ThreadClaim() {
  const DWORD thread = GetCurrentThreadId();
  ClaimLock guard;
  // Thrown before the count rises: a claim that fails to construct runs no destructor to lower it.
  if (claims > 0 && owner_thread != thread) throw WrongThread();
  owner_thread = thread;
  ++claims;
}

ThreadClaim::~ThreadClaim() {
  ClaimLock guard;
  if (--claims > 0) return;
  owner_thread = 0;
  forms::ReleaseParkingWindow();
}

}  // namespace shotfeed
