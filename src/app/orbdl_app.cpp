// orbdl_app.cpp
#include "app/orbdl_app.h"

#include <memory>

#include "app/orbdl_dlg.h"
#include "base/exception_edge.h"
#include "flow/downloader_visual_flow.h"
#include "platform/process.h"
#include "ui/create_user_interface.h"

namespace {

using orb::ui::IUserInterface;

// Passes everything on and notes whether the run's final message was shown.
// A run ends with one box with just an OK button (completed, or an error);
// the questions on the way have two buttons.
class FinalMessageWatch : public IUserInterface {
 public:
  explicit FinalMessageWatch(IUserInterface& ui) : ui_(ui) {}
  bool FinalMessageShown() const { return finalShown_; }

  int ShowMessageBox(const orb::ui::MessageBoxSpec& box) override {
    const int button = ui_.ShowMessageBox(box);
    if (box.buttons == orb::ui::Buttons::kOk) finalShown_ = true;
    return button;
  }
  void ShowUrlMessage(const std::wstring& message, const std::wstring& url) override {
    ui_.ShowUrlMessage(message, url);
  }
  std::unique_ptr<orb::ui::IProgressWindow> CreateProgressWindow(orb::ui::IProgressEvents* events) override {
    return ui_.CreateProgressWindow(events);
  }
  std::unique_ptr<orb::ui::IMessageBoxThread> CreateMessageBoxThread() override {
    return ui_.CreateMessageBoxThread();
  }
  void RunMainDialog(orb::ui::IMainDialog* dialog) override { ui_.RunMainDialog(dialog); }

 private:
  IUserInterface& ui_;
  bool finalShown_ = false;
};

// The dialog's logic runs a whole control file, on Windows inside the
// dialog's window procedure, through which no exception may pass: it is
// caught there and kept as a code.
class CatchingMainDialog : public orb::ui::IMainDialog {
 public:
  CatchingMainDialog(orb::ui::IMainDialog& logic, HRESULT* failure) : logic_(logic), failure_(failure) {}
  bool OnInitDialog(orb::ui::MainDialogTexts* texts) override {
    bool show = false;
    *failure_ = orb::RunCatching([&] { show = logic_.OnInitDialog(texts); });
    return show;  // a failed run ends the dialog unseen
  }

 private:
  orb::ui::IMainDialog& logic_;
  HRESULT* failure_;
};

}  // namespace

bool COrbdlApp::InitInstance(IUserInterface* ui) {
  std::unique_ptr<IUserInterface> own;
  std::unique_ptr<FinalMessageWatch> watch;
  HRESULT inDialog = S_OK;
  HRESULT failure = orb::RunCatching([&] {
    orb::platform::WriteStdout("[ORBDL][COrbdlApp.InitInstance()]:Called\n");
    if (ui == nullptr) {
      own = orb::ui::CreateUserInterface();
      ui = own.get();
    }
    watch = std::make_unique<FinalMessageWatch>(*ui);
    COrbdlDlg dialog(*watch, arguments_);
    CatchingMainDialog catching(dialog, &inDialog);
    watch->RunMainDialog(&catching);
  });
  if (SUCCEEDED(failure)) failure = inDialog;
  if (FAILED(failure) && !(watch && watch->FinalMessageShown())) ShowFailure(ui, failure);
  return false;
}

void COrbdlApp::ShowFailure(IUserInterface* ui, HRESULT code) noexcept {
  (void)orb::RunCatching([&] {
    std::unique_ptr<IUserInterface> own;
    if (ui == nullptr) {
      own = orb::ui::CreateUserInterface();
      ui = own.get();
    }
    CDownloaderVisualFlow(*ui).ShowError(code);
  });
}
