// download_progress_dialog.h - the progress dialog of a running operation:
// counters, texts, the pacing of the flow's polling loop and the cancel
// latch. Drawing is the user interface's (IProgressWindow), so all of this
// runs and is tested the same on every platform.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/status.h"
#include "ui/user_interface.h"

// The millisecond clock the dialog paces with; tests drive their own.
class CProgressClock {
 public:
  virtual ~CProgressClock() = default;
  virtual std::uint32_t Now() = 0;  // wrapping 32-bit millisecond tick
  virtual void Sleep(std::uint32_t milliseconds) = 0;
  // The polling loop's pause of at most `milliseconds`: through `wait`
  // when there is one (it may end the pause early), else Sleep. Test clocks
  // may count the time instead of spending it.
  virtual void Pause(std::uint32_t milliseconds, const std::function<void(std::uint32_t)>& wait);
  // The system's tick and sleep.
  static CProgressClock& System();
};

class CDownloadProgressDialog : public orb::ui::IProgressEvents {
 public:
  // Refresh at most this often, and pause this long after each refresh.
  static constexpr std::uint32_t kRefreshMilliseconds = 500;
  // Within this many bytes of the total every call refreshes.
  static constexpr std::uint32_t kNearEndBytes = 1024;

  explicit CDownloadProgressDialog(orb::ui::IUserInterface& ui,
                                   CProgressClock& clock = CProgressClock::System());
  ~CDownloadProgressDialog() override;
  CDownloadProgressDialog(const CDownloadProgressDialog&) = delete;
  CDownloadProgressDialog& operator=(const CDownloadProgressDialog&) = delete;

  // Creates and shows the window (template 131, no parent) and initialises
  // its texts; E_FAIL when the window cannot be created.
  HRESULT Create();
  // Closes an open cancel question, then destroys the window.
  void DestroyWindow();
  // The window, as owner of message boxes; null when not created.
  orb::ui::IProgressWindow* Window() const { return window_.get(); }

  void SetTitle(const std::wstring& text);
  void SetStatus(const std::wstring& text);
  // Copy mode asks "cancel the copy" instead of "cancel the download".
  void SetCopyMode(bool copyMode) { copyMode_ = copyMode; }

  void ResetCounters();
  // Ignored for a size with all bits set or one that does not fit 32 bits.
  void SetTotalBytes(std::uint64_t size);
  void SetRange(std::uint32_t range);
  // Adds byteDifference to the received bytes (-1: no change), refreshes
  // the texts when due, then pauses and dispatches window messages. The
  // pause lasts kRefreshMilliseconds, or less when the pause wait ends it;
  // with a pause wait, a call before the refresh is due waits until it is
  // (or the wait ends) and dispatches messages.
  void UpdateProgress(std::int64_t byteDifference, std::uint32_t position);
  // What the pause after a refresh waits on instead of sleeping: given the
  // pause's length, it returns at the latest then, and earlier once there
  // is news worth a poll (the flow: the operation has ended). Cleared by
  // DestroyWindow; without one the dialog sleeps on its clock.
  void SetPauseWait(std::function<void(std::uint32_t milliseconds)> wait) { pauseWait_ = std::move(wait); }
  // True once the user has confirmed the cancel question, or the system
  // asked the program to end (platform/termination.h: then without a
  // question, and any open question is closed); stays true until
  // ResetCounters.
  bool IsCancelled();
  // What stops the running operation when the user's session ends; the
  // flow sets it while it polls an operation. Cleared by DestroyWindow.
  void SetStopOnSessionEnd(std::function<void()> stop) { stopOnSessionEnd_ = std::move(stop); }
  void PumpMessages();

  // "9999 B", "10 KB", "10 MB": the next whole unit upwards.
  static std::wstring SizePart(std::uint32_t bytes);
  // The text of the size line: received, and " / total" when total is known.
  static std::wstring SizeText(std::uint32_t received, std::uint32_t total);

  std::uint32_t ReceivedBytes() const { return received_; }
  std::uint32_t TotalBytes() const { return total_; }

  // The Cancel button, Esc, Enter and the close box all ask the cancel
  // question; its answer is read by IsCancelled.
  void OnCancelRequested() override;
  // Cancels without a question and stops the operation at once (the
  // SetStopOnSessionEnd function), before the system ends the process.
  void OnSessionEnding() override;

 private:
  bool RefreshDue(std::uint32_t now) const;
  // A cancel nobody is asked about: the latch is set, an open question goes.
  void CancelWithoutQuestion();

  orb::ui::IUserInterface& ui_;
  CProgressClock& clock_;
  std::unique_ptr<orb::ui::IProgressWindow> window_;
  std::unique_ptr<orb::ui::IMessageBoxThread> question_;
  std::function<void()> stopOnSessionEnd_;
  std::function<void(std::uint32_t)> pauseWait_;
  bool cancelled_ = false;
  bool copyMode_ = false;
  std::uint32_t received_ = 0;
  std::uint32_t total_ = 0;  // 0 = unknown
  std::uint32_t range_ = 0;
  std::uint32_t startTick_ = 0;
  std::uint32_t lastRefreshTick_ = 0;
};
