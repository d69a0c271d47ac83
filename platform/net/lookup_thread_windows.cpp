// The thread a name lookup runs on, on Win32. The thread holds a reference on the module
// whose code it runs (the DLL, in a host) from before it starts until it has finished:
// a host that unloads the DLL while a lookup hangs unmaps nothing under the thread, and
// the module goes when the thread ends. Nobody ever waits for the thread.
#include <windows.h>

#include <memory>
#include <utility>

#include "core/net/socket_shim.h"

namespace shotfeed::net::socket_shim {

struct Signal::State {
  HANDLE event = nullptr;
  ~State() {
    if (event != nullptr) CloseHandle(event);
  }
};

Signal::Signal() : state_(new State) {
  state_->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (state_->event == nullptr) throw Exception("cannot make an event: error " + std::to_string(GetLastError()));
}

Signal::~Signal() = default;

void Signal::Raise() { SetEvent(state_->event); }

struct Mutex::State {
  SRWLOCK lock = SRWLOCK_INIT;
};

Mutex::Mutex() : state_(new State) {}
Mutex::~Mutex() = default;
void Mutex::Lock() noexcept { AcquireSRWLockExclusive(&state_->lock); }
void Mutex::Unlock() noexcept { ReleaseSRWLockExclusive(&state_->lock); }

bool Signal::WaitFor(std::chrono::milliseconds timeout) {
  const auto count = timeout.count();
  const DWORD wait = count <= 0 ? 0 : count >= 0x7fffffff ? 0x7fffffff : DWORD(count);
  return WaitForSingleObject(state_->event, wait) == WAIT_OBJECT_0;
}

namespace {

struct Job {
  std::function<void()> work;
  HMODULE module = nullptr;
};

DWORD WINAPI RunJob(void* parameter) {
  HMODULE module = nullptr;
  {
    std::unique_ptr<Job> job(static_cast<Job*>(parameter));
    module = job->module;
    try {
      job->work();
    } catch (...) {
      // The work reports through what it shares with its caller; nothing escapes here.
    }
  }  // the work and all it holds are gone before the module may go
  FreeLibraryAndExitThread(module, 0);
}

}  // namespace

void RunDetached(std::function<void()> work) {
  auto job = std::make_unique<Job>();
  job->work = std::move(work);
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&RunJob), &job->module)) {
    throw Exception("cannot hold the module for a thread: error " + std::to_string(GetLastError()));
  }
  const HMODULE module = job->module;
  const HANDLE thread = CreateThread(nullptr, 64 * 1024, &RunJob, job.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    const DWORD error = GetLastError();
    FreeLibrary(module);
    throw Exception("cannot start a thread: error " + std::to_string(error));
  }
  job.release();  // the thread owns it now
  CloseHandle(thread);
}

}  // namespace shotfeed::net::socket_shim
