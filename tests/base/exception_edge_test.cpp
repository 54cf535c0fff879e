/*
 * Checks that orb::RunCatching runs a callable and turns its outcome into an HRESULT. A normal
 * return gives S_OK. bad_alloc, including bad_array_new_length, gives E_OUTOFMEMORY. Other
 * exceptions, including system_error, logic errors and a thrown int, give ORB_E_UNEXPECTED. A
 * counter shows the body runs exactly once.
 */
#include "base/exception_edge.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>

namespace {

TEST(ExceptionEdgeTest, WhatEscapesBecomesACode) {
  struct Case {
    const char* what;
    std::function<void()> body;
    HRESULT want;
  } cases[] = {
      {"returns", [] {}, S_OK},
      {"allocation failed", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY},
      {"array length too large, a kind of bad_alloc", [] { throw std::bad_array_new_length(); }, E_OUTOFMEMORY},
      {"no thread could start",
       [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
       ORB_E_UNEXPECTED},
      {"a logic error", [] { throw std::out_of_range("index"); }, ORB_E_UNEXPECTED},
      {"not even an exception class", [] { throw 42; }, ORB_E_UNEXPECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(orb::RunCatching(c.body), c.want);
  }
}

TEST(ExceptionEdgeTest, RunsTheBodyOnceInPlace) {
  int runs = 0;
  EXPECT_EQ(orb::RunCatching([&runs] { ++runs; }), S_OK);
  EXPECT_EQ(runs, 1);
}

}  // namespace
