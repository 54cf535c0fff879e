// The application object: what escapes a run ends it with one message.
#include "app/orbdl_app.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/wide_text.h"
#include "support/environment.h"
#include "support/file_url.h"
#include "support/temp_dir.h"
#include "ui/scripted_user_interface.h"
#include "ui/string_table.h"

namespace {

using orb::ui::ScriptedUserInterface;

// Throws where the test asks: when the progress window is wanted, or once
// the main dialog has ended.
class ThrowingUserInterface : public ScriptedUserInterface {
 public:
  // Each flag arms one throw. Both start false, so an unarmed instance behaves like the scripted
  // base class.
  bool throwForProgress = false;
  bool throwAfterDialog = false;

  // Throws std::bad_alloc before the base is called, so no progress-window line is ever recorded
  // for this case.
  std::unique_ptr<orb::ui::IProgressWindow> CreateProgressWindow(orb::ui::IProgressEvents* events) override {
    if (throwForProgress) throw std::bad_alloc();
    return ScriptedUserInterface::CreateProgressWindow(events);
  }
  // The base runs the dialog to its end first, so every line it records is kept before the throw
  // leaves.
  void RunMainDialog(orb::ui::IMainDialog* dialog) override {
    ScriptedUserInterface::RunMainDialog(dialog);
    if (throwAfterDialog) throw std::runtime_error("after the run");
  }
};

class OrbdlAppTest : public ::testing::Test {
 protected:
  void SetUp() override { orb::ui::SetCurrentLanguage(orb::ui::kLangEnglish); }
  void TearDown() override { orb::ui::SetCurrentLanguage(0); }

  // A release-version file that is never the maker's server, a lock of its
  // own.
  orb::test::TempDir dir_;
  orb::test::ScopedEnvironmentVariable settings_{
      "ORBDL_SETTINGS_FILE",
      dir_.Write("orbdl.conf", "UpdateControlFile=" + orb::WideToUtf8(orb::test::FileUrl(dir_.path() / "none.xpd")))
          .string()};
  orb::test::ScopedEnvironmentVariable lock_{"ORBDL_LOCK_NAME", "orbdl-app-test-" + dir_.path().filename().string()};
};

// Builds the expected line for an error box with the product caption and a lone OK button, which
// the script answers with ok.
std::string Error(const std::string& text) {
  return "[UI] message caption=\"Orbiton\xC2\xAENetwork Downloader\" text=\"" + text +
         "\" icon=none buttons=ok default=ok owner=none -> ok";
}

TEST_F(OrbdlAppTest, WhatEscapesTheRunEndsItWithOneMessage) {
  // The control file names an HTTP URL, so the run gets as far as asking for a progress window.
  const auto media = dir_.Write("media.dsf", "[Info]\r\nEID=pnv#\r\n[File]\r\nC=http://store.example/a.mp3\r\n");
  // Never created, so the dialog fails on the control file and shows its own message before the
  // armed throw.
  const auto missing = dir_.path() / "missing.dsf";
  struct Case {
    const char* what;
    std::wstring controlFile;
    bool throwForProgress;
    bool throwAfterDialog;
    std::vector<std::string> lines;
  } cases[] = {
      {"no memory for the progress window: the error with its code", media.wstring(), true, false,
       {"[UI] version-hidden", Error("An error has occurred. \\r\\n(0x8007000e)")}},
      {"thrown after the final message: no second one", missing.wstring(), false, true,
       {Error("An error has occurred. \\r\\n(0x80046101)"), "[UI] version-hidden"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ThrowingUserInterface ui;
    ui.throwForProgress = c.throwForProgress;
    ui.throwAfterDialog = c.throwAfterDialog;
    COrbdlApp app({L"orbdl", c.controlFile});
    // Both cases make InitInstance return false. The exact line lists show that the escaped
    // exception added one message at most.
    EXPECT_FALSE(app.InitInstance(&ui));
    EXPECT_EQ(ui.Lines(), c.lines);
  }
}

}  // namespace
