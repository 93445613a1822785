/*
 * Runs a callable to its end on a new thread with a chosen stack size, blocking the caller and
 * handing back whether the thread started and the text of an exception that ended it.
 */
#include "platform/linux/stack_thread.h"

#include <pthread.h>

#include <exception>

namespace vyt::linux_platform {
namespace {

struct Job {
  const std::function<void()>* body;
  const char* name;
  std::optional<std::string> panic;
};

void* thread_main(void* arg) {
  auto* job = static_cast<Job*>(arg);
  if (job->name) pthread_setname_np(pthread_self(), job->name);
  // An exception leaving a thread's start function would end the process, so its text travels back
  // in the job.
  try {
    (*job->body)();
  } catch (const std::exception& e) {
    job->panic = e.what();
  } catch (...) {
    job->panic = "unknown exception";
  }
  return nullptr;
}

}  // namespace

StackThreadOutcome run_on_stack(std::size_t stack_bytes, const char* name, const std::function<void()>& body) {
  StackThreadOutcome out;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return out;
  Job job{&body, name, std::nullopt};
  pthread_t thread;
  bool created = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
                 pthread_create(&thread, &attr, thread_main, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!created) return out;
  // The job lives on this stack frame, so the join must come before the return.
  pthread_join(thread, nullptr);
  out.started = true;
  out.panic = std::move(job.panic);
  return out;
}

}  // namespace vyt::linux_platform
