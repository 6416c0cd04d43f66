#pragma once

// Blocking calls (the file system, mostly) that must not hold the UI thread: `runOnWorkerPool`
// runs one on the process's worker pool and resumes the awaiting coroutine on its own thread
// once the call has returned.

#include <QCoroTask>

#include <functional>

namespace corvalin::platform {

// Runs `work` on a pooled worker thread; what it throws is rethrown to the awaiting coroutine.
// `work` must not touch objects of the awaiting thread: hand it copies. Await it from a thread
// with a running event loop (the UI thread).
QCoro::Task<> runOnWorkerPool(std::function<void()> work);

} // namespace corvalin::platform
