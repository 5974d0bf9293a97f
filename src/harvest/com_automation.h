// OLE Automation behind CreateObject on Windows: objects created by ProgID
// through COM and driven through IDispatch by member name.
//
// Calls are made on the thread that created the object, inside a
// single-threaded apartment. A call that the server rejects because it is busy
// (an application still opening a large project) is retried until the busy
// limit has passed; then it fails with the server's refusal.
#pragma once

#ifdef _WIN32

#include <chrono>

namespace crg::automation {

// The COM apartment of the thread that runs the program: initialises COM
// (single-threaded apartment) and installs the message filter that retries
// busy calls. On destruction, every COM object still held anywhere in the
// program is released before COM is shut down, so objects that outlive it
// (in a global, say) are left empty rather than released too late.
//
// A front end makes one on its main thread before the run starts. Where none
// exists, the first CreateObject of a thread makes one that lasts until the
// thread ends.
class ComApartment {
 public:
  ComApartment();
  ~ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool initialised_ = false;  // whether this one must shut COM down again
};

// How long a call rejected as busy is retried before it fails. The default is
// two minutes.
void SetBusyRetryLimit(std::chrono::milliseconds limit);

}  // namespace crg::automation

#endif
