// The COM apartment in which OLE Automation runs on Windows: objects created
// by ProgID through COM and driven through IDispatch by member name.
//
// Calls are made on the thread that created the object, inside a
// single-threaded apartment. A call that the server rejects because it is busy
// (an application still opening a large project) is retried until the busy
// limit has passed; then it fails with the server's refusal.
#pragma once

#ifdef _WIN32

#include <memory>

namespace crg::automation {

// The COM apartment of the thread that runs the program: initialises COM
// (single-threaded apartment) and installs the message filter that retries
// busy calls. A front end makes one on its main thread before anything that
// may hold an automation object (the run state first of all), so that every
// object is released before the apartment ends. CreateObject of a COM class
// fails on a thread that has none.
//
// COM stays initialised on the thread as long as the apartment or any object
// created in it lives: an object kept beyond the apartment (a programming
// error) still releases its server in a running COM, and the last one to go
// shuts COM down. A second apartment on the same thread shares the first.
class ComApartment {
 public:
  // Throws a crg::Error when COM cannot be started on this thread.
  ComApartment();
  ~ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  // What keeps COM running on the thread; each object of the apartment holds it.
  struct Lifetime;
  using Hold = std::shared_ptr<const Lifetime>;

  // The apartment of the calling thread, held; throws a crg::Error when the
  // thread has none.
  static Hold HoldThisThreads();

 private:
  Hold lifetime_;
};

}  // namespace crg::automation

#endif
