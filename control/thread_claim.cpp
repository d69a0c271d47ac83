#include "control/thread_claim.h"

#include <windows.h>

#include "platform/forms/module.h"
#include "platform/win32/exclusive_lock.h"

namespace shotfeed {
namespace {

SRWLOCK claim_lock = SRWLOCK_INIT;
DWORD owner_thread = 0;  // guarded by claim_lock, as is
long claims = 0;

}  // namespace

ThreadClaim::ThreadClaim() {
  const DWORD thread = GetCurrentThreadId();
  const win32::ExclusiveLock guard(claim_lock);
  if (claims > 0 && owner_thread != thread) throw WrongThread();
  owner_thread = thread;
  ++claims;
}

ThreadClaim::~ThreadClaim() {
  const win32::ExclusiveLock guard(claim_lock);
  if (--claims > 0) return;
  owner_thread = 0;
  forms::ReleaseParkingWindow();
}

}  // namespace shotfeed
