/*
 * Pins the numeric values of the status codes and the rules that build them. The standard codes
 * must match their Windows values bit for bit, and HRESULT must be 4 bytes. Win32 errors and
 * internet errors each map to failure codes through their own conversion. Each family predicate is
 * probed one below, at and one above both of its bounds. Every code the program names is checked
 * to fall inside its own family.
 */
#include "base/status.h"

#include <gtest/gtest.h>

namespace {

TEST(Status, StandardCodesHaveTheWindowsValues) {
  // The non-Windows build defines these itself; they must match bit for bit.
  EXPECT_EQ(static_cast<unsigned>(E_POINTER), 0x80004003u);
  EXPECT_EQ(static_cast<unsigned>(E_INVALIDARG), 0x80070057u);
  EXPECT_EQ(static_cast<unsigned>(E_FAIL), 0x80004005u);
  EXPECT_EQ(static_cast<unsigned>(E_OUTOFMEMORY), 0x8007000Eu);
  EXPECT_EQ(static_cast<unsigned>(E_NOTIMPL), 0x80004001u);
  EXPECT_EQ(static_cast<unsigned>(E_NOINTERFACE), 0x80004002u);
  EXPECT_EQ(static_cast<unsigned>(E_HANDLE), 0x80070006u);
  EXPECT_EQ(static_cast<unsigned>(E_ACCESSDENIED), 0x80070005u);
  EXPECT_EQ(S_OK, 0);
  EXPECT_EQ(S_FALSE, 1);
  EXPECT_EQ(sizeof(HRESULT), 4u);
  EXPECT_TRUE(FAILED(ORB_E_NO_OPERATION));
  EXPECT_TRUE(SUCCEEDED(ORB_STATE_TRANSFERRING));
}

TEST(Status, FromWin32Error) {
  struct Case {
    std::uint32_t error;
    std::uint32_t want;
  } cases[] = {
      {0, 0},                      // success stays success
      {2, 0x80070002u},            // file not found
      {170, 0x800700AAu},          // busy
      {0x12345, 0x80072345u},      // only the low 16 bits are kept
      {0x80004005u, 0x80004005u},  // already a failure code: passed through
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // The result is 0x8007 in the high half plus the error's low 16 bits. So 2 gives 0x80070002,
    // and 0x12345 keeps 0x2345 to give 0x80072345. Zero stays zero, and a value that is already a
    // failure passes through unchanged.
    EXPECT_EQ(static_cast<std::uint32_t>(orb::StatusFromWin32(c.error)), c.want);
  }
  // The named busy code must equal the converted busy error, so the two cannot drift apart.
  EXPECT_EQ(ORB_E_BUSY, orb::StatusFromWin32(orb::win32_error::kBusy));
}

TEST(Status, FromInternetError) {
  // 12001 to 12175 map to 0x80048B00 plus (error - 12000): 12001 gives 0x80048B01, and 12175 gives
  // 0x80048B00 + 175 = 0x80048BAF.
  EXPECT_EQ(static_cast<std::uint32_t>(orb::StatusFromInternetError(12001)), 0x80048B01u);
  EXPECT_EQ(static_cast<std::uint32_t>(orb::StatusFromInternetError(12175)), 0x80048BAFu);
  // Values outside 12001 to 12175, whether just below, just above or far away, collapse to the
  // single ORB_E_INTERNET.
  EXPECT_EQ(orb::StatusFromInternetError(12000), ORB_E_INTERNET);
  EXPECT_EQ(orb::StatusFromInternetError(12176), ORB_E_INTERNET);
  EXPECT_EQ(orb::StatusFromInternetError(5), ORB_E_INTERNET);
}


// The bounds being tested are: flow 0x80046000 to 0x80046FFF, operation 0x80048000 to 0x80048FFF,
// WinINet 0x80048B00 to 0x80048BFF, and socket 0x80048C00 to 0x80048CFF. The last two lie inside
// the operation range.
TEST(Status, FamiliesByTheirEdges) {
  struct Case {
    const char* family;
    bool (*is)(HRESULT);
    std::uint32_t code;
    bool want;
  } cases[] = {
      {"flow", orb::IsFlowFailure, 0x80045FFFu, false},
      {"flow", orb::IsFlowFailure, 0x80046000u, true},
      {"flow", orb::IsFlowFailure, 0x80046FFFu, true},
      {"flow", orb::IsFlowFailure, 0x80047000u, false},
      {"operation", orb::IsOperationFailure, 0x80047FFFu, false},
      {"operation", orb::IsOperationFailure, 0x80048000u, true},
      {"operation", orb::IsOperationFailure, 0x80048FFFu, true},
      {"operation", orb::IsOperationFailure, 0x80049000u, false},
      {"WinINet", orb::IsInternetFailure, 0x80048AFFu, false},
      {"WinINet", orb::IsInternetFailure, 0x80048B00u, true},
      {"WinINet", orb::IsInternetFailure, 0x80048BFFu, true},
      {"WinINet", orb::IsInternetFailure, 0x80048C00u, false},
      {"socket", orb::IsSocketFailure, 0x80048BFFu, false},
      {"socket", orb::IsSocketFailure, 0x80048C00u, true},
      {"socket", orb::IsSocketFailure, 0x80048CFFu, true},
      {"socket", orb::IsSocketFailure, 0x80048D00u, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.family << " 0x" << std::hex << c.code);
    // MakeStatus turns the raw 32-bit value into an HRESULT, so the hex bounds in the table can be
    // passed to the predicates.
    EXPECT_EQ(c.is(orb::MakeStatus(c.code)), c.want);
  }
  // Every code the program names lies inside its family.
  EXPECT_TRUE(orb::IsFlowFailure(ORB_E_CANCELLED) && orb::IsFlowFailure(ORB_E_UNSUPPORTED_OPERATION));
  EXPECT_TRUE(orb::IsInternetFailure(ORB_E_WININET_FIRST) && orb::IsInternetFailure(ORB_E_WININET_LAST));
  EXPECT_TRUE(orb::IsSocketFailure(ORB_E_SOCKET_OTHER) && orb::IsSocketFailure(ORB_E_SOCKET_RESERVED_190));
  EXPECT_TRUE(orb::IsOperationFailure(ORB_E_WININET_LAST) && orb::IsOperationFailure(ORB_E_SOCKET_OTHER));
  // A success code is not an operation failure, even though it is a named program code.
  EXPECT_FALSE(orb::IsOperationFailure(ORB_STATE_TRANSFERRING));
}

}  // namespace
