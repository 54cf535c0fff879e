// download_progress_dialog.cpp - the portable half of the progress dialog.
#include "ui/download_progress_dialog.h"

#include <algorithm>
#include <string>

#include "platform/clock.h"
#include "platform/termination.h"
#include "ui/string_table.h"

using orb::ui::IProgressWindow;

namespace {

// Backs CProgressClock::System(), which every dialog built with the default clock argument uses.
class SystemClock : public CProgressClock {
 public:
  std::uint32_t Now() override { return orb::platform::TickCount(); }
  void Sleep(std::uint32_t milliseconds) override { orb::platform::SleepMilliseconds(milliseconds); }
};

std::wstring Number(std::uint64_t value) { return std::to_wstring(value); }

// Rounds up: CeilDiv(10000, 1024) is 10 (9.77 upwards).
std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

}  // namespace

void CProgressClock::Pause(std::uint32_t milliseconds, const std::function<void(std::uint32_t)>& wait) {
  if (wait) {
    wait(milliseconds);
  } else {
    Sleep(milliseconds);
  }
}

CProgressClock& CProgressClock::System() {
  // One shared instance, made on the first call.
  static SystemClock clock;
  return clock;
}

CDownloadProgressDialog::CDownloadProgressDialog(orb::ui::IUserInterface& ui, CProgressClock& clock)
    : ui_(ui), clock_(clock) {}

CDownloadProgressDialog::~CDownloadProgressDialog() { DestroyWindow(); }

HRESULT CDownloadProgressDialog::Create() {
  // A second Create keeps the existing window and question thread.
  if (window_) return S_OK;
  window_ = ui_.CreateProgressWindow(this);
  if (!window_) return E_FAIL;
  question_ = ui_.CreateMessageBoxThread();
  using namespace orb::ui;
  window_->SetItemText(kProgressCancelButton, LoadString(IDS_CANCEL));
  // A range set before Create wins; otherwise the total in bytes is the range.
  window_->SetProgressRange(range_ != 0 ? range_ : total_);
  window_->SetItemText(kProgressSize, std::wstring());
  window_->SetItemText(kProgressTitle, std::wstring());
  window_->SetItemText(kProgressStatus, LoadString(IDS_PREPARING));
  window_->SetItemText(kProgressPercent, std::wstring());
  window_->SetCaption(LoadString(IDS_PRODUCT_NAME));
  return S_OK;
}

void CDownloadProgressDialog::DestroyWindow() {
  // The question is closed before the window it belongs to goes, and both callbacks are dropped so
  // none outlives the operation.
  if (question_) question_->Close();
  window_.reset();
  stopOnSessionEnd_ = nullptr;
  pauseWait_ = nullptr;
}

void CDownloadProgressDialog::SetTitle(const std::wstring& text) {
  if (window_) window_->SetItemText(orb::ui::kProgressTitle, text);
}

void CDownloadProgressDialog::SetStatus(const std::wstring& text) {
  if (window_) window_->SetItemText(orb::ui::kProgressStatus, text);
}

void CDownloadProgressDialog::ResetCounters() {
  cancelled_ = false;
  received_ = 0;
  total_ = 0;
  range_ = 0;
  // Equal ticks make RefreshDue report the first call after a reset as due.
  startTick_ = lastRefreshTick_ = clock_.Now();
}

void CDownloadProgressDialog::SetTotalBytes(std::uint64_t size) {
  // Sizes with all bits set or at or above 2^32 are ignored, so total_ keeps its value (0,
  // unknown, after ResetCounters).
  if (size == ~std::uint64_t{0} || (size >> 32) != 0) return;
  total_ = static_cast<std::uint32_t>(size);
}

void CDownloadProgressDialog::SetRange(std::uint32_t range) {
  range_ = range;
  if (window_) window_->SetProgressRange(range);
}

std::wstring CDownloadProgressDialog::SizePart(std::uint32_t bytes) {
  // Examples: 9999 gives "9999 B"; 10000 gives "10 KB"; 10239999 gives "10000 KB"; 10240000 gives
  // "10 MB" (9.77 rounded up).
  if (bytes < 10000) return Number(bytes) + L" B";
  if (bytes < 10240000) return Number(CeilDiv(bytes, 1024)) + L" KB";
  return Number(CeilDiv(bytes, 1048576)) + L" MB";
}

std::wstring CDownloadProgressDialog::SizeText(std::uint32_t received, std::uint32_t total) {
  std::wstring text = SizePart(received);
  if (total != 0) text += L" / " + SizePart(total);
  return text;
}

bool CDownloadProgressDialog::RefreshDue(std::uint32_t now) const {
  // Unsigned subtraction keeps the elapsed time right across the tick's wrap: last 0xFFFFFF00 and
  // now 0x100 give 512, which is due.
  if (static_cast<std::uint32_t>(now - lastRefreshTick_) > kRefreshMilliseconds) return true;
  if (lastRefreshTick_ == startTick_) return true;  // first refresh since ResetCounters
  // 64-bit so that a count near 4 GiB cannot wrap past the total.
  return std::uint64_t{received_} + kNearEndBytes >= total_;
}

void CDownloadProgressDialog::UpdateProgress(std::int64_t byteDifference, std::uint32_t position) {
  if (byteDifference != -1) received_ += static_cast<std::uint32_t>(byteDifference);
  const std::uint32_t now = clock_.Now();
  if (!RefreshDue(now)) {
    // Not due yet: with a pause wait, wait for the refresh to fall due (or
    // for the news that ends the wait) instead of letting the polling loop
    // spin through the rest of the period.
    if (pauseWait_) {
      // Not due means at most kRefreshMilliseconds since the last refresh.
      const std::uint32_t dueIn = kRefreshMilliseconds + 1 - (now - lastRefreshTick_);
      clock_.Pause(std::min(dueIn, kRefreshMilliseconds), pauseWait_);
      PumpMessages();
    }
    return;
  }
  lastRefreshTick_ = now + 1;
  if (window_) {
    using namespace orb::ui;
    window_->SetItemText(kProgressSize, SizeText(received_, total_));
    window_->SetProgressPosition(position);
    std::wstring title = window_->GetItemText(kProgressTitle);
    if (title.empty()) title = LoadString(IDS_PRODUCT_NAME);
    if (position > 0) {
      // Example: position 50 of range 200 gives 25; with no range the percent shows 0.
      const std::uint32_t percent = range_ != 0 ? position * 100u / range_ : 0;
      window_->SetCaption(Number(percent) + L" % / " + title.substr(0, 1024));
      window_->SetItemText(kProgressPercent, Number(percent) + L" %");
    } else {
      window_->SetCaption(title);
    }
  }
  // Every refresh is followed by a pause, through pauseWait_ when one is set, so the caller's loop
  // polls at most about twice a second.
  clock_.Pause(kRefreshMilliseconds, pauseWait_);
  PumpMessages();
}

bool CDownloadProgressDialog::IsCancelled() {
  // A Yes answer latches cancelled_; only ResetCounters clears it.
  if (question_ && question_->GetResult() == orb::ui::kButtonYes) cancelled_ = true;
  if (!cancelled_ && orb::platform::TerminationRequested()) CancelWithoutQuestion();
  return cancelled_;
}

void CDownloadProgressDialog::CancelWithoutQuestion() {
  cancelled_ = true;
  if (question_) question_->Close();
}

// The latch is set before the stop function runs, so IsCancelled already reports true when the
// operation stops.
void CDownloadProgressDialog::OnSessionEnding() {
  CancelWithoutQuestion();
  if (stopOnSessionEnd_) stopOnSessionEnd_();
}

void CDownloadProgressDialog::PumpMessages() {
  if (window_) window_->PumpMessages();
}

void CDownloadProgressDialog::OnCancelRequested() {
  // Once the program is ending there is nothing left to ask.
  if (!question_ || orb::platform::TerminationRequested()) return;
  orb::ui::MessageBoxSpec box;
  box.caption = orb::ui::LoadString(orb::ui::IDS_PRODUCT_NAME);
  box.text = orb::ui::LoadString(copyMode_ ? orb::ui::IDS_ASK_CANCEL_COPY : orb::ui::IDS_ASK_CANCEL_DOWNLOAD);
  box.buttons = orb::ui::Buttons::kYesNo;
  // No is the default button, so Enter on the question does not cancel.
  box.secondIsDefault = true;
  // Refused while a question is open: further clicks do nothing.
  question_->Show(box);
}
