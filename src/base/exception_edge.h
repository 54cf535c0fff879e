// exception_edge.h - where an exception must stop: the entry of a thread we
// start, main, and code that runs inside a system callback.
//
// The program reports failures as status codes, but the standard library
// can still throw (std::bad_alloc from any container). An exception that
// leaves a thread ends the process without a word; caught at the edge it
// becomes a code, and the run ends with its one message like any failure.
#pragma once

#include <new>

#include "base/status.h"

namespace orb {

// Runs `body`; S_OK when it returns, E_OUTOFMEMORY when it throws
// std::bad_alloc, ORB_E_UNEXPECTED when it throws anything else. A template
// rather than a std::function, whose construction could itself throw
// outside the catch.
template <typename Body>
HRESULT RunCatching(Body&& body) noexcept {
  try {
    body();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return ORB_E_UNEXPECTED;
  }
}

}  // namespace orb
