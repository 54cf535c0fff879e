// The operation flow, in-process: control files in a temporary folder, the
// release-version file through a file:// URL, the scripted user interface,
// a fake handheld and fake operations.
#include "flow/downloader_visual_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/wide_text.h"
#include "flow/lock_with_mutex2.h"
#include "flow_fakes.h"
#include "base/wide_text.h"
#include "support/file_url.h"
#include "support/temp_dir.h"
#include "ui/scripted_user_interface.h"
#include "ui/string_table.h"

namespace {

using orb::test::FakeStorage;
using orb::test::Step;
using orb::ui::ScriptedUserInterface;
using ErrorMessage = CDownloaderVisualFlow::ErrorMessage;

// Caption carried by every expected box, link and question line; Box, Link and Question splice it
// in byte for byte, so the flow's caption must match it exactly for any expected line to compare
// equal.
const std::string kCaption = "Orbiton\xC2\xAENetwork Downloader";

// The lines of the scripted user interface for boxes and notices.
std::string Box(const std::string& text, const char* icon = "none", const char* buttons = "ok",
                const char* owner = "none", const char* answer = nullptr) {
  // The default button follows the button set: "ok" defaults to ok, "yes-no" to no, and any other
  // set, in practice "retry-cancel", to retry; for example Retry(kSeveral, "warning", "cancel")
  // yields default=retry with cancel pressed.
  const std::string defaultButton = std::string(buttons) == "ok" ? "ok" : std::string(buttons) == "yes-no" ? "no"
                                                                                                          : "retry";
  // An explicit answer wins; without one an ok box reads as pressed ok and any other button set as
  // pressed cancel.
  const std::string pressed = answer != nullptr ? answer : std::string(buttons) == "ok" ? "ok" : "cancel";
  // Expected lines are compared with the scripted log as whole strings, so quoting, spacing and
  // the " -> " before the pressed button must match exactly.
  return "[UI] message caption=\"" + kCaption + "\" text=\"" + text + "\" icon=" + icon + " buttons=" + buttons +
         " default=" + defaultButton + " owner=" + owner + " -> " + pressed;
}
// A failure as ShowError presents it: an ok box with no icon and no owner window.
std::string Error(const std::string& text) { return Box(text); }
// Retry prompts use retry-cancel buttons and are owned by the progress dialog; only the icon and
// the scripted answer vary between uses.
std::string Retry(const std::string& text, const char* icon, const char* answer) {
  return Box(text, icon, "retry-cancel", "progress", answer);
}
std::string Link(const std::string& text, const std::string& url) {
  // Update notices always end with "-> ok" because they have one button; the url field holds
  // whatever link the flow decided to offer, which may be empty.
  return "[UI] link caption=\"" + kCaption + "\" text=\"" + text + "\" url=\"" + url + "\" -> ok";
}
std::string Question(const std::string& text, const char* answer) {
  // Yes-no questions default to no and have neither icon nor owner; the answer is the scripted
  // one.
  return "[UI] question caption=\"" + kCaption + "\" text=\"" + text +
         "\" icon=none buttons=yes-no default=no owner=none -> " + answer;
}

// The expected texts hold the two-character sequences backslash-r and backslash-n, and
// backslash-quote in the update texts, as the scripted lines carry them, not control characters.
const std::string kConnect =
    "Establish a USB connection to the device.\\r\\n\\r\\n<If Using a KVX\xE2\x84\xA2 System> Connect the "
    "KVX\xE2\x84\xA2 system using a USB cable, and then select [USB Connection] under [Settings] on the "
    "KVX\xE2\x84\xA2 system.";
const std::string kSeveral = "More than one device is connected.\\r\\nConnect only one device.";
const std::string kInUse = "The handheld is in use by another program.\\r\\nClose that program and try again.";
const std::string kNoAccess =
    "You do not have the rights to use the handheld's USB connection.\\r\\nOn Linux, give your user access to "
    "the device (for example with a udev rule for the handheld), reconnect the handheld and try again.";
const std::string kUpdateDevice =
    "You must perform a system software update on the connected device.\\r\\nFor information on update "
    "methods, refer to the instructions for the device.";
// kMustUpdate ends the run while kNewer is a notice after which the run goes on; both open with
// the same sentence, so only whole-line comparison tells them apart.
const std::string kMustUpdate =
    "A later version of \\\"Orbiton\xC2\xAENetwork Downloader\\\" is available.\\r\\nTo download, you must "
    "update to the latest version.";
const std::string kNewer = "A later version of \\\"Orbiton\xC2\xAENetwork Downloader\\\" is available.";
// The last box of a successful run; kCopyCompleted is its counterpart when the content URL uses
// the file scheme.
const std::string kCompleted = Box("Download completed.", "information");
const std::string kCopyCompleted = Box("Copy completed.", "information");

// The fakes, the temporary folder and the clock live for the whole test and are shared by every
// Run in it, so tests that loop over cases reset devices and operations with = {} first; only the
// flow and the UI are rebuilt per Run.
class FlowTest : public ::testing::Test {
 protected:
  // Expected texts are English, so each test pins the language; TearDown puts back 0 so no later
  // test inherits it.
  void SetUp() override { orb::ui::SetCurrentLanguage(orb::ui::kLangEnglish); }
  void TearDown() override { orb::ui::SetCurrentLanguage(0); }

  // Runs a control file as the program does: read it, Start, ShowError on
  // failure. The release-version file is `releaseFile` ("" = none there).
  HRESULT Run(const std::string& controlFile, std::vector<std::string> answers = {},
              const std::string& releaseFile = "") {
    // A fresh scripted UI per Run keeps Boxes, Statuses and Has limited to this run's lines; its
    // answers are consumed in order and AnswersLeft reports the unused rest.
    ui_ = std::make_unique<ScriptedUserInterface>(std::move(answers));
    // The flow holds the UI, fakes and clock and is destroyed when Run returns, while they stay
    // alive in the fixture for the checks that follow.
    CDownloaderVisualFlow flow(*ui_, devices, operations, clock_);
    // The fixture's version, 2.5.0.1024 by default, is what the release checks compare against;
    // ReleaseChecks overwrites the array per case, and all zeros skips the checks.
    flow.SetVersion(program[0], program[1], program[2], program[3]);
    // Without release text the URL points at a file that is never written; ReleaseChecks shows
    // that such a run still checks the control file's own MV and LV keys.
    const auto release = releaseFile.empty() ? dir_.path() / "no-release-file.xpd"
                                             : dir_.Write("ORBDversion.xpd", releaseFile);
    flow.SetReleaseFileUrl(orb::test::FileUrl(release));
    flow.SetLockName(LockName());
    // Start runs only when the control file was read; a failure from either step goes to
    // ShowError, which shows nothing for some codes such as ORB_E_CANCELLED.
    HRESULT hr = flow.ReadControlFile(dir_.Write("control.dsf", controlFile).wstring().c_str());
    if (SUCCEEDED(hr)) hr = flow.Start();
    if (FAILED(hr)) flow.ShowError(hr);
    // Captured while the flow still exists, since tests check them after Run returns.
    storageKind_ = flow.GetStorageKind();
    copyMode_ = flow.GetCopyMode();
    return hr;
  }

  // Each test its own lock: other tests and build trees run at the same time.
  std::wstring LockName() const {
    // The name stays the same for every Run of one test because dir_ belongs to the fixture;
    // SecondOperationIsRefusedWithoutCode relies on that to hold the very lock the flow will ask
    // for.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return orb::Utf8ToWide(std::string("orbdl-flow-test-") + info->name() + "-" + dir_.path().filename().string());
  }

  // Message boxes, questions and notices, in order.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    // rfind from position 0 only tests for a prefix, so message, link and question lines are kept
    // and progress lines dropped.
    for (const auto& line : ui_->Lines()) {
      if (line.rfind("[UI] message", 0) == 0 || line.rfind("[UI] link", 0) == 0 ||
          line.rfind("[UI] question", 0) == 0) {
        out.push_back(line);
      }
    }
    return out;
  }
  // Status lines of the progress dialog, in order.
  std::vector<std::string> Statuses() const {
    std::vector<std::string> out;
    for (const auto& line : ui_->Lines()) {
      // 21 is the length of "[UI] progress status=", so each entry keeps just the quoted text, for
      // example "\"Preparing...\"".
      if (line.rfind("[UI] progress status=", 0) == 0) out.push_back(line.substr(21));
    }
    return out;
  }
  // Matches whole lines only; a line that merely contains the text does not count.
  bool Has(const std::string& line) const {
    const auto lines = ui_->Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // True if the progress dialog was opened at any point during the last Run.
  bool ProgressShown() const { return Has("[UI] progress open"); }

  orb::test::FakeDevices devices;
  orb::test::FakeOperations operations;
  // Compared with MV and LV keys: a value of 2.5.0.1025 lies above it and forces the update, while
  // an equal 2.5.0.1024 passes.
  std::uint32_t program[4] = {2, 5, 0, 1024};
  orb::test::TempDir dir_;
  orb::test::InstantClock clock_;
  std::unique_ptr<ScriptedUserInterface> ui_;
  // Keep these values until a Run copies in the flow's own.
  std::int32_t storageKind_ = 0;
  bool copyMode_ = false;
};

// Lines end in \r\n under [Info] and [File] sections; EID picks the flow (pnv# plain media, pngc
// the game package), CC is the country and C the content URL, which the game tests expect to reach
// the operation unchanged.
const char kPlainMedia[] = "[Info]\r\nEID=pnv#\r\nDesc=Clip\r\nCC=JP\r\n[File]\r\nC=http://store.example/Clip.mp4\r\n";
const char kGame[] = "[Info]\r\nEID=pngc\r\nDesc=Racer\r\nCC=FR\r\n[File]\r\nC=http://store.example/pkg/racer\r\n";

// --- Failure messages.

TEST(FlowMessagesTest, EveryCodeHasItsMessage) {
  using namespace orb::ui;
  // Storage kinds as MessageForCode takes them: 1 the card, 2 the SD card, 3 the system storage;
  // in these cases kind 0 and the unknown kind 4 fall to the card texts wherever the text depends
  // on the kind.
  const std::int32_t kCard = 1, kSd = 2, kSystem = 3;
  // An id of 0 means no message at all; showCode says whether the hexadecimal code is appended to
  // the text.
  struct Case {
    HRESULT code;
    std::int32_t kind;
    bool copy;
    unsigned id;
    bool showCode;
  } cases[] = {
      {ORB_E_CANCELLED, 0, false, 0, false},
      {ORB_E_PROGRAM_TOO_OLD, 0, false, 0, false},
      {ORB_E_ANOTHER_OPERATION, 0, false, IDS_ANOTHER_DOWNLOAD, false},
      {ORB_E_NO_MEDIUM, 0, false, IDS_NO_FLASH_KEY, false},
      {ORB_E_NO_MEDIUM, kCard, false, IDS_NO_FLASH_KEY, false},
      {ORB_E_NO_MEDIUM, kSd, false, IDS_NO_SD_CARD, false},
      {ORB_E_NO_MEDIUM, kSystem, false, IDS_NO_SYSTEM_STORAGE, false},
      {ORB_E_NO_MEDIUM, 4, false, IDS_NO_FLASH_KEY, false},
      {ORB_E_SYSTEM_SOFTWARE_TOO_OLD, 0, false, IDS_UPDATE_SYSTEM_SOFTWARE, false},
      {ORB_E_UNSUPPORTED_OPERATION, 0, false, IDS_TYPE_NOT_SUPPORTED, true},
      {ORB_E_NO_OPERATION, 0, false, IDS_ERROR, true},
      {ORB_E_NEWER_RELEASE, 0, false, IDS_ERROR, true},
      {orb::MakeStatus(0x80046FFFu), 0, false, IDS_ERROR, true},
      {ORB_E_LOCAL_DISK_FULL, 0, false, IDS_DISK_FULL, true},
      {ORB_E_INTERNET, 0, false, IDS_CONNECTION_ERROR, true},
      {ORB_E_HTTP_NOT_FOUND, 0, false, IDS_CONNECTION_ERROR, true},
      {ORB_E_NO_CONTENT_LENGTH, 0, false, IDS_CONNECTION_ERROR, true},
      {ORB_E_TRANSFER_CANCELLED, 0, false, IDS_ERROR, true},
      {ORB_E_NO_CONTENT_TYPE, 0, false, IDS_ERROR, true},
      {ORB_E_NO_INSTALL_FOLDER, 0, false, IDS_ERROR, true},
      {ORB_E_READ_BODY, 0, false, IDS_CONNECTION_ERROR, true},
      {ORB_E_TOO_LARGE, 0, false, IDS_TYPE_NOT_SUPPORTED, true},
      {ORB_E_NOT_ENOUGH_SPACE, 0, false, IDS_FLASH_KEY_FULL, false},
      {ORB_E_NOT_ENOUGH_SPACE, kSd, false, IDS_SD_CARD_FULL, false},
      {ORB_E_NOT_ENOUGH_SPACE, kSystem, false, IDS_SYSTEM_STORAGE_FULL, false},
      {ORB_E_MEDIUM_LOCKED, kCard, false, IDS_FLASH_KEY_LOCKED, false},
      {ORB_E_MEDIUM_LOCKED, kSd, false, IDS_SD_CARD_LOCKED, false},
      {ORB_E_MEDIUM_LOCKED, kSystem, false, IDS_SYSTEM_STORAGE_LOCKED, false},
      {ORB_E_STORAGE_NOT_ACCESSIBLE, 0, false, IDS_FLASH_KEY_NOT_ACCESSIBLE, false},
      {ORB_E_STORAGE_NOT_ACCESSIBLE, kSd, false, IDS_SD_CARD_NOT_ACCESSIBLE, false},
      {ORB_E_STORAGE_NOT_ACCESSIBLE, kSystem, false, IDS_SYSTEM_STORAGE_NOT_ACCESSIBLE, false},
      {ORB_E_WRONG_MODEL, 0, false, IDS_GO_ONLY, false},
      {ORB_E_LOCAL_FILE_OPEN, 0, false, IDS_DOWNLOAD_FAILED, true},
      {ORB_E_LOCAL_FILE_OPEN, 0, true, IDS_COPY_FAILED, true},
      {ORB_E_LOCAL_FILE_READ, kSystem, true, IDS_COPY_FAILED, true},
      {ORB_E_NO_DEVICE, 0, false, IDS_ERROR, true},
      {ORB_E_PATH_TOO_LONG, 0, false, IDS_ERROR, true},
      {ORB_E_RUNNING, 0, false, IDS_ERROR, true},
      {ORB_E_URL_NOT_SUPPORTED, 0, true, IDS_ERROR, true},
      {ORB_E_WININET_BASE, 0, false, IDS_CONNECTION_ERROR, true},
      {ORB_E_WININET_FIRST, 0, false, IDS_CONNECTION_ERROR, true},
      {ORB_E_WININET_LAST, 0, false, IDS_CONNECTION_ERROR, true},
      {orb::MakeStatus(0x80048BFFu), 0, false, IDS_CONNECTION_ERROR, true},
      {ORB_E_SOCKET_CONNECT, 0, false, IDS_CONNECTION_ERROR, true},
      {ORB_E_SOCKET_RESERVED_190, 0, false, IDS_CONNECTION_ERROR, true},
      {ORB_E_DEVICE_IN_USE, 0, false, IDS_DEVICE_IN_USE, false},
      {ORB_E_DEVICE_IN_USE, kSd, true, IDS_DEVICE_IN_USE, false},
      {ORB_E_DEVICE_NO_ACCESS, kSystem, false, IDS_DEVICE_NO_ACCESS, false},
      {orb::MakeStatus(0x80048A01u), 0, false, IDS_ERROR, true},
      {orb::MakeStatus(0x80048D01u), 0, false, IDS_ERROR, true},
      {E_POINTER, 0, false, IDS_ERROR, true},
      {E_INVALIDARG, kSystem, true, IDS_ERROR, true},
      {E_OUTOFMEMORY, 0, false, IDS_ERROR, true},
      {ORB_E_PKG_DIGEST, 0, false, IDS_ERROR, true},
      // Outside the program's facility the storage texts never apply.
      {orb::MakeStatus(0x80078201u), kSystem, false, IDS_ERROR, true},
  };
  // The trace shows the code in hexadecimal with kind and copy flag, so a failing row can be found
  // among the many.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << static_cast<unsigned>(c.code) << " kind " << c.kind
                                    << (c.copy ? " copy" : ""));
    // MessageForCode is static and needs no flow: the text depends only on code, kind and copy
    // mode.
    const ErrorMessage m = CDownloaderVisualFlow::MessageForCode(c.code, c.kind, c.copy);
    EXPECT_EQ(m.textId, c.id);
    EXPECT_EQ(m.showCode, c.showCode);
  }
}

// Five ShowError calls give three boxes: ORB_E_CANCELLED and ORB_E_PROGRAM_TOO_OLD show nothing,
// and a shown code follows a space and \r\n as eight lowercase hex digits, such as 0x80048b01.
TEST_F(FlowTest, ShowErrorFormatsTheOneMessage) {
  // No answers are scripted because only ok boxes follow.
  ui_ = std::make_unique<ScriptedUserInterface>();
  CDownloaderVisualFlow flow(*ui_, devices, operations, clock_);
  flow.ShowError(E_INVALIDARG);
  flow.ShowError(ORB_E_ANOTHER_OPERATION);
  flow.ShowError(ORB_E_CANCELLED);
  flow.ShowError(ORB_E_PROGRAM_TOO_OLD);
  flow.ShowError(ORB_E_WININET_FIRST);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Error("An error has occurred. \\r\\n(0x80070057)"),
                                               Error("Another download is currently being processed."),
                                               Error("A connection error has occurred. \\r\\n(0x80048b01)")}));
}

// --- Start: dispatch, lock, release checks.

TEST_F(FlowTest, DispatchOnTheOperationCode) {
  // operations.available stays empty here, so every recognised code reaches creation and fails
  // with E_NOTIMPL; the EID match is exact, as "PNGC" in capitals and the shortened "pnv" are both
  // refused as unsupported.
  struct Case {
    const char* code;
    HRESULT want;
    bool progress;
    std::vector<OperationType> created;
    std::string message;
  } cases[] = {
      {"PNGC", ORB_E_UNSUPPORTED_OPERATION, false, {}, "The data type is not supported. \\r\\n(0x80046103)"},
      {"pnv", ORB_E_UNSUPPORTED_OPERATION, false, {}, "The data type is not supported. \\r\\n(0x80046103)"},
      {nullptr, ORB_E_NO_OPERATION, false, {}, "An error has occurred. \\r\\n(0x80046101)"},
      {"pnvc", E_INVALIDARG, true, {}, "An error has occurred. \\r\\n(0x80070057)"},
      // Operations this build does not have fail honestly, before any
      // question about the handheld.
      {"pngc", E_NOTIMPL, true, {OperationType::kGamePackage}, "An error has occurred. \\r\\n(0x80004001)"},
      {"pnvm", E_NOTIMPL, true, {OperationType::kComicVideo}, "An error has occurred. \\r\\n(0x80004001)"},
      {"pncm", E_NOTIMPL, true, {OperationType::kComicVideo}, "An error has occurred. \\r\\n(0x80004001)"},
      {"pnv#", E_NOTIMPL, true, {OperationType::kPlainMedia}, "An error has occurred. \\r\\n(0x80004001)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code != nullptr ? c.code : "(no code)");
    // Reset per case because the fakes outlive each Run.
    operations.record = {};
    devices.calls.clear();
    // The EID arrives in a second [Info] section after [File]; the expected creations show the
    // flow still reads it from there.
    std::string file = "[Info]\r\nDesc=T\r\nCC=JP\r\nName=N\r\n[File]\r\nC=http://store.example/a\r\n";
    if (c.code != nullptr) file += std::string("[Info]\r\nEID=") + c.code + "\r\n";
    EXPECT_EQ(Run(file), c.want);
    // Where the progress dialog opened, it must also have closed before the failure box.
    EXPECT_EQ(ProgressShown(), c.progress);
    if (c.progress) {
      EXPECT_TRUE(Has("[UI] progress close"));
    }
    EXPECT_EQ(operations.record.created, c.created);
    // No case asks the handheld anything: dispatch failures come before device selection.
    EXPECT_TRUE(devices.calls.empty());
    EXPECT_EQ(Boxes(), std::vector<std::string>{Error(c.message)});
  }
}

TEST_F(FlowTest, SecondOperationIsRefusedWithoutCode) {
  // An outside holder takes the lock under the name this test's flow will use.
  LockWithMutex2 other;
  ASSERT_EQ(other.Lock(nullptr, false, LockName().c_str()), S_OK);
  operations.available = {OperationType::kPlainMedia};
  EXPECT_EQ(Run(kPlainMedia, {}, "[ORBPCDL]\nMV=9.0.0.0\n"), ORB_E_ANOTHER_OPERATION);
  EXPECT_EQ(Boxes(), std::vector<std::string>{Error("Another download is currently being processed.")});
  EXPECT_FALSE(ProgressShown());
  other.Unlock();
  // Released again when the run ends.
  EXPECT_EQ(Run(kPlainMedia), S_OK);
  // Taking the lock after that run succeeds, so the flow released it on its way out.
  LockWithMutex2 after;
  EXPECT_EQ(after.Lock(nullptr, false, LockName().c_str()), S_OK);
}

TEST_F(FlowTest, ReleaseChecks) {
  operations.available = {OperationType::kPlainMedia};
  const std::string server = "http://www.vora.example/orbdl/";
  const std::string control = "http://store.example/update";
  // The control file's link goes in an [ORBPCDL] section; each case appends its MV or LV keys to
  // that same section.
  const std::string withKeys = std::string(kPlainMedia) + "[ORBPCDL]\r\nInfo=" + control + "\r\n";
  struct Case {
    const char* what;
    std::uint32_t program[4];
    std::string release;
    std::string controlKeys;
    HRESULT want;
    std::vector<std::string> boxes;
  } cases[] = {
      {"server's minimum above the program: must update, nothing after",
       {2, 5, 0, 1024}, "[ORBPCDL]\nMV=2.5.0.1025\nLV=3.0.0.0\nInfo=" + server + "\n", "", ORB_E_PROGRAM_TOO_OLD,
       {Link(kMustUpdate, server)}},
      {"server's newer release and a high MV in the control file: only the notice, the run goes on",
       {2, 5, 0, 1024}, "[ORBPCDL]\nLV=2.6.0.0\nInfo=" + server + "\n", "MV=9.0.0.0\r\n", S_OK,
       {Link(kNewer, server), kCompleted}},
      {"control file's MV above the program: must update with its link", {2, 5, 0, 1024}, "", "MV=2.5.0.1025\r\n",
       ORB_E_PROGRAM_TOO_OLD, {Link(kMustUpdate, control)}},
      {"control file's LV above the program: notice, then the run", {2, 5, 0, 1024}, "", "LV=2.5.0.1025\r\n", S_OK,
       {Link(kNewer, control), kCompleted}},
      {"equal versions pass", {2, 5, 0, 1024}, "[ORBPCDL]\nMV=2.5.0.1024\nLV=2.5.0.1024\n",
       "MV=2.5.0.1024\r\nLV=2.5.0.1024\r\n", S_OK, {kCompleted}},
      {"malformed MV", {2, 5, 0, 1024}, "", "MV=2.5.0\r\n", E_FAIL,
       {Error("An error has occurred. \\r\\n(0x80004005)")}},
      {"unknown program version: no checks at all", {0, 0, 0, 0}, "[ORBPCDL]\nMV=9.0.0.0\n", "MV=9.0.0.0\r\n", S_OK,
       {kCompleted}},
  };
  // The cases pin these rules: a release file's MV, LV and Info win and the control file's MV is
  // then ignored, the control file's keys and link apply without it, an equal version passes, a
  // three-part version fails with E_FAIL, and a program version of all zeros skips every check.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Run reads the fixture's array, so the case's version is copied in first.
    std::copy(c.program, c.program + 4, program);
    EXPECT_EQ(Run(withKeys + c.controlKeys, {}, c.release), c.want);
    EXPECT_EQ(Boxes(), c.boxes);
    // The progress dialog opens only for runs that pass the checks, so version refusals come
    // before it.
    EXPECT_EQ(ProgressShown(), SUCCEEDED(c.want));
  }
  // Without a link in the control file the notice has an empty one.
  std::copy(cases[0].program, cases[0].program + 4, program);
  EXPECT_EQ(Run(std::string(kPlainMedia) + "[ORBPCDL]\r\nMV=9.0.0.0\r\n"), ORB_E_PROGRAM_TOO_OLD);
  EXPECT_EQ(Boxes(), std::vector<std::string>{Link(kMustUpdate, "")});
  // The notice opens its link on a click: only web addresses are offered.
  const struct {
    const char* link;
    const char* shown;
  } links[] = {{"HTTPS://www.vora.example/u", "HTTPS://www.vora.example/u"},
               {"file:///C:/Windows/System32/cmd.exe", ""},
               {"C:\\Windows\\System32\\cmd.exe", ""},
               {"http://", ""},
               {"javascript:alert(1)", ""},
               {"http://x/ file:///C:/windows/notepad.exe", ""}};
  for (const auto& l : links) {
    SCOPED_TRACE(l.link);
    EXPECT_EQ(Run(std::string(kPlainMedia) + "[ORBPCDL]\r\nMV=9.0.0.0\r\nInfo=" + l.link + "\r\n"),
              ORB_E_PROGRAM_TOO_OLD);
    EXPECT_EQ(Boxes(), std::vector<std::string>{Link(kMustUpdate, l.shown)});
  }
}

// --- The game flow's own drive choice.

TEST_F(FlowTest, GameDriveSelection) {
  // Drive bits count from A at bit 0, so bit 4 is E, 5 is F and 6 is G; bit 26 and above lie past
  // Z and are ignored, as the one-card case shows.
  const std::uint32_t E = 1u << 4, F = 1u << 5, G = 1u << 6;
  struct Case {
    const char* what;
    // One mask per scan, in order: {0, F} means nothing at first and drive F after the Retry.
    std::deque<std::uint32_t> masks;
    std::set<wchar_t> systemStorage;
    bool sameDevice;
    std::set<wchar_t> singleModel;
    std::set<wchar_t> older;
    std::vector<std::string> answers;
    HRESULT want;
    std::vector<std::string> boxes;
    const char* media;  // the drive checked and used, "" for none
    std::int32_t kind;
  } cases[] = {
      {"no handheld: Retry repeats, Cancel ends silently", {0}, {}, true, {}, {}, {"retry", "cancel"},
       ORB_E_CANCELLED, {Retry(kConnect, "none", "retry"), Retry(kConnect, "none", "cancel")}, "", 0},
      {"plugged in on the Retry", {0, F}, {}, true, {}, {}, {"retry"}, S_OK,
       {Retry(kConnect, "none", "retry"), kCompleted}, "F", 1},
      {"one card drive (bits beyond Z do not count)", {F | (1u << 26) | (1u << 31)}, {}, true, {}, {}, {}, S_OK,
       {kCompleted}, "F", 1},
      {"one drive, system software too old", {F}, {}, true, {}, {L'F'}, {}, ORB_E_SYSTEM_SOFTWARE_TOO_OLD,
       {Error(kUpdateDevice)}, "", 0},
      {"the single-drive model counts as none", {F}, {}, true, {L'F'}, {}, {"cancel"}, ORB_E_CANCELLED,
       {Retry(kConnect, "none", "cancel")}, "", 0},
      {"two drives of one handheld, the first its system storage", {E | F}, {L'E'}, true, {}, {}, {}, S_OK,
       {kCompleted}, "E", 3},
      {"two drives of one handheld, the second its system storage", {E | F}, {L'F'}, true, {}, {}, {}, S_OK,
       {kCompleted}, "F", 3},
      {"two drives, neither the system storage", {E | F}, {}, true, {}, {}, {"retry", "cancel"}, ORB_E_CANCELLED,
       {Retry(kSeveral, "warning", "retry"), Retry(kSeveral, "warning", "cancel")}, "", 0},
      {"two drives of two handhelds", {E | F}, {L'E'}, false, {}, {}, {"cancel"}, ORB_E_CANCELLED,
       {Retry(kSeveral, "warning", "cancel")}, "", 0},
      {"two drives, system storage too old", {E | F}, {L'F'}, true, {}, {L'F'}, {},
       ORB_E_SYSTEM_SOFTWARE_TOO_OLD, {Error(kUpdateDevice)}, "", 0},
      {"three drives", {E | F | G}, {L'E'}, true, {}, {}, {"retry", "cancel"}, ORB_E_CANCELLED,
       {Retry(kSeveral, "none", "retry"), Retry(kSeveral, "none", "cancel")}, "", 0},
  };
  // One storage object serves every case; it is what the registry lookup hands back, and the tests
  // expect that same pointer in the operation.
  FakeStorage drive;
  // The cases pin these rules: one drive is the card, kind 1; two drives of one handheld, one
  // being its system storage, pick that one as kind 3; other drive sets ask about several devices;
  // a single-drive model counts as no handheld; an older system software ends with the update box.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // = {} clears the previous case's calls and scripted results before the case fields go in.
    devices = {};
    devices.masks = c.masks;
    devices.systemStorage = c.systemStorage;
    devices.sameDevice = c.sameDevice;
    devices.singleDriveModel = c.singleModel;
    devices.olderSoftware = c.older;
    devices.found = &drive;
    operations = {};
    operations.available = {OperationType::kGamePackage};
    EXPECT_EQ(Run(kGame, c.answers), c.want);
    EXPECT_EQ(Boxes(), c.boxes);
    // Every scripted answer was used, so no prompt was missing or extra.
    EXPECT_EQ(ui_->AnswersLeft(), 0u);
    // An empty media string means no drive was used; otherwise exactly one media check ran, on
    // that letter.
    const bool used = *c.media != '\0';
    EXPECT_EQ(std::count(devices.calls.begin(), devices.calls.end(), std::string("media ") + c.media),
              used ? 1 : 0);
    // The operation is configured exactly when a drive was chosen.
    EXPECT_EQ(operations.record.configured, used);
    if (used) {
      EXPECT_EQ(storageKind_, c.kind);
      // Only the system storage, kind 3, sets the internal-storage target.
      EXPECT_EQ(operations.record.internalStorageTarget, c.kind == 3);
      EXPECT_EQ(operations.record.storage, &drive);
      EXPECT_EQ(operations.record.url, L"http://store.example/pkg/racer");
      EXPECT_EQ(operations.record.country, L"FR");
    }
  }
}

TEST_F(FlowTest, GameDriveFailures) {
  const std::uint32_t F = 1u << 5;
  FakeStorage drive;
  struct Case {
    const char* what;
    std::function<void(orb::test::FakeDevices&)> setUp;
    HRESULT want;
    std::string message;
  } cases[] = {
      {"scan fails", [](auto& d) { d.scanResult = ORB_E_INQUIRY_FAILED; }, ORB_E_INQUIRY_FAILED,
       Error("An error has occurred. \\r\\n(0x80048501)")},
      {"version unreadable", [](auto& d) { d.versionResult = ORB_E_SYSTEM_VERSION_UNREADABLE; },
       ORB_E_SYSTEM_VERSION_UNREADABLE, Error("An error has occurred. \\r\\n(0x8004850c)")},
      {"no medium in the card drive", [](auto& d) { d.mediaResult = ORB_E_NO_MEDIUM; }, ORB_E_NO_MEDIUM,
       Error("There is no Flash Key\xE2\x84\xA2 inserted.")},
      {"locked system storage", [](auto& d) {
         // The locked case needs two drives of one handheld with F as its system storage to reach
         // the system-storage text.
         d.masks = {F | (1u << 6)};
         d.systemStorage = {L'F'};
         d.mediaResult = ORB_E_MEDIUM_LOCKED;
       },
       ORB_E_MEDIUM_LOCKED, Error("The system storage is locked.")},
      {"the registry has no storage for the letter", [](auto& d) { d.findResult = S_FALSE; }, ORB_E_NO_DEVICE,
       Error("An error has occurred. \\r\\n(0x80048210)")},
      {"the registry fails", [](auto& d) { d.findResult = E_OUTOFMEMORY; }, E_OUTOFMEMORY,
       Error("An error has occurred. \\r\\n(0x8007000e)")},
  };
  // Each case alters one fake result along the path of scan, version, media check and registry
  // lookup; otherwise drive F is the single drive.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devices = {};
    devices.masks = {F};
    devices.found = &drive;
    c.setUp(devices);
    operations = {};
    operations.available = {OperationType::kGamePackage};
    EXPECT_EQ(Run(kGame), c.want);
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.message});
    // None of these failures lets the operation start.
    EXPECT_EQ(operations.record.starts, 0);
  }
  // A game without a content URL is refused before the handheld is asked.
  devices = {};
  // Without a [File] section there is no content URL, and the flow returns E_POINTER.
  EXPECT_EQ(Run("[Info]\r\nEID=pngc\r\n"), E_POINTER);
  EXPECT_TRUE(devices.calls.empty());
}

// --- Storage selection of the plain-media and comic/video flows.

TEST_F(FlowTest, StorageSelectionRetries) {
  FakeStorage drive(L'F');
  FakeStorage portable;  // a portable-device storage
  using Selection = orb::test::FakeDevices::Selection;
  // Each select call takes the next Selection: result, storage, then a value handed on as the
  // operation's selection flags and one that becomes the storage kind, as 272 and 2 show in
  // ComicVideoNeedsUrlCountryAndNameAndHandsThemOn.
  const Selection none{ORB_E_NO_DEVICE, nullptr, 0, 0};
  const Selection several{ORB_E_SEVERAL_DEVICES, nullptr, 0, 0};
  const Selection tooOld{ORB_E_DEVICE_TOO_OLD, nullptr, 0, 0};
  const Selection inUse{ORB_E_DEVICE_IN_USE, nullptr, 0, 0};
  const Selection noAccess{ORB_E_DEVICE_NO_ACCESS, nullptr, 0, 0};
  const Selection card{S_OK, &drive, 1, 1};
  const Selection sd{S_OK, &portable, 272, 2};
  const std::string video =
      "[Info]\r\nEID=pnvm\r\nCC=JP\r\nName=CLIP0001\r\n[File]\r\nC=http://store.example/v/CLIP0001.mp4\r\n";
  struct Case {
    const char* what;
    std::string file;
    std::deque<Selection> selections;
    std::vector<std::string> answers;
    HRESULT want;
    std::vector<std::string> boxes;
    std::vector<std::string> calls;
  } cases[] = {
      {"plain media: none, several, then found", kPlainMedia, {none, several, card}, {"retry", "retry"}, S_OK,
       {Retry(kConnect, "warning", "retry"), Retry(kSeveral, "warning", "retry"), kCompleted},
       {"select 3", "select 3", "select 3", "version F 6.50"}},
      {"plain media: Cancel ends silently", kPlainMedia, {none}, {"cancel"}, ORB_E_CANCELLED,
       {Retry(kConnect, "warning", "cancel")}, {"select 3"}},
      {"plain media: a too old handheld is no retry question", kPlainMedia, {tooOld}, {}, E_FAIL,
       {Error("An error has occurred. \\r\\n(0x80004005)")}, {"select 3"}},
      {"plain media: other failures become E_FAIL", kPlainMedia, {{ORB_E_INQUIRY_FAILED, nullptr, 0, 0}}, {},
       E_FAIL, {Error("An error has occurred. \\r\\n(0x80004005)")}, {"select 3"}},
      {"plain media: a held handheld names the reason, then is found", kPlainMedia, {inUse, card}, {"retry"},
       S_OK, {Retry(kInUse, "warning", "retry"), kCompleted}, {"select 3", "select 3", "version F 6.50"}},
      {"plain media: no access rights, Cancel ends silently", kPlainMedia, {noAccess}, {"cancel"},
       ORB_E_CANCELLED, {Retry(kNoAccess, "warning", "cancel")}, {"select 3"}},
      {"video: held, then no access, then found", video, {inUse, noAccess, sd}, {"retry", "retry"}, S_OK,
       {Retry(kInUse, "warning", "retry"), Retry(kNoAccess, "warning", "retry"), kCompleted},
       {"select 1", "select 1", "select 1"}},
      {"plain media on a portable device: no version question", kPlainMedia, {{S_OK, &portable, 0, 0}}, {}, S_OK,
       {kCompleted}, {"select 3"}},
      {"video: too old asks to update, then retries", video, {tooOld, card}, {"retry"}, S_OK,
       {Retry(kUpdateDevice, "warning", "retry"), kCompleted}, {"select 1", "select 1", "media F"}},
      {"video on an SD card: no media check", video, {sd}, {}, S_OK, {kCompleted}, {"select 1"}},
      {"comic: several, Cancel", std::string(video).replace(video.find("pnvm"), 4, "pncm"), {several}, {"cancel"},
       ORB_E_CANCELLED, {Retry(kSeveral, "warning", "cancel")}, {"select 2"}},
  };
  // The cases pin these rules: plain media selects with 3, video with 1, comic with 2; connection,
  // several, in-use and no-access prompts offer Retry with a warning icon; a too old handheld is
  // E_FAIL for plain media but an update prompt for video; other failures become E_FAIL.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devices = {};
    devices.selections = c.selections;
    operations = {};
    operations.available = {OperationType::kPlainMedia, OperationType::kComicVideo};
    EXPECT_EQ(Run(c.file, c.answers), c.want);
    EXPECT_EQ(Boxes(), c.boxes);
    // Calls are compared in full and in order: plain media asks a drive storage for its version
    // but not a portable-device one, and video checks the medium of a card drive but not of an SD
    // card.
    EXPECT_EQ(devices.calls, c.calls);
    EXPECT_EQ(ui_->AnswersLeft(), 0u);
  }
}

TEST_F(FlowTest, PlainMediaChecksTheHandheldsSystemSoftware) {
  FakeStorage drive(L'G');
  // The selection's last value, 3, is what the run reports as its storage kind.
  devices.selections = {{S_OK, &drive, 1, 3}};
  devices.olderSoftware = {L'G'};
  operations.available = {OperationType::kPlainMedia};
  EXPECT_EQ(Run(kPlainMedia), ORB_E_SYSTEM_SOFTWARE_TOO_OLD);
  EXPECT_EQ(Boxes(), std::vector<std::string>{Error(kUpdateDevice)});
  // The kind is recorded even though the run failed on the version check.
  EXPECT_EQ(storageKind_, 3);

  // A storage that cannot say what it is.
  drive.isDriveResult = E_UNEXPECTED;
  EXPECT_EQ(Run(kPlainMedia), E_FAIL);

  // Configured with what the control file and the selection gave.
  drive.isDriveResult = S_OK;
  devices.olderSoftware.clear();
  // Cleared so the expectations below come from this run only.
  operations.record = {};
  EXPECT_EQ(Run("[Info]\r\nEID=pnv#\r\n[File]\r\nC=http://store.example/a.mp3\r\n"), S_OK);
  EXPECT_EQ(operations.record.storage, &drive);
  EXPECT_EQ(operations.record.url, L"http://store.example/a.mp3");
  // The control file has no CC key, so no country is passed on.
  EXPECT_FALSE(operations.record.hasCountry);
}

TEST_F(FlowTest, ComicVideoNeedsUrlCountryAndNameAndHandsThemOn) {
  FakeStorage portable;
  devices.selections = {{S_OK, &portable, 272, 2}};
  operations.available = {OperationType::kComicVideo};
  // Each file lacks exactly one of the content URL, the country and the name.
  const char* incomplete[] = {
      "[Info]\r\nEID=pncm\r\nCC=JP\r\nName=BOOK1\r\n",
      "[Info]\r\nEID=pncm\r\nName=BOOK1\r\n[File]\r\nC=http://store.example/b.bkf\r\n",
      "[Info]\r\nEID=pncm\r\nCC=JP\r\n[File]\r\nC=http://store.example/b.bkf\r\n",
  };
  for (const char* file : incomplete) {
    SCOPED_TRACE(file);
    devices.calls.clear();
    EXPECT_EQ(Run(file), E_POINTER);
    // Each is refused before any device selection.
    EXPECT_TRUE(devices.calls.empty());
    EXPECT_EQ(Boxes(), std::vector<std::string>{Error("An error has occurred. \\r\\n(0x80004003)")});
  }
  EXPECT_EQ(Run("[Info]\r\nEID=pncm\r\nCC=JP\r\nName=BOOK1\r\n[File]\r\nC=http://store.example/b.bkf\r\n"), S_OK);
  const auto& r = operations.record;
  // The kind and flags come straight from the selection, 2 and 272.
  EXPECT_EQ(r.kind, 2);
  EXPECT_EQ(r.selectionFlags, 272u);
  EXPECT_EQ(r.storage, &portable);
  EXPECT_EQ(r.name, L"BOOK1");
  EXPECT_EQ(r.url, L"http://store.example/b.bkf");
  EXPECT_EQ(r.country, L"JP");
  EXPECT_EQ(storageKind_, 2);
  // A setter's refusal ends the run with its code.
  operations.configureResult = ORB_E_NAME_TOO_LONG;
  operations.record = {};
  EXPECT_EQ(Run("[Info]\r\nEID=pnvm\r\nCC=JP\r\nName=BOOK1\r\n[File]\r\nC=http://store.example/b.vdf\r\n"),
            ORB_E_NAME_TOO_LONG);
  // The run ends before the operation is started.
  EXPECT_EQ(operations.record.starts, 0);
}

// --- Start and poll.

TEST_F(FlowTest, StatusLineFollowsTheOperationsState) {
  FakeStorage drive;
  devices.selections = {{S_OK, &drive, 1, 1}};
  operations.available = {OperationType::kPlainMedia};
  operations.size = 20000;
  // Each step gives progress out of 10000, bytes done and the state; with size 20000 the step
  // {5000, 10000} reads 50 %, and {500, 5000} gives 5000 B of 20 KB.
  operations.steps = {{-1, -1, ORB_STATE_STARTING},       {0, -1, ORB_STATE_PREPARING_1},
                      {300, 0, ORB_STATE_PREPARING_2},     {500, 5000, ORB_STATE_TRANSFERRING},
                      {5000, 10000, ORB_STATE_TRANSFERRING}, {6000, 20000, ORB_STATE_INSTALLING},
                      {7000, 20000, orb::MakeStatus(0x00048005u)}, {10000, 20000, ORB_STATE_FINISHED}};
  EXPECT_EQ(Run(kPlainMedia), S_OK);
  // Eight steps give four status lines, so a text is not logged again while it stays the same.
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"\"Preparing...\"", "\"Downloading...\"", "\"Installing...\"",
                                                   "\"\""}));
  EXPECT_TRUE(Has("[UI] progress size=\"5000 B / 20 KB\""));
  EXPECT_TRUE(Has("[UI] progress percent=\"50 %\""));
  EXPECT_TRUE(Has("[UI] progress percent=\"100 %\""));
  EXPECT_TRUE(Has("[UI] progress range=10000"));
  // Before the worker publishes, progress reads -1: shown as 0, never as
  // a wrapped-around percentage.
  for (const auto& line : ui_->Lines()) EXPECT_EQ(line.find("429496"), std::string::npos) << line;
  EXPECT_EQ(Boxes(), std::vector<std::string>{kCompleted});
  EXPECT_EQ(operations.record.starts, 1);
}

TEST_F(FlowTest, FileUrlSpeaksOfCopying) {
  FakeStorage drive;
  devices.selections = {{S_OK, &drive, 1, 1}};
  operations.available = {OperationType::kComicVideo, OperationType::kPlainMedia};
  operations.steps = {{500, 0, ORB_STATE_TRANSFERRING}, {10000, 100, ORB_STATE_FINISHED}};
  const std::string comic = "[Info]\r\nEID=pncm\r\nCC=JP\r\nName=B\r\n[File]\r\nC=file:///media/b.bkf\r\n";
  // Answers are used in order: "pump", then pressing Cancel, then No to the question, after which
  // the copy runs to its end.
  EXPECT_EQ(Run(comic, {"pump", "press-cancel", "no"}), S_OK);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"\"Preparing...\"", "\"Copying...\""}));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Question("Do you want to cancel the copy operation?", "no"),
                                               kCopyCompleted}));
  // Copy mode follows from the file scheme of the content URL.
  EXPECT_TRUE(copyMode_);

  // The source cannot be opened: the copy failed, with its code.
  operations.steps = {{500, 0, ORB_STATE_TRANSFERRING}, {500, 0, ORB_E_LOCAL_FILE_OPEN}};
  EXPECT_EQ(Run(comic), ORB_E_LOCAL_FILE_OPEN);
  EXPECT_EQ(Boxes(),
            std::vector<std::string>{Error("An error occurred during the copy operation. \\r\\n(0x80048704)")});

  // Plain media from a file:// URL is a copy too; the scheme must be exact.
  operations.steps = {{10000, 100, ORB_STATE_FINISHED}};
  EXPECT_EQ(Run("[Info]\r\nEID=pnv#\r\n[File]\r\nC=file:///media/a.mp3\r\n"), S_OK);
  EXPECT_EQ(Boxes(), std::vector<std::string>{kCopyCompleted});
  EXPECT_EQ(Run("[Info]\r\nEID=pnv#\r\n[File]\r\nC=FILE:///media/a.mp3\r\n"), S_OK);
  EXPECT_EQ(Boxes(), std::vector<std::string>{kCompleted});
}

TEST_F(FlowTest, CancelAndItsRaces) {
  FakeStorage drive;
  const std::string ask = "Do you want to cancel the download operation?";
  struct Case {
    const char* what;
    std::vector<Step> steps;
    HRESULT stopResult;
    std::vector<std::string> answers;
    HRESULT want;
    // stops counts the flow's Stop calls; stopResult is what each of them returns.
    int stops;
    std::vector<std::string> boxes;
  } cases[] = {
      {"confirmed while running: stopped, silent", {{500, 10, ORB_STATE_TRANSFERRING}}, S_OK,
       {"press-cancel", "yes"}, ORB_E_CANCELLED, 1, {Question(ask, "yes")}},
      {"declined: the run goes on", {{500, 10, ORB_STATE_TRANSFERRING}, {10000, 100, ORB_STATE_FINISHED}}, S_OK,
       {"press-cancel", "no"}, S_OK, 0, {Question(ask, "no"), kCompleted}},
      {"confirmed after the worker finished: a success",
       {{500, 10, ORB_STATE_TRANSFERRING}, {10000, 100, ORB_STATE_FINISHED}}, ORB_E_NOT_RUNNING,
       {"press-cancel", "yes"}, S_OK, 1, {Question(ask, "yes"), kCompleted}},
      {"confirmed after the worker failed: its failure, not a success",
       {{500, 10, ORB_STATE_TRANSFERRING}, {500, 10, ORB_E_HTTP_SERVER_ERROR}}, ORB_E_NOT_RUNNING,
       {"press-cancel", "yes"}, ORB_E_HTTP_SERVER_ERROR, 1,
       {Question(ask, "yes"), Error("A connection error has occurred. \\r\\n(0x80048106)")}},
      // Stop waited for a worker that was flushing the complete file.
      {"confirmed while the worker finished: the finished download",
       {{500, 10, ORB_STATE_TRANSFERRING}, {10000, 100, ORB_STATE_FINISHED}}, S_OK, {"press-cancel", "yes"}, S_OK,
       1, {Question(ask, "yes"), kCompleted}},
      {"confirmed, the stopped worker cancelled: silent",
       {{500, 10, ORB_STATE_TRANSFERRING}, {500, 10, ORB_E_TRANSFER_CANCELLED}}, S_OK, {"press-cancel", "yes"},
       ORB_E_CANCELLED, 1, {Question(ask, "yes")}},
  };
  // The cases pin these rules: No means no Stop; Yes calls Stop once; then the worker's own end
  // decides, FINISHED being a success, a failure being reported, and ORB_E_TRANSFER_CANCELLED or a
  // still-running transfer giving a silent ORB_E_CANCELLED; ORB_E_NOT_RUNNING from Stop settles
  // nothing by itself.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devices = {};
    devices.selections = {{S_OK, &drive, 1, 1}};
    operations = {};
    operations.available = {OperationType::kPlainMedia};
    operations.steps = c.steps;
    operations.stopResult = c.stopResult;
    EXPECT_EQ(Run(kPlainMedia, c.answers), c.want);
    EXPECT_EQ(operations.record.stops, c.stops);
    EXPECT_EQ(Boxes(), c.boxes);
    // The progress dialog is closed on every one of these paths.
    EXPECT_TRUE(Has("[UI] progress close"));
  }
}

TEST_F(FlowTest, OperationFailuresEndWithTheirMessage) {
  FakeStorage drive;
  struct Case {
    const char* what;
    std::function<void(orb::test::FakeOperations&)> setUp;
    HRESULT want;
    int starts;
    std::string message;
  } cases[] = {
      {"size query fails", [](auto& o) { o.contentInfoResult = ORB_E_HTTP_NOT_FOUND; }, ORB_E_HTTP_NOT_FOUND, 0,
       "A connection error has occurred. \\r\\n(0x80048105)"},
      {"no room on the system storage", [](auto& o) { o.startResult = ORB_E_NOT_ENOUGH_SPACE; },
       ORB_E_NOT_ENOUGH_SPACE, 1, "There is not enough free space in the system storage."},
      {"the worker fails", [](auto& o) { o.steps = {{500, 0, ORB_STATE_TRANSFERRING}, {0, 0, ORB_E_WRITE_FAILED}}; },
       ORB_E_WRITE_FAILED, 1, "An error has occurred. \\r\\n(0x8004820b)"},
      // The worker thread's edge turns what escapes the work into the run's
      // failure.
      {"the worker runs out of memory", [](auto& o) { o.work = [] { throw std::bad_alloc(); }; }, E_OUTOFMEMORY, 1,
       "An error has occurred. \\r\\n(0x8007000e)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devices = {};
    // Kind 3 makes ORB_E_NOT_ENOUGH_SPACE name the system storage, with no code appended.
    devices.selections = {{S_OK, &drive, 1, 3}};
    operations = {};
    operations.available = {OperationType::kPlainMedia};
    c.setUp(operations);
    EXPECT_EQ(Run(kPlainMedia), c.want);
    // starts shows whether each failure came before or after the operation was started.
    EXPECT_EQ(operations.record.starts, c.starts);
    EXPECT_EQ(Boxes(), std::vector<std::string>{Error(c.message)});
  }
}

}  // namespace

namespace {

// A cancel question answered Yes on a thread of its own, as the real
// question is, at a moment a test chooses.
class ThreadedQuestionUi : public ScriptedUserInterface {
 public:
  using ScriptedUserInterface::ScriptedUserInterface;
  // Called on the question's thread once the box is shown; the answer Yes
  // follows when it returns.
  std::function<void()> beforeYes = [] {};

  // Show starts one thread per box and refuses a second while the first is not yet joined;
  // GetResult reads kButtonNone until the thread stores Yes after beforeYes returns.
  class Question : public orb::ui::IMessageBoxThread {
   public:
    explicit Question(ThreadedQuestionUi* ui) : ui_(ui) {}
    // The destructor closes, so the thread, which uses this object, is joined before the object
    // goes away.
    ~Question() override { Close(); }
    bool Show(const orb::ui::MessageBoxSpec&) override {
      if (thread_.joinable()) return false;
      thread_ = std::thread([this] {
        ui_->beforeYes();
        result_.store(orb::ui::kButtonYes);
      });
      return true;
    }
    int GetResult() const override { return result_.load(); }
    // Close joins first, waiting out beforeYes, then resets the result to none, so a read after
    // Close finds no answer.
    void Close() override {
      if (thread_.joinable()) thread_.join();
      result_.store(orb::ui::kButtonNone);
    }

   private:
    ThreadedQuestionUi* ui_;
    std::thread thread_;
    std::atomic<int> result_{orb::ui::kButtonNone};
  };
  // Each question the flow asks gets a new Question bound to this UI, so all of them share its
  // beforeYes.
  std::unique_ptr<orb::ui::IMessageBoxThread> CreateMessageBoxThread() override {
    return std::make_unique<Question>(this);
  }
};

// The cancel question answered Yes before, while and after the worker ends
// on its own: always one outcome with its one message, the finished
// download when the worker got there first, else a silent cancel.
TEST_F(FlowTest, CancelQuestionRacingCompletion) {
  FakeStorage drive;
  // The three moments place Yes before, at, or after the worker's own end.
  enum class Answer { kWhileRunning, kAsItEnds, kAfterTheEnd };
  struct Moment {
    const char* what;
    Answer answer;
    // The racy middle moment repeats 40 times to meet varied interleavings; the ordered ones need
    // only a few runs.
    int runs;
  } moments[] = {
      {"answered while the worker runs", Answer::kWhileRunning, 5},
      {"answered as the worker ends", Answer::kAsItEnds, 40},
      {"answered after the worker ended", Answer::kAfterTheEnd, 5},
  };
  for (const Moment& m : moments) {
    for (int run = 0; run < m.runs; ++run) {
      SCOPED_TRACE(m.what);
      devices = {};
      devices.selections = {{S_OK, &drive, 1, 1}};
      operations = {};
      operations.available = {OperationType::kPlainMedia};
      // Set and read on different threads, hence atomics.
      std::atomic<bool> shown{false};
      std::atomic<bool> workEnded{false};
      auto* ops = &operations;
      // The work first waits for the question box, so Yes never comes before the box; for
      // kWhileRunning it then waits until the operation sees the cancel, so the worker cannot
      // finish first.
      operations.work = [&, ops] {
        while (!shown.load()) std::this_thread::yield();
        if (m.answer == Answer::kWhileRunning) {
          while (!ops->last->Cancelled()) std::this_thread::yield();
        }
        workEnded = true;
      };
      auto ui = std::make_unique<ThreadedQuestionUi>(std::vector<std::string>{"press-cancel"});
      // Runs on the question thread before Yes is stored; for kAfterTheEnd it waits until the work
      // has ended and the operation no longer runs, so Yes comes strictly after.
      ui->beforeYes = [&, ops] {
        shown = true;
        if (m.answer == Answer::kAfterTheEnd) {
          while (!workEnded.load() || ops->last->IsRunning()) std::this_thread::yield();
        }
      };
      // The fixture's ui_ takes ownership so Boxes and Has read this run's lines.
      ui_ = std::move(ui);
      // The flow is driven here without Run so the threaded UI can be used; no program version is
      // set.
      CDownloaderVisualFlow flow(*ui_, devices, operations, clock_);
      flow.SetLockName(LockName());
      flow.SetReleaseFileUrl(orb::test::FileUrl(dir_.path() / "no-release-file.xpd"));
      ASSERT_EQ(flow.ReadControlFile(dir_.Write("control.dsf", kPlainMedia).wstring().c_str()), S_OK);
      const HRESULT hr = flow.Start();
      if (FAILED(hr)) flow.ShowError(hr);
      // Only the ordered moments pin the result; the middle one may end either way.
      if (m.answer == Answer::kWhileRunning) {
        EXPECT_EQ(hr, ORB_E_CANCELLED);
      } else if (m.answer == Answer::kAfterTheEnd) {
        EXPECT_EQ(hr, S_OK);
      }
      // Whatever the result, exactly one outcome shows: the completed box on success, nothing on a
      // cancel.
      if (hr == S_OK) {
        EXPECT_EQ(Boxes(), std::vector<std::string>{kCompleted});
      } else {
        EXPECT_EQ(hr, ORB_E_CANCELLED);
        EXPECT_EQ(Boxes(), std::vector<std::string>{});
      }
      // Stop is called at most once per run.
      EXPECT_LE(operations.record.stops, 1);
      EXPECT_TRUE(Has("[UI] progress close"));
    }
  }
}

// The polling loop's pauses wait on the operation (through the clock), so
// a run whose worker has ended is seen to end at its next poll.
TEST_F(FlowTest, PausesWaitOnTheOperation) {
  FakeStorage drive;
  devices.selections = {{S_OK, &drive, 1, 1}};
  operations.available = {OperationType::kPlainMedia};
  // The work returns at once, so the worker has ended by the first poll.
  operations.work = [] {};
  EXPECT_EQ(Run(kPlainMedia), S_OK);
  // At least one pause happened, and every pause was a wait on the operation.
  EXPECT_GE(clock_.pauses, 1);
  EXPECT_EQ(clock_.waits, clock_.pauses);
  EXPECT_EQ(Boxes(), std::vector<std::string>{kCompleted});
}

}  // namespace
