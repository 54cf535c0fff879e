// downloader_visual_flow.cpp
#include "flow/downloader_visual_flow.h"

#include <cwchar>
#include <string>

#include "device/device_storage.h"
#include "flow/lock_with_mutex2.h"
#include "flow/orb_device_questions.h"
#include "platform/process.h"
#include "ui/string_table.h"
#include "ui/url_message_dialog.h"
#include "ui/web_link.h"

using orb::ui::Buttons;
using orb::ui::Icon;

namespace {

// Null-safe exact comparison: a null code never matches, and case and length must agree, so "PNGC"
// or "pngcx" do not count as "pngc".
bool IsCode(const wchar_t* code, const wchar_t* wanted) { return code != nullptr && std::wcscmp(code, wanted) == 0; }

// Only the exact lower-case scheme at the very start counts.
bool IsFileUrl(const wchar_t* url) { return url != nullptr && std::wcsncmp(url, L"file://", 7) == 0; }

// Gives the HRESULT's unsigned bit pattern as a constant expression, so the state switch in
// RunProgressLoop can use these values as case labels.
constexpr std::uint32_t Bits(HRESULT code) { return static_cast<std::uint32_t>(code); }

// The drive letter of a drive storage: the first character of its
// identifier; 0 when it has none.
wchar_t DriveLetterOf(IDeviceStorage& storage) {
  // Only the first character is looked at; an identifier such as "E:\" gives 'E'.
  const std::wstring id = storage.GetStorageId();
  return id.empty() ? L'\0' : id[0];
}

// Why a handheld that is there cannot be used: another program holds it,
// or this user may not open it.
unsigned DeviceUnusableText(HRESULT code) {
  // Any code other than ORB_E_DEVICE_IN_USE, ORB_E_DEVICE_NO_ACCESS included, gets the no-access
  // text.
  return code == ORB_E_DEVICE_IN_USE ? orb::ui::IDS_DEVICE_IN_USE : orb::ui::IDS_DEVICE_NO_ACCESS;
}

std::wstring DefaultLockName() {
  std::wstring name;
  // A set but empty ORBDL_LOCK_NAME is treated like an unset one and falls back to kLockName.
  if (orb::platform::ReadEnvironmentVariable(L"ORBDL_LOCK_NAME", &name) && !name.empty()) return name;
  return CDownloaderVisualFlow::kLockName;
}

}  // namespace

// The flow makes and owns its own device questions and operation factory here; devices_ and
// operations_ are bound to those owned objects and the system progress clock is used.
CDownloaderVisualFlow::CDownloaderVisualFlow(orb::ui::IUserInterface& ui)
    : ui_(ui),
      ownDevices_(std::make_unique<COrbDeviceQuestions>()),
      ownOperations_(std::make_unique<COperationFactory>()),
      devices_(*ownDevices_),
      operations_(*ownOperations_),
      clock_(CProgressClock::System()),
      caption_(orb::ui::LoadString(orb::ui::IDS_PRODUCT_NAME)),
      lockName_(DefaultLockName()) {}

// Here the caller keeps ownership of devices, operations and clock; all three are held by
// reference and must outlive the flow.
CDownloaderVisualFlow::CDownloaderVisualFlow(orb::ui::IUserInterface& ui, IDeviceQuestions& devices,
                                             IOperationFactory& operations, CProgressClock& clock)
    : ui_(ui),
      devices_(devices),
      operations_(operations),
      clock_(clock),
      caption_(orb::ui::LoadString(orb::ui::IDS_PRODUCT_NAME)),
      lockName_(DefaultLockName()) {}

CDownloaderVisualFlow::~CDownloaderVisualFlow() = default;

// Always succeeds; the four parts are what both release checks in Start compare against.
HRESULT CDownloaderVisualFlow::SetVersion(std::uint32_t major, std::uint32_t minor, std::uint32_t build,
                                          std::uint32_t revision) {
  version_.part[0] = major;
  version_.part[1] = minor;
  version_.part[2] = build;
  version_.part[3] = revision;
  return S_OK;
}

HRESULT CDownloaderVisualFlow::ReadControlFile(const wchar_t* path) { return reader_.Read(path); }

// --- Start: lock, release checks, dispatch.

HRESULT CDownloaderVisualFlow::Start() {
  orb::platform::WriteStdout("[ORBDL][CDownloaderVisualFlow.Start()]:Called\n");

  // Held until Start returns, so for the whole operation.
  LockWithMutex2 lock;
  // A second instance with the same lock name fails here with ORB_E_ANOTHER_OPERATION, which
  // MessageForCode turns into the another-download text without a code.
  if (FAILED(lock.Lock(nullptr, false, lockName_.c_str()))) return ORB_E_ANOTHER_OPERATION;

  bool newerReleaseShown = false;
  {
    // A release-file URL, when one was set, replaces the default source of the server check.
    const auto check = releaseFileUrl_.empty() ? std::make_unique<CVersionCheck>()
                                               : std::make_unique<CVersionCheck>(releaseFileUrl_);
    // A too-old result shows the must-update notice and ends Start; a newer-release result shows
    // its notice and lets the run continue; any other failure ends Start unchanged.
    const HRESULT hr = AnswerReleaseCheck(check->CheckVersion(version_), check->GetUpdateUrl(), &newerReleaseShown);
    if (FAILED(hr)) return hr;
  }
  // The control file's own keys only count when the server did not already
  // announce a newer release: one notice per run.
  if (!newerReleaseShown) {
    const wchar_t* link = Slot(CDsfReader::kUpdateLink);
    // A control file without an update link still gets its notice, only with no address offered.
    const HRESULT hr = AnswerReleaseCheck(CheckReleaseVersion(), link != nullptr ? link : L"", &newerReleaseShown);
    if (FAILED(hr)) return hr;
  }

  // Operation codes are compared exactly, case included.
  const wchar_t* code = Slot(CDsfReader::kOperationCode);
  // A control file with no operation code (or none read) gives ORB_E_NO_OPERATION before any
  // dialog appears.
  if (code == nullptr) return ORB_E_NO_OPERATION;
  if (IsCode(code, L"pngc") || IsCode(code, L"pnvc")) return GameVideoDownload();
  // The number passed selects the storage policy and is handed to the operation as settings.kind:
  // 1 for "pnvm", 2 for "pncm".
  if (IsCode(code, L"pnvm")) return ComicVideoDownload(1);
  if (IsCode(code, L"pncm")) return ComicVideoDownload(2);
  if (IsCode(code, L"pnv#")) return NonSecureContentDownload();
  // An unknown code reaches MessageForCode as ORB_E_UNSUPPORTED_OPERATION, shown as the
  // type-not-supported text with its code.
  return ORB_E_UNSUPPORTED_OPERATION;
}

HRESULT CDownloaderVisualFlow::CheckReleaseVersion() {
  // With no program version known there is nothing to compare, so neither key can stop or announce
  // anything.
  if (!version_.IsKnown()) return S_OK;
  struct Key {
    int slot;
    HRESULT whenOlder;
  } const keys[] = {{CDsfReader::kMinimumVersion, ORB_E_PROGRAM_TOO_OLD},
                    {CDsfReader::kLatestVersion, ORB_E_NEWER_RELEASE}};
  for (const Key& key : keys) {
    const wchar_t* text = Slot(key.slot);
    // An absent key is skipped, so a file with neither key passes.
    if (text == nullptr) continue;
    CVersionCheck::Version wanted;
    // The text is cut to kMaxVersionChars before parsing; a value that still does not parse fails
    // the whole Start with the parser's code.
    const std::wstring cut = std::wstring(text).substr(0, CVersionCheck::kMaxVersionChars);
    const HRESULT hr = CVersionCheck::ParseVersion(cut.c_str(), &wanted);
    if (FAILED(hr)) return hr;
    // Only a strictly older program counts; a version equal to the wanted one passes.
    if (CVersionCheck::CompareVersion(version_, wanted) < 0) return key.whenOlder;
  }
  return S_OK;
}

// --- The three flows.

HRESULT CDownloaderVisualFlow::GameVideoDownload() {
  orb::platform::WriteStdout("[ORBDL][CDownloaderVisualFlow.GameVideoDownload()]:Called\n");
  // The steps run with the progress dialog already shown, so any retry box they raise is owned by
  // it.
  return RunInProgressDialog([this](CDownloadProgressDialog& dialog, std::unique_ptr<IFlowOperation>* operation) {
    // "pnvc" shares the entry but has no operation: refused once the
    // progress dialog is up.
    if (!IsCode(Slot(CDsfReader::kOperationCode), L"pngc")) return E_INVALIDARG;
    // The operation is created before the content URL is checked, so a missing URL ends with
    // E_POINTER and the new operation is discarded.
    HRESULT hr = CreateOperation(OperationType::kGamePackage, operation);
    if (FAILED(hr)) return hr;
    const wchar_t* url = Slot(CDsfReader::kContentUrl);
    if (url == nullptr) return E_POINTER;

    wchar_t drive = 0;
    // The drive is chosen first, then its medium is checked, then the storage object for that
    // letter is looked up.
    hr = SelectGameDrive(&drive);
    if (FAILED(hr)) return hr;
    hr = devices_.CheckMedia(drive);
    if (FAILED(hr)) return hr;
    IDeviceStorage* storage = nullptr;
    hr = devices_.FindByDriveLetter(drive, &storage);
    if (FAILED(hr)) return hr;
    // A lookup that succeeds without S_OK, or without a storage object, counts as no device.
    if (hr != S_OK || storage == nullptr) return ORB_E_NO_DEVICE;

    OperationSettings settings;
    // True only when SelectGameDrive took the two-drive branch that picks system storage; the
    // one-drive branch sets memory card.
    settings.internalStorageTarget = storageKind_ == orb::device::kStorageKindSystemStorage;
    settings.storage = storage;
    settings.contentUrl = url;
    settings.country = Slot(CDsfReader::kCountry);
    return ConfigureAndRun(**operation, settings, dialog);
  });
}

HRESULT CDownloaderVisualFlow::ComicVideoDownload(std::int32_t kind) {
  orb::platform::WriteStdout("[ORBDL][CDownloaderVisualFlow.ComicVideoDownload()]:Called\n");
  return RunInProgressDialog([this, kind](CDownloadProgressDialog& dialog,
                                          std::unique_ptr<IFlowOperation>* operation) {
    HRESULT hr = CreateOperation(OperationType::kComicVideo, operation);
    if (FAILED(hr)) return hr;
    const wchar_t* url = Slot(CDsfReader::kContentUrl);
    const wchar_t* country = Slot(CDsfReader::kCountry);
    // The name the files are stored under is as necessary as the URL: a
    // control file without it is refused before anything is asked.
    const wchar_t* name = Slot(CDsfReader::kContentName);
    // Each of the three keys is required; the first missing one ends the flow with E_POINTER.
    if (url == nullptr || country == nullptr || name == nullptr) return E_POINTER;

    IDeviceStorage* storage = nullptr;
    std::uint32_t flags = 0;
    // Kind 1 uses the video policy; any other kind, 2 in practice, uses the comic policy.
    const int policy = kind == 1 ? orb::device::kPolicyVideo : orb::device::kPolicyComic;
    // Passing true lets a too-old handheld offer a retry with the update-system-software text
    // instead of failing.
    hr = SelectStorageWithRetry(policy, true, &storage, &flags);
    if (FAILED(hr)) return hr;
    // The medium check applies only when the selection flags report a console drive; other targets
    // go straight to configuration.
    if ((flags & orb::device::kSelectedConsoleDrive) != 0) {
      hr = devices_.CheckMedia(DriveLetterOf(*storage));
      if (FAILED(hr)) return hr;
    }

    OperationSettings settings;
    settings.kind = kind;
    settings.selectionFlags = flags;
    settings.storage = storage;
    settings.contentName = name;
    settings.contentUrl = url;
    settings.country = country;
    return ConfigureAndRun(**operation, settings, dialog);
  });
}

HRESULT CDownloaderVisualFlow::NonSecureContentDownload() {
  return RunInProgressDialog([this](CDownloadProgressDialog& dialog, std::unique_ptr<IFlowOperation>* operation) {
    HRESULT hr = CreateOperation(OperationType::kPlainMedia, operation);
    if (FAILED(hr)) return hr;
    const wchar_t* url = Slot(CDsfReader::kContentUrl);
    if (url == nullptr) return E_POINTER;

    IDeviceStorage* storage = nullptr;
    std::uint32_t flags = 0;
    // Passing false means a too-old handheld is not retried: SelectStorageWithRetry returns E_FAIL
    // for it.
    hr = SelectStorageWithRetry(orb::device::kPolicyPlainMedia, false, &storage, &flags);
    if (FAILED(hr)) return hr;
    bool isDrive = false;
    // Any failure of the drive query is reported as E_FAIL, not as the storage's own code.
    if (FAILED(storage->IsDriveStorage(&isDrive))) return E_FAIL;
    // The flags must equal kSelectedConsoleDrive exactly, not just contain it, before the system
    // software is checked.
    if (isDrive && flags == orb::device::kSelectedConsoleDrive) {
      hr = CheckSystemSoftware(DriveLetterOf(*storage));
      if (FAILED(hr)) return hr;
    }

    OperationSettings settings;
    settings.storage = storage;
    settings.contentUrl = url;
    settings.country = Slot(CDsfReader::kCountry);
    return ConfigureAndRun(**operation, settings, dialog);
  });
}

// --- The common frame.

HRESULT CDownloaderVisualFlow::RunInProgressDialog(const FlowSteps& steps) {
  // The operation is declared outside the dialog's scope, so it outlives the dialog and the pause
  // and session-end callbacks set on it; it is destroyed only when this method returns.
  std::unique_ptr<IFlowOperation> operation;
  HRESULT hr = S_OK;
  {
    CDownloadProgressDialog dialog(ui_, clock_);
    hr = dialog.Create();
    if (FAILED(hr)) return hr;
    // While the steps run, owner_ points at the progress window, so ShowBox parents every retry
    // and warning box to it.
    owner_ = dialog.Window();
    const wchar_t* title = Slot(CDsfReader::kTitle);
    dialog.SetTitle(title != nullptr ? title : L"");

    // Every flow's steps end in ConfigureAndRun on success, so copyMode_ reflects this run when
    // the completion text below is chosen.
    hr = steps(dialog, &operation);

    // The window goes before any message, so the completion box below appears without the progress
    // dialog behind it.
    dialog.DestroyWindow();
    owner_ = nullptr;
  }
  // Failures are returned without a box here; showing them is left to whoever calls ShowError.
  if (FAILED(hr)) return hr;  // the operation goes with this scope

  orb::ui::MessageBoxSpec box;
  box.caption = caption_;
  box.text = orb::ui::LoadString(copyMode_ ? orb::ui::IDS_COPY_COMPLETED : orb::ui::IDS_DOWNLOAD_COMPLETED);
  box.icon = Icon::kInformation;
  box.buttons = Buttons::kOk;
  ui_.ShowMessageBox(box);
  return S_OK;
}

// Shared by all three flows so that a factory that reports success yet yields nothing still stops
// the flow.
HRESULT CDownloaderVisualFlow::CreateOperation(OperationType type, std::unique_ptr<IFlowOperation>* operation) {
  const HRESULT hr = operations_.Create(type, operation);
  if (FAILED(hr)) return hr;
  // A successful Create with no object is reported as E_OUTOFMEMORY.
  return *operation ? S_OK : E_OUTOFMEMORY;
}

HRESULT CDownloaderVisualFlow::ConfigureAndRun(IFlowOperation& operation, const OperationSettings& settings,
                                               CDownloadProgressDialog& dialog) {
  // A configuration failure returns before copy mode is set, so copyMode_ keeps its previous value
  // in that case.
  const HRESULT hr = operation.Configure(settings);
  if (FAILED(hr)) return hr;
  // A file:// URL is copied, not downloaded: the status line, the cancel
  // question and the final message say so.
  copyMode_ = IsFileUrl(settings.contentUrl);
  dialog.SetCopyMode(copyMode_);
  return StartAndPoll(operation.Operation(), dialog);
}

HRESULT CDownloaderVisualFlow::StartAndPoll(CDownloaderBase& operation, CDownloadProgressDialog& dialog) {
  // Stays kSizeUnknown when the operation knows no size; the dialog then gets no byte total.
  std::int64_t size = CDownloaderBase::kSizeUnknown;
  std::int32_t extra = 0;
  HRESULT hr = operation.GetContentInfo(&size, &extra);
  if (FAILED(hr)) return hr;
  dialog.ResetCounters();
  // Only sizes from 1 to 2^32 - 1 become the total: 3000000 is set, a 5 GiB file or an unknown
  // size leaves the total unset.
  if (size > 0 && size < (std::int64_t{1} << 32)) dialog.SetTotalBytes(static_cast<std::uint64_t>(size));
  dialog.SetRange(kProgressRange);
  // The pauses between refreshes wait on the operation: its end is seen at
  // once, not after the rest of a refresh period. Before Start nothing runs
  // that a pause could wait for.
  dialog.SetPauseWait([&operation](std::uint32_t milliseconds) { operation.WaitUntilStopped(milliseconds); });
  // Draws an empty bar before the transfer starts, so the first real update is measured from zero.
  dialog.UpdateProgress(0, 0);
  hr = operation.Start();
  if (FAILED(hr)) return hr;
  return RunProgressLoop(operation, dialog);
}

// Polls until the state is finished or failed; each pass reads position then bytes, and the state
// of the second read is the one used.
HRESULT CDownloaderVisualFlow::RunProgressLoop(CDownloaderBase& operation, CDownloadProgressDialog& dialog) {
  bool shownAny = false;
  HRESULT lastShown = S_OK;
  std::int32_t previousBytes = 0;
  HRESULT state = S_OK;
  // The end of the user's session stops the operation from inside the
  // dialog's message handling, before the system ends the process.
  dialog.SetStopOnSessionEnd([&operation] { operation.Stop(); });
  // Leaves with S_OK once a read reports ORB_STATE_FINISHED.
  while (state != ORB_STATE_FINISHED && SUCCEEDED(state)) {
    std::int32_t position = 0;
    std::int32_t bytes = 0;
    std::int32_t chunks = 0;
    HRESULT hr = operation.GetProgress(CDownloaderBase::kProgressPosition, &position, &chunks, &state);
    if (FAILED(hr)) return hr;
    // A failed worker state is returned as the flow's result, so ShowError can name the
    // operation's own failure.
    if (FAILED(state)) return state;
    hr = operation.GetProgress(CDownloaderBase::kProgressBytes, &bytes, &chunks, &state);
    if (FAILED(hr)) return hr;
    if (FAILED(state)) return state;

    if (dialog.IsCancelled()) {
      // Stop's result is kept: ORB_E_NOT_RUNNING means the worker had already ended before the
      // cancel.
      const HRESULT stopped = operation.Stop();
      // The worker's final state decides: one that finished (flushing the
      // complete file as the user confirmed) put the whole content on the
      // target, and that is a success with its message.
      std::int32_t ignored = 0;
      hr = operation.GetProgress(CDownloaderBase::kProgressPosition, &ignored, &chunks, &state);
      if (FAILED(hr)) return hr;
      // A finished state after Stop is a success, so RunInProgressDialog shows the completed
      // message.
      if (state == ORB_STATE_FINISHED) return S_OK;
      // A worker that was still running when stopped makes the cancel count, returning
      // ORB_E_CANCELLED, which ShowError shows nothing for.
      if (stopped != ORB_E_NOT_RUNNING) return ORB_E_CANCELLED;
      // The worker had already ended on its own: its outcome counts, so a
      // failure that raced the user's cancel is not reported as a success.
      return FAILED(state) ? state : S_OK;
    }

    // The status line is set on the first pass and then only when the state changes, not on every
    // poll.
    if (!shownAny || state != lastShown) {
      shownAny = true;
      lastShown = state;
      switch (Bits(state)) {
        case Bits(ORB_STATE_PREPARING_2):
        case Bits(ORB_STATE_PREPARING_1):
        case Bits(ORB_STATE_STARTING):
          dialog.SetStatus(orb::ui::LoadString(orb::ui::IDS_PREPARING));
          break;
        case Bits(ORB_STATE_TRANSFERRING):
          dialog.SetStatus(orb::ui::LoadString(copyMode_ ? orb::ui::IDS_COPYING : orb::ui::IDS_DOWNLOADING));
          break;
        case Bits(ORB_STATE_INSTALLING):
          dialog.SetStatus(orb::ui::LoadString(orb::ui::IDS_INSTALLING));
          break;
        case Bits(ORB_STATE_FINISHED):
          break;
        default:
          // An unlisted state clears the status line instead of leaving a stale text.
          dialog.SetStatus(std::wstring());
          break;
      }
    }

    // -1 means "not yet started" for both counters.
    const std::int32_t counted = bytes == -1 ? 0 : bytes;
    const std::uint32_t shown = position < 0 ? 0u : static_cast<std::uint32_t>(position);
    // The dialog gets the growth since the last pass: bytes 1000 then 4096 adds 3096; position is
    // passed as is, with negative values shown as 0.
    dialog.UpdateProgress(std::int64_t{counted} - previousBytes, shown);
    previousBytes = counted;
  }
  return S_OK;
}

// --- Choosing the target.

HRESULT CDownloaderVisualFlow::SelectGameDrive(wchar_t* drive) {
  // Starting at Retry makes the first pass scan without asking.
  int answer = orb::ui::kButtonRetry;
  for (;;) {
    if (answer != orb::ui::kButtonRetry) return ORB_E_CANCELLED;
    std::uint32_t mask = 0;
    HRESULT hr = devices_.ScanConsoleDrives(&mask);
    if (FAILED(hr)) return hr;
    // Bit i stands for drive letter 'A' + i: a mask of 0x14 has bits 2 and 4 set and gives C and
    // E; bits above Z are dropped.
    mask &= (1u << 26) - 1;  // the letters A to Z
    wchar_t letters[26] = {};
    int count = 0;
    for (int i = 0; i < 26; ++i) {
      if ((mask & (1u << i)) != 0) letters[count++] = static_cast<wchar_t>(L'A' + i);
    }

    if (count == 0) {
      // No drive: the person is asked to connect one; anything but Retry ends with ORB_E_CANCELLED
      // at the top of the loop.
      answer = ShowBox(orb::ui::IDS_CONNECT_DEVICE, Icon::kNone, Buttons::kRetryCancel, owner_);
      continue;
    }
    if (count == 1) {
      // The system software is checked before the model test, so a too-old single-drive unit fails
      // with the update text instead of being asked to reconnect.
      hr = CheckSystemSoftware(letters[0]);
      if (FAILED(hr)) return hr;
      // The single-drive model cannot take games: as if nothing were there.
      if (devices_.IsSingleDriveModel(letters[0])) {
        answer = ShowBox(orb::ui::IDS_CONNECT_DEVICE, Icon::kNone, Buttons::kRetryCancel, owner_);
        continue;
      }
      *drive = letters[0];
      // Recorded for MessageForCode, so later storage failures use the memory-card texts.
      storageKind_ = orb::device::kStorageKindMemoryCard;
      return S_OK;
    }
    if (count == 2) {
      const bool sameDevice = devices_.IsSameUsbDevice(letters[0], letters[1]);
      wchar_t target = 0;
      // Two letters are accepted only when both belong to one USB device and one of them is system
      // storage; the first letter wins when both qualify.
      if (sameDevice && devices_.IsSystemStorageDrive(letters[0])) {
        target = letters[0];
      } else if (sameDevice && devices_.IsSystemStorageDrive(letters[1])) {
        target = letters[1];
      }
      if (target == 0) {
        // Unlike the other retry boxes here, this one carries the warning icon through AskRetry.
        answer = AskRetry(orb::ui::IDS_SEVERAL_DEVICES);
        continue;
      }
      hr = CheckSystemSoftware(target);
      if (FAILED(hr)) return hr;
      *drive = target;
      // GameVideoDownload reads this kind to mark the operation's target as internal storage.
      storageKind_ = orb::device::kStorageKindSystemStorage;
      return S_OK;
    }
    // Three or more drives get the several-devices text with a retry.
    answer = ShowBox(orb::ui::IDS_SEVERAL_DEVICES, Icon::kNone, Buttons::kRetryCancel, owner_);
  }
}

HRESULT CDownloaderVisualFlow::SelectStorageWithRetry(int policy, bool retryTooOld, IDeviceStorage** storage,
                                                      std::uint32_t* flags) {
  for (;;) {
    std::int32_t kind = orb::device::kStorageKindNotSet;
    *storage = nullptr;
    const HRESULT hr = devices_.SelectStorage(policy, storage, flags, &kind);
    if (SUCCEEDED(hr)) {
      // A reported success without a storage object is treated as a failure, not retried.
      if (*storage == nullptr) return E_FAIL;
      // Kept for MessageForCode, which picks SD card, system storage or memory-card texts by it.
      storageKind_ = kind;
      return S_OK;
    }
    unsigned textId = 0;
    if (hr == ORB_E_NO_DEVICE) {
      textId = orb::ui::IDS_CONNECT_DEVICE;
    } else if (hr == ORB_E_SEVERAL_DEVICES) {
      textId = orb::ui::IDS_SEVERAL_DEVICES;
    } else if (hr == ORB_E_DEVICE_TOO_OLD && retryTooOld) {
      textId = orb::ui::IDS_UPDATE_SYSTEM_SOFTWARE;
    } else if (hr == ORB_E_DEVICE_IN_USE || hr == ORB_E_DEVICE_NO_ACCESS) {
      // Like a missing handheld, the person can mend this without starting
      // over: close the other program, or grant the rights and reconnect.
      textId = DeviceUnusableText(hr);
    } else {
      // Any other failure, and a too-old device when retryTooOld is false, ends the flow with
      // E_FAIL; the device layer's own code is not passed on.
      return E_FAIL;
    }
    // Only Retry loops; any other button gives ORB_E_CANCELLED.
    if (AskRetry(textId) != orb::ui::kButtonRetry) return ORB_E_CANCELLED;
  }
}

HRESULT CDownloaderVisualFlow::CheckSystemSoftware(wchar_t drive) {
  bool older = false;
  // The drive is compared against the fixed kMinimumSystemVersion; a failed query is returned
  // unchanged.
  const HRESULT hr = devices_.IsSystemVersionOlder(drive, orb::device::kMinimumSystemVersion, &older);
  if (FAILED(hr)) return hr;
  // ORB_E_SYSTEM_SOFTWARE_TOO_OLD is shown by MessageForCode as the update-system-software text
  // without a code.
  return older ? ORB_E_SYSTEM_SOFTWARE_TOO_OLD : S_OK;
}

// --- Boxes.

int CDownloaderVisualFlow::AskRetry(unsigned textId) {
  // Warning-icon retry box parented to the progress window while one is shown; returns the button
  // pressed.
  return ShowBox(textId, Icon::kWarning, Buttons::kRetryCancel, owner_);
}

// Returns the value ShowMessageBox gives back, which callers compare with kButtonRetry.
int CDownloaderVisualFlow::ShowBox(unsigned textId, Icon icon, Buttons buttons, orb::ui::IProgressWindow* owner) {
  orb::ui::MessageBoxSpec box;
  box.caption = caption_;
  box.text = orb::ui::LoadString(textId);
  box.icon = icon;
  box.buttons = buttons;
  box.owner = owner;
  return ui_.ShowMessageBox(box);
}

// Only the newer-release case sets *newerShown; too-old returns its code after the notice, and
// S_OK or a failure passes through untouched.
HRESULT CDownloaderVisualFlow::AnswerReleaseCheck(HRESULT check, const std::wstring& link, bool* newerShown) {
  if (check == ORB_E_PROGRAM_TOO_OLD) {
    ShowLinkNotice(orb::ui::IDS_MUST_UPDATE, link);
    return check;
  }
  if (check == ORB_E_NEWER_RELEASE) {
    ShowLinkNotice(orb::ui::IDS_NEWER_RELEASE, link);
    *newerShown = true;
    return S_OK;
  }
  return check;
}

void CDownloaderVisualFlow::ShowLinkNotice(unsigned textId, const std::wstring& url) {
  // The notice is modal: Start waits until it is closed before continuing or returning.
  CUrlMessageDialog dialog(ui_);
  dialog.SetMessage(orb::ui::LoadString(textId));
  // The link comes from a downloaded or handed-over file and the notice
  // opens it with the shell on a click: only a web address may be offered,
  // never a file:// or other address that would start a program, nor one
  // that hides a second address behind a blank.
  dialog.SetUrl(orb::ui::IsOpenableWebLink(url) ? url : std::wstring());
  dialog.DoModal();
}

// --- Failure messages.

CDownloaderVisualFlow::ErrorMessage CDownloaderVisualFlow::MessageForCode(HRESULT code, std::int32_t storageKind,
                                                                          bool copyMode) {
  using namespace orb::ui;
  // The storage-specific texts: memory card (also when no kind is known),
  // SD card, system storage.
  auto byKind = [storageKind](unsigned card, unsigned sd, unsigned system) {
    // An unknown kind, kStorageKindNotSet included, falls through to the memory-card text.
    if (storageKind == orb::device::kStorageKindSdCard) return sd;
    if (storageKind == orb::device::kStorageKindSystemStorage) return system;
    return card;
  };

  // Flow failures come from the flow itself and get no storage-specific text except for a missing
  // medium.
  if (orb::IsFlowFailure(code)) {
    // A textId of 0 tells ShowError to show nothing: a cancel is the person's own choice and
    // too-old already had its notice.
    if (code == ORB_E_CANCELLED || code == ORB_E_PROGRAM_TOO_OLD) return {0, false};
    if (code == ORB_E_ANOTHER_OPERATION) return {IDS_ANOTHER_DOWNLOAD, false};
    if (code == ORB_E_NO_MEDIUM) return {byKind(IDS_NO_FLASH_KEY, IDS_NO_SD_CARD, IDS_NO_SYSTEM_STORAGE), false};
    if (code == ORB_E_SYSTEM_SOFTWARE_TOO_OLD) return {IDS_UPDATE_SYSTEM_SOFTWARE, false};
    if (code == ORB_E_UNSUPPORTED_OPERATION) return {IDS_TYPE_NOT_SUPPORTED, true};
    return {IDS_ERROR, true};
  }

  // The internet and socket groups are tested before the single codes below, so any code in them
  // shows the connection text.
  if (orb::IsOperationFailure(code)) {
    if (orb::IsInternetFailure(code) || orb::IsSocketFailure(code)) return {IDS_CONNECTION_ERROR, true};
    if (code == ORB_E_LOCAL_DISK_FULL) return {IDS_DISK_FULL, true};
    // Also covers single codes from ORB_E_INTERNET through ORB_E_NO_CONTENT_LENGTH, and the
    // body-read failure, as connection errors.
    if ((code >= ORB_E_INTERNET && code <= ORB_E_NO_CONTENT_LENGTH) || code == ORB_E_READ_BODY) {
      return {IDS_CONNECTION_ERROR, true};
    }
    if (code == ORB_E_TOO_LARGE) return {IDS_TYPE_NOT_SUPPORTED, true};
    if (code == ORB_E_NOT_ENOUGH_SPACE) {
      return {byKind(IDS_FLASH_KEY_FULL, IDS_SD_CARD_FULL, IDS_SYSTEM_STORAGE_FULL), false};
    }
    if (code == ORB_E_MEDIUM_LOCKED) {
      return {byKind(IDS_FLASH_KEY_LOCKED, IDS_SD_CARD_LOCKED, IDS_SYSTEM_STORAGE_LOCKED), false};
    }
    if (code == ORB_E_STORAGE_NOT_ACCESSIBLE) {
      return {byKind(IDS_FLASH_KEY_NOT_ACCESSIBLE, IDS_SD_CARD_NOT_ACCESSIBLE, IDS_SYSTEM_STORAGE_NOT_ACCESSIBLE),
              false};
    }
    // Storage and device texts carry no code, since the person can act on them directly.
    if (code == ORB_E_WRONG_MODEL) return {IDS_GO_ONLY, false};
    if (code == ORB_E_DEVICE_IN_USE || code == ORB_E_DEVICE_NO_ACCESS) return {DeviceUnusableText(code), false};
    if (code == ORB_E_LOCAL_FILE_OPEN || code == ORB_E_LOCAL_FILE_READ) {
      return {copyMode ? IDS_COPY_FAILED : IDS_DOWNLOAD_FAILED, true};
    }
    return {IDS_ERROR, true};
  }

  // A code outside both families gets the general error text with its code.
  return {IDS_ERROR, true};
}

void CDownloaderVisualFlow::ShowError(HRESULT code) {
  // Uses the storage kind and copy mode of the last run, so texts match the target that was
  // chosen.
  const ErrorMessage message = MessageForCode(code, storageKind_, copyMode_);
  // Codes mapped to 0, such as a cancel, show no box at all.
  if (message.textId == 0) return;
  std::wstring text = orb::ui::LoadString(message.textId);
  if (message.showCode) {
    wchar_t hex[16];
    // The code is printed as unsigned hex: E_FAIL adds "(0x80004005)" on a new line; sixteen wide
    // characters hold the eight digits and the terminator.
    std::swprintf(hex, 16, L"%x", static_cast<unsigned>(Bits(code)));
    text += L" \r\n(0x" + std::wstring(hex) + L")";
  }
  orb::ui::MessageBoxSpec box;
  box.caption = caption_;
  // Cut to kMaxMessageChars so a long loaded text plus the code never exceeds the box limit.
  box.text = text.substr(0, kMaxMessageChars);
  box.buttons = Buttons::kOk;
  ui_.ShowMessageBox(box);
}
