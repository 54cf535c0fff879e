// The portable-device storage over the virtual handheld's portable devices:
// path rules, look-ups, folders, deletes, files, copies with their progress
// steps, and that no failed or stopped write leaves a part of a file.
#include "device/mtp_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/wide_text.h"
#include "device/portable_device_fakes.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using orb::test::ReadFileBytes;
using orb::test::ScopedVirtualPortableDevices;
using orb::test::TempDir;
using orb::virtual_handheld::PortableDeviceDescription;
using orb::virtual_handheld::PortableStorageDescription;
using orb::virtual_handheld::PortableStore;
using RenameMode = PortableStore::RenameMode;

// Both the fake device and every CMTPStorage here are keyed by this id, and GetStorageId is
// expected to be this id followed by "_s10001".
constexpr wchar_t kDevice[] = L"\\\\?\\usb#vid_7a11&pid_0382#phone#{6ac27878-a6fa-4155-ba85-f98f491d4f33}";
// Win32 codes turned into HRESULTs: kInvalidName is expected for names such as ".." or an empty
// last part, and kWriteFault is injected by the fake store and expected back unchanged.
const HRESULT kInvalidName = orb::StatusFromWin32(orb::win32_error::kInvalidName);
const HRESULT kWriteFault = orb::StatusFromWin32(orb::win32_error::kWriteFault);

// A phone whose storage s10001 holds VIDEO\clip.mp4 ("0123456789").
class Phone {
 public:
  // Files are put on disk under the new root before AddDevice, and adjust runs last, so a test can
  // override the model, freeBytes or accessCapability on the finished description. The defaults
  // give 1 << 20 = 1048576 bytes of capacity and 1 << 19 = 524288 free.
  explicit Phone(const std::function<void(PortableDeviceDescription&)>& adjust = {}) {
    PortableStorageDescription storage;
    storage.objectId = L"s10001";
    // The directory NewRoot hands out backs storage s10001, so what is written there shows up as
    // the storage's objects and what the storage writes can be read back from it.
    storage.root = devices.NewRoot();
    storage.spaceGiven = true;
    storage.capacity = 1 << 20;
    storage.freeBytes = 1 << 19;
    root = fs::u8path(storage.root);
    fs::create_directories(root / "VIDEO");
    orb::test::WriteFileBytes(root / "VIDEO" / "clip.mp4", "0123456789");
    PortableDeviceDescription device;
    device.deviceId = kDevice;
    device.model = L"SD-PHONE";
    device.storages.push_back(storage);
    if (adjust) adjust(device);
    devices.store.AddDevice(device);
    // The sleep hook only records the requested milliseconds, so retry waits are counted without
    // the test waiting.
    storage_.SetSleep([this](std::uint32_t ms) { sleeps.push_back(ms); });
  }

  CMTPStorage& storage() { return storage_; }
  PortableStore& store() { return devices.store; }
  // The relative path is taken as UTF-8 and resolved under the storage root.
  std::string Read(const char* relative) const { return ReadFileBytes(root / fs::u8path(relative)); }
  // Everything on the card, hidden files of objects being written too.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    // The listing is recursive, so any leftover object in any folder makes a comparison with
    // kUntouched fail.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      names.push_back(fs::relative(entry.path(), root).generic_u8string());
    }
    // Sorting makes the result independent of directory iteration order, so it can be compared
    // with a fixed vector.
    std::sort(names.begin(), names.end());
    return names;
  }

  ScopedVirtualPortableDevices devices;
  fs::path root;
  std::vector<std::uint32_t> sleeps;

 private:
  // storage_ is built from the two ids while the constructor body has not yet added the device, so
  // each test relies on it finding the device on later calls.
  CMTPStorage storage_{kDevice, L"s10001"};
};

// The listing of a fresh Phone; every failed or stopped operation is expected to leave exactly
// this.
const std::vector<std::string> kUntouched = {"VIDEO", "VIDEO/clip.mp4"};

// Answers in the order given, then "go on"; records what it was told.
class Progress : public IDeviceStorageCallback {
 public:
  explicit Progress(std::vector<int> answers = {}) : answers_(std::move(answers)) {}
  // Every call is recorded before it is answered, so a test can check the done count, total and
  // context of each question even when the answer stops the copy.
  int OnProgress(std::uint64_t total, std::uint64_t done, void* context) override {
    totals.push_back(total);
    dones.push_back(done);
    contexts.push_back(context);
    if (answers_.empty()) return storage_progress::kContinue;
    const int answer = answers_.front();
    // Answers are used once each, front first; after the last one the object keeps returning
    // kContinue.
    answers_.erase(answers_.begin());
    return answer;
  }
  std::vector<std::uint64_t> totals;
  std::vector<std::uint64_t> dones;
  std::vector<void*> contexts;

 private:
  std::vector<int> answers_;
};

// Going through UTF-8 keeps temporary paths with non-ASCII characters intact in the wide string
// the storage takes.
std::wstring Wide(const fs::path& path) { return orb::Utf8ToWide(path.u8string()); }

TEST(MtpStorage, PathRulesAndExistence) {
  struct Case {
    bool directory;
    std::wstring path;
    HRESULT want;
    bool exists;
  };
  // The length pair marks the limit: "\" plus 255 letters is accepted and only answers "missing",
  // while "\" plus 256 letters is rejected as an argument.
  const Case cases[] = {
      {true, L"\\", S_OK, true},  // the storage itself
      {true, L"/", S_OK, true},
      {true, L"\\VIDEO", S_OK, true},
      {true, L"\\VIDEO\\", S_OK, true},
      {true, L"/VIDEO/", S_OK, true},
      {false, L"/VIDEO/clip.mp4", S_OK, true},
      {false, L"\\VIDEO\\clip.mp4", S_OK, true},
      {false, L"\\VIDEO", S_OK, false},  // a folder is no file
      {true, L"\\VIDEO\\clip.mp4", S_OK, false},
      {false, L"\\video\\clip.mp4", S_OK, false},  // names match exactly
      {false, L"\\VIDEO\\clip.mp4\\x", S_OK, false},
      {true, L"\\MUSIC\\POP", S_OK, false},
      {false, L"\\", S_OK, false},
      {true, L"\\VIDEO/clip.mp4", E_INVALIDARG, false},  // mixed separators
      {false, L"/VIDEO\\clip.mp4", E_INVALIDARG, false},
      {true, L"VIDEO", E_INVALIDARG, false},  // no leading separator
      {false, L"VIDEO\\clip.mp4", E_INVALIDARG, false},
      {true, L"", E_INVALIDARG, false},
      {true, L"\\" + std::wstring(255, L'a'), S_OK, false},  // 256 characters
      {true, L"\\" + std::wstring(256, L'a'), E_INVALIDARG, false},
  };
  // One Phone is shared by all cases because existence checks leave the card as it was.
  Phone phone;
  for (const Case& c : cases) {
    // The traced name is cut to 40 bytes so the long-name cases don't flood the failure output.
    SCOPED_TRACE(orb::WideToUtf8(c.path).substr(0, 40) + (c.directory ? " (directory)" : " (file)"));
    // The output starts as the opposite of the expected answer, so each case proves the call wrote
    // it, including the rejected paths that must still report false.
    bool exists = !c.exists;
    const HRESULT hr =
        c.directory ? phone.storage().DirectoryExists(c.path, &exists) : phone.storage().FileExists(c.path, &exists);
    EXPECT_EQ(hr, c.want);
    EXPECT_EQ(exists, c.exists);
  }
  EXPECT_EQ(phone.storage().DirectoryExists(L"\\", nullptr), E_POINTER);
  EXPECT_EQ(phone.storage().FileExists(L"\\", nullptr), E_POINTER);
}

TEST(MtpStorage, LooksUpTenChildrenAtATime) {
  Phone phone;
  fs::create_directories(phone.root / "MANY");
  // 25 empty files, f100 to f124, so the looked-up name is the last one returned.
  for (int i = 0; i < 25; ++i) orb::test::WriteFileBytes(phone.root / "MANY" / ("f" + std::to_string(100 + i)), "");
  // Counters are reset after setup, so only the lookup's own device calls are counted.
  phone.store().ResetCounters();
  bool exists = false;
  EXPECT_EQ(phone.storage().FileExists(L"\\MANY\\f124", &exists), S_OK);
  EXPECT_TRUE(exists);
  // One step for the storage's two children, three for the folder's 25.
  EXPECT_EQ(phone.store().counters().nextCalls, 4);
  // One child enumeration for the storage and one for MANY; the 25 children take steps of 10, 10
  // and 5, and f124 is only in the last one.
  EXPECT_EQ(phone.store().counters().enumChildren, 2);
}

TEST(MtpStorage, FoldersDeletesAndOpens) {
  using Storage = CMTPStorage;
  struct Case {
    const char* name;
    std::function<HRESULT(Storage&)> op;
    HRESULT want;
    std::vector<std::string> after;
  };
  // "\VIDEO\" is 7 characters, plus 248 gives 255; the case after it adds one more.
  const std::wstring path255 = L"\\VIDEO\\" + std::wstring(248, L'a');
  // Builds a case that opens the path with the given mode and an expected size of 0, keeping only
  // the HRESULT.
  const auto open = [](const std::wstring& path, std::uint32_t mode) {
    return [path, mode](Storage& s) {
      std::unique_ptr<IDeviceStorageFile> file;
      return s.OpenFile(path, mode, 0, &file);
    };
  };
  // Modes 0 and 3 are rejected while kRead and kWrite are accepted. A missing file opened to read
  // answers E_FAIL, but a missing folder on the write path answers E_INVALIDARG.
  const Case cases[] = {
      {"create one level", [](Storage& s) { return s.CreateDirectory(L"\\MUSIC"); }, S_OK,
       {"MUSIC", "VIDEO", "VIDEO/clip.mp4"}},
      {"create with slashes and a trailing one", [](Storage& s) { return s.CreateDirectory(L"/VIDEO/NEW/"); }, S_OK,
       {"VIDEO", "VIDEO/NEW", "VIDEO/clip.mp4"}},
      {"create an existing folder", [](Storage& s) { return s.CreateDirectory(L"\\VIDEO"); }, E_INVALIDARG,
       kUntouched},
      {"create under a missing parent", [](Storage& s) { return s.CreateDirectory(L"\\MUSIC\\POP"); }, E_INVALIDARG,
       kUntouched},
      {"create under a file", [](Storage& s) { return s.CreateDirectory(L"\\VIDEO\\clip.mp4\\x"); }, E_INVALIDARG,
       kUntouched},
      {"create the storage", [](Storage& s) { return s.CreateDirectory(L"\\"); }, E_INVALIDARG, kUntouched},
      {"create with mixed separators", [](Storage& s) { return s.CreateDirectory(L"\\VIDEO/NEW"); }, E_INVALIDARG,
       kUntouched},
      {"create no plain name", [](Storage& s) { return s.CreateDirectory(L"\\.."); }, kInvalidName, kUntouched},
      {"remove recursively", [](Storage& s) { return s.RemoveDirectory(L"\\VIDEO\\", true); }, S_OK, {}},
      {"remove a full folder without recursion", [](Storage& s) { return s.RemoveDirectory(L"\\VIDEO", false); },
       E_ACCESSDENIED, kUntouched},
      {"remove a file as a folder", [](Storage& s) { return s.RemoveDirectory(L"\\VIDEO\\clip.mp4", true); },
       E_ACCESSDENIED, kUntouched},
      {"remove the storage", [](Storage& s) { return s.RemoveDirectory(L"\\", true); }, E_ACCESSDENIED, kUntouched},
      {"remove a missing folder", [](Storage& s) { return s.RemoveDirectory(L"\\MUSIC", true); }, E_ACCESSDENIED,
       kUntouched},
      {"remove 255 characters", [&](Storage& s) { return s.RemoveDirectory(path255, true); }, E_ACCESSDENIED,
       kUntouched},
      {"remove 256 characters", [&](Storage& s) { return s.RemoveDirectory(path255 + L"a", true); }, E_INVALIDARG,
       kUntouched},
      {"delete a file", [](Storage& s) { return s.DeleteFile(L"\\VIDEO\\clip.mp4"); }, S_OK, {"VIDEO"}},
      {"delete a missing file", [](Storage& s) { return s.DeleteFile(L"\\VIDEO\\a.mp4"); }, E_ACCESSDENIED,
       kUntouched},
      {"open in mode 3", open(L"\\VIDEO\\clip.mp4", 3), E_INVALIDARG, kUntouched},
      {"open in mode 0", open(L"\\VIDEO\\clip.mp4", 0), E_INVALIDARG, kUntouched},
      {"open a missing file to read", open(L"\\VIDEO\\a.mp4", storage_open::kRead), E_FAIL, kUntouched},
      {"open to write under a missing folder", open(L"\\MUSIC\\a.mp3", storage_open::kWrite), E_INVALIDARG,
       kUntouched},
      {"open to write without a name", open(L"\\VIDEO\\", storage_open::kWrite), kInvalidName, kUntouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Phone per case, so a create or delete in one case cannot change the listing another
    // case expects.
    Phone phone;
    EXPECT_EQ(c.op(phone.storage()), c.want);
    EXPECT_EQ(phone.Listing(), c.after);
  }
}

TEST(MtpStorage, Queries) {
  {
    // accessCapability 2 is what makes IsWriteProtected answer true below; the second Phone keeps
    // the default and answers false.
    Phone phone([](PortableDeviceDescription& d) {
      d.model = L"ZELK-1000";
      d.storages[0].accessCapability = 2;
    });
    CMTPStorage& s = phone.storage();
    bool answer = false;
    // "ZELK-1000" answers true and "ZEL" answers false in the block below, so a model shorter than
    // the longer name does not count.
    EXPECT_EQ(s.IsZelkDevice(&answer), S_OK);
    EXPECT_TRUE(answer);
    EXPECT_EQ(s.IsWriteProtected(&answer), S_OK);
    EXPECT_TRUE(answer);
    EXPECT_EQ(s.IsStorageFunction(&answer), S_OK);
    EXPECT_TRUE(answer);
    std::uint64_t bytes = 0;
    EXPECT_EQ(s.GetCapacity(&bytes), S_OK);
    EXPECT_EQ(bytes, 1u << 20);
    EXPECT_EQ(s.GetFreeSpace(&bytes), S_OK);
    EXPECT_EQ(bytes, 1u << 19);
    EXPECT_EQ(s.IsDriveStorage(&answer), S_OK);
    EXPECT_FALSE(answer);
    EXPECT_EQ(s.IsPortableDeviceStorage(&answer), S_OK);
    EXPECT_TRUE(answer);
    // A null pointer is still reported as E_POINTER by methods that otherwise answer E_NOTIMPL, so
    // the pointer check comes first.
    EXPECT_EQ(s.IsMediaPresent(&answer), E_NOTIMPL);
    EXPECT_EQ(s.IsMediaPresent(nullptr), E_POINTER);
    EXPECT_EQ(s.QueryReserved(&answer), E_NOTIMPL);
    EXPECT_EQ(s.QueryReserved2(&answer), E_NOTIMPL);
    EXPECT_EQ(s.QueryReserved2(nullptr), E_POINTER);
    EXPECT_EQ(s.GetDeviceId(), kDevice);
    EXPECT_EQ(s.GetStorageObjectId(), L"s10001");
    EXPECT_EQ(s.GetStorageId(), std::wstring(kDevice) + L"_s10001");
    EXPECT_EQ(s.IsZelkDevice(nullptr), E_POINTER);
    EXPECT_EQ(s.GetFreeSpace(nullptr), E_POINTER);
  }
  {
    Phone phone([](PortableDeviceDescription& d) { d.model = L"ZEL"; });
    bool answer = true;
    EXPECT_EQ(phone.storage().IsZelkDevice(&answer), S_OK);
    EXPECT_FALSE(answer);
    EXPECT_EQ(phone.storage().IsWriteProtected(&answer), S_OK);
    EXPECT_FALSE(answer);
    // A device held by another program says so, whatever is asked.
    phone.store().SetBusy(kDevice, true);
    EXPECT_EQ(phone.storage().IsZelkDevice(&answer), ORB_E_DEVICE_IN_USE);
    EXPECT_EQ(phone.storage().DirectoryExists(L"\\", &answer), ORB_E_DEVICE_IN_USE);
  }
}

TEST(MtpStorage, CopyToStorageAsksAndWritesInSteps) {
  struct Case {
    const char* name;
    std::size_t size;
    std::uint32_t buffer;
    int busyWrites;
    std::vector<int> answers;
    HRESULT want;
    std::vector<std::uint64_t> asked;  // bytes done at every question
    // The byte count passed to each Write of the fake store, in order; the closing write of 0
    // bytes ends the transfer.
    std::vector<std::uint32_t> writes;
    std::size_t sleeps;
    bool landed;
  };
  const Case cases[] = {
      // Never before the first data: once, at 100 %, then the empty write.
      {"100 bytes, a larger buffer", 100, 4096, 0, {}, S_OK, {100}, {100, 0}, 0, true},
      {"every five points", 100, 20, 0, {}, S_OK, {20, 40, 60, 80, 100}, {20, 20, 20, 20, 20, 0}, 0, true},
      // A busy write asks again and repeats the same bytes; done stays.
      {"busy writes", 100, 50, 2, {}, S_OK, {0, 0, 50, 100}, {50, 50, 0}, 0, true},
      {"not now waits a second", 100, 50, 0, {2, 2, 0}, S_OK, {50, 50, 50, 100}, {50, 50, 0}, 2, true},
      {"quiet", 100, 50, 0, {3}, S_OK, {50}, {50, 50, 0}, 0, true},
      {"stop", 100, 50, 0, {1}, S_OK, {50}, {50}, 0, false},
      {"stop during a wait", 100, 50, 0, {2, 1}, S_OK, {50, 50}, {50}, 1, false},
      {"empty file", 0, 50, 0, {}, S_OK, {}, {0}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Phone phone;
    // The store's buffer size decides how many bytes each write carries.
    phone.store().SetBufferSize(c.buffer);
    phone.store().SetBusyWrites(c.busyWrites);
    TempDir local;
    const std::string bytes(c.size, 'x');
    Progress progress(c.answers);
    // Only the address matters: each question must carry back the context pointer given to the
    // copy.
    int context = 0;
    EXPECT_EQ(phone.storage().CopyFileToStorage(L"\\VIDEO\\new.mp4", Wide(local.Write("new.mp4", bytes)),
                                                &progress, &context),
              c.want);
    EXPECT_EQ(progress.dones, c.asked);
    // Every question reports the whole file size as the total, whatever was written so far.
    for (std::uint64_t total : progress.totals) EXPECT_EQ(total, c.size);
    for (void* given : progress.contexts) EXPECT_EQ(given, &context);
    EXPECT_EQ(phone.store().counters().writes, c.writes);
    // Each recorded sleep must be the storage's own wait length, and the count of sleeps is
    // checked per case.
    EXPECT_EQ(phone.sleeps, std::vector<std::uint32_t>(c.sleeps, CMTPStorage::kWaitMilliseconds));
    if (c.landed) {
      EXPECT_EQ(phone.Read("VIDEO/new.mp4"), bytes);
    } else {
      EXPECT_EQ(phone.Listing(), kUntouched);  // reverted: nothing left, no hidden part either
    }
  }
}

TEST(MtpStorage, CopyToStorageFailures) {
  TempDir local;
  // One 100-byte local file serves all the failure cases.
  const std::wstring hundred = Wide(local.Write("hundred.bin", std::string(100, 'h')));
  {
    // The file must be strictly smaller than the free space.
    Phone phone([](PortableDeviceDescription& d) { d.storages[0].freeBytes = 100; });
    EXPECT_EQ(phone.storage().CopyFileToStorage(L"\\a.bin", hundred, nullptr, nullptr), E_FAIL);
    // A refused copy creates no object, so the free-space check runs before anything is written.
    EXPECT_EQ(phone.store().counters().objectsCreated, 0);
  }
  {
    Phone phone([](PortableDeviceDescription& d) { d.storages[0].freeBytes = 101; });
    EXPECT_EQ(phone.storage().CopyFileToStorage(L"\\a.bin", hundred, nullptr, nullptr), S_OK);
    EXPECT_EQ(phone.Read("a.bin"), std::string(100, 'h'));
  }
  {
    // A write failing part-way leaves nothing, and the file it was to
    // replace is gone already (as asked).
    Phone phone;
    // With 40-byte writes and a failure at byte 50, the first write (bytes 0 to 40) passes and the
    // second (40 to 80) fails with kWriteFault.
    phone.store().SetBufferSize(40);
    phone.store().SetWriteFailure(50, kWriteFault);
    EXPECT_EQ(phone.storage().CopyFileToStorage(L"\\VIDEO\\clip.mp4", hundred, nullptr, nullptr), kWriteFault);
    EXPECT_EQ(phone.Listing(), std::vector<std::string>{"VIDEO"});
  }
  {
    Phone phone;
    // Every byte is written but the final commit fails; the partly made object must not stay on
    // the card.
    phone.store().FailOperation(PortableStore::Operation::kCommit, kWriteFault);
    EXPECT_EQ(phone.storage().CopyFileToStorage(L"\\a.bin", hundred, nullptr, nullptr), kWriteFault);
    EXPECT_EQ(phone.Listing(), kUntouched);
  }
  Phone phone;
  // A folder as the target, a missing parent folder and a missing local source are each an
  // argument error that leaves the card as it was.
  EXPECT_EQ(phone.storage().CopyFileToStorage(L"\\VIDEO", hundred, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(phone.storage().CopyFileToStorage(L"\\MUSIC\\a.bin", hundred, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(phone.storage().CopyFileToStorage(L"\\a.bin", Wide(local.path() / "missing"), nullptr, nullptr),
            E_INVALIDARG);
  EXPECT_EQ(phone.Listing(), kUntouched);
}

TEST(MtpStorage, CopyFromStorage) {
  Phone phone;
  TempDir local;
  const fs::path target = local.path() / "clip.mp4";
  Progress progress;
  EXPECT_EQ(phone.storage().CopyFileFromStorage(L"\\VIDEO\\clip.mp4", Wide(target), &progress, nullptr), S_OK);
  EXPECT_EQ(ReadFileBytes(target), "0123456789");
  // The 10-byte clip is fetched with a single question, at 10 of 10.
  EXPECT_EQ(progress.dones, (std::vector<std::uint64_t>{10}));
  Progress stop({storage_progress::kStop});
  // Stopping a copy from the device returns S_FALSE, not S_OK as in the copy to the device.
  EXPECT_EQ(phone.storage().CopyFileFromStorage(L"\\VIDEO\\clip.mp4", Wide(target), &stop, nullptr), S_FALSE);
  EXPECT_EQ(phone.storage().CopyFileFromStorage(L"\\VIDEO\\a.mp4", Wide(target), nullptr, nullptr), E_INVALIDARG);
  // A local directory as the target is rejected as an argument error.
  EXPECT_EQ(phone.storage().CopyFileFromStorage(L"\\VIDEO\\clip.mp4", Wide(local.path()), nullptr, nullptr),
            E_INVALIDARG);
}

TEST(MtpStorage, ReadingAFile) {
  Phone phone;
  std::unique_ptr<IDeviceStorageFile> file;
  ASSERT_EQ(phone.storage().OpenFile(L"\\VIDEO\\clip.mp4", storage_open::kRead, 0, &file), S_OK);
  char buffer[16] = {};
  std::uint32_t count = 0;
  // count reports the bytes read, and the position below moves by the same 4.
  EXPECT_EQ(file->Read(buffer, 4, &count), S_OK);
  EXPECT_EQ(std::string(buffer, count), "0123");
  std::int32_t position = 0;
  EXPECT_EQ(file->GetPosition(&position), S_OK);
  EXPECT_EQ(position, 4);
  // A file opened to read refuses Write and calls itself read-only.
  EXPECT_EQ(file->Write(buffer, 1, &count), E_FAIL);
  bool readOnly = false;
  EXPECT_EQ(file->IsReadOnly(&readOnly), S_OK);
  EXPECT_TRUE(readOnly);
  std::wstring path;
  EXPECT_EQ(file->GetPath(&path), S_OK);
  EXPECT_EQ(path, L"\\VIDEO\\clip.mp4");
  EXPECT_EQ(file->ReservedFileOp(nullptr), E_ACCESSDENIED);
  EXPECT_EQ(file->Close(), S_OK);
  // A second Close and any later Read fail once the stream is released.
  EXPECT_EQ(file->Close(), E_FAIL);  // no stream any more
  EXPECT_EQ(file->Read(buffer, 1, &count), E_FAIL);
}

// Writes the chunks through OpenFile (mode 2) with the expected size given.
HRESULT WriteChunks(CMTPStorage& storage, const std::wstring& path, std::uint64_t expected,
                    const std::vector<std::string>& chunks, bool close, HRESULT* lastWrite = nullptr) {
  std::unique_ptr<IDeviceStorageFile> file;
  HRESULT hr = storage.OpenFile(path, storage_open::kWrite, expected, &file);
  if (FAILED(hr)) return hr;
  for (const std::string& chunk : chunks) {
    std::uint32_t written = 0;
    hr = file->Write(chunk.data(), static_cast<std::uint32_t>(chunk.size()), &written);
    // Keeps the result of the last write tried, so a caller can tell a failed write from a failed
    // Close.
    if (lastWrite != nullptr) *lastWrite = hr;
    if (FAILED(hr)) break;
  }
  return close ? file->Close() : S_OK;
}

TEST(MtpStorage, WritingAFile) {
  struct Case {
    const char* name;
    std::uint64_t expected;
    std::vector<std::string> chunks;
    bool close;
    // failAfter 4 with chunks "abc" and "def": the first 3 bytes pass, and the write that crosses
    // byte 4 fails.
    std::uint64_t failAfter;  // bytes; 0: no write fails
    int busyWrites;
    HRESULT want;
    const char* content;  // of VIDEO/new.mp4, nullptr: nothing there
  };
  // The never-closed cases show that dropping the file object keeps a write that reached its size
  // and removes one that fell short.
  const Case cases[] = {
      {"complete", 6, {"abc", "def"}, true, 0, 0, S_OK, "abcdef"},
      {"closed short of its size", 6, {"abc"}, true, 0, 0, ORB_E_WRITE_FAILED, nullptr},
      {"a write failed", 6, {"abc", "def"}, true, 4, 0, kWriteFault, nullptr},
      {"never closed, short", 6, {"abc"}, false, 0, 0, S_OK, nullptr},
      {"never closed, complete", 6, {"abc", "def"}, false, 0, 0, S_OK, "abcdef"},
      // The device needs the size first: gathered here, sent on Close.
      {"size unknown", kStorageSizeUnknown, {"abc", "def", "g"}, true, 0, 0, S_OK, "abcdefg"},
      {"size unknown, the device busy", kStorageSizeUnknown, {"abc"}, true, 0, 2, S_OK, "abc"},
      {"size unknown, a write failed", kStorageSizeUnknown, {"abc", "def"}, true, 1, 0, kWriteFault, nullptr},
      {"size unknown, never closed", kStorageSizeUnknown, {"abc"}, false, 0, 0, S_OK, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Phone phone;
    if (c.failAfter != 0) phone.store().SetWriteFailure(c.failAfter, kWriteFault);
    // With the size known, the cases use no busy writes; with the size unknown, each busy answer
    // costs one sleep, as the check at the end expects.
    phone.store().SetBusyWrites(c.busyWrites);
    EXPECT_EQ(WriteChunks(phone.storage(), L"\\VIDEO\\new.mp4", c.expected, c.chunks, c.close), c.want);
    if (c.content != nullptr) {
      EXPECT_EQ(phone.Read("VIDEO/new.mp4"), c.content);
    } else {
      EXPECT_EQ(phone.Listing(), kUntouched);
    }
    EXPECT_EQ(phone.sleeps.size(), static_cast<std::size_t>(c.busyWrites));
  }
}

TEST(MtpStorage, WritingPassesABusyDeviceOnAndReplacesAFile) {
  Phone phone;
  phone.store().SetBusyWrites(1);
  std::unique_ptr<IDeviceStorageFile> file;
  ASSERT_EQ(phone.storage().OpenFile(L"\\VIDEO\\clip.mp4", storage_open::kWrite, 2, &file), S_OK);
  // Opening to write removes the old file at once, before any data arrives.
  EXPECT_FALSE(fs::exists(phone.root / "VIDEO" / "clip.mp4"));  // the old one goes first
  std::uint32_t written = 9;
  // A busy device is reported to the caller with 0 bytes written instead of being retried, and the
  // caller repeats the write.
  EXPECT_EQ(file->Write("ab", 2, &written), ORB_E_BUSY);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(file->Write("ab", 2, &written), S_OK);
  char buffer[2] = {};
  // A file opened to write refuses Read.
  EXPECT_EQ(file->Read(buffer, 1, &written), E_FAIL);
  EXPECT_EQ(file->Close(), S_OK);
  EXPECT_EQ(phone.Read("VIDEO/clip.mp4"), "ab");
  EXPECT_EQ(file->Write("ab", 2, &written), E_FAIL);  // closed
}

TEST(MtpStorage, RenameFile) {
  struct Case {
    const char* name;
    RenameMode mode;
    // Whether VIDEO/clip.mp4 exists before the rename.
    bool oldTarget;
    std::uint64_t failAfter;
    HRESULT want;
    std::vector<std::string> after;
    const char* content;  // of VIDEO/clip.mp4
  };
  // After each successful rename only the target is left; the temporary name is gone.
  const std::vector<std::string> renamed = {"VIDEO", "VIDEO/clip.mp4"};
  const Case cases[] = {
      {"renames over the old file", RenameMode::kRenames, true, 0, S_OK, renamed, "new"},
      {"renames", RenameMode::kRenames, false, 0, S_OK, renamed, "new"},
      {"copies over the old file", RenameMode::kCannotRename, true, 0, S_OK, renamed, "new"},
      {"copies", RenameMode::kCannotRename, false, 0, S_OK, renamed, "new"},
      // The data stays in the temporary file for the caller to clean up.
      {"copy fails", RenameMode::kCannotRename, false, 2, kWriteFault, {"VIDEO", "VIDEO/~ORBDL.TMP"}, nullptr},
      // A name not taken as asked: the old file is gone, so a copy.
      {"name not taken", RenameMode::kNotTaken, true, 0, S_OK, renamed, "new"},
      {"another name stored", RenameMode::kStoresOtherName, true, 0, S_OK, renamed, "new"},
      {"name not taken, copy fails", RenameMode::kNotTaken, true, 2, kWriteFault, {"VIDEO", "VIDEO/~ORBDL.TMP"},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Phone phone;
    // Cases without an old target start with the clip removed.
    if (!c.oldTarget) fs::remove(phone.root / "VIDEO" / "clip.mp4");
    orb::test::WriteFileBytes(phone.root / "VIDEO" / "~ORBDL.TMP", "new");
    // The fake's rename mode decides whether the storage can rename in place or has to fall back
    // to a copy.
    phone.store().SetRenameMode(c.mode);
    if (c.failAfter != 0) phone.store().SetWriteFailure(c.failAfter, kWriteFault);
    EXPECT_EQ(phone.storage().RenameFile(L"\\VIDEO\\~ORBDL.TMP", L"\\VIDEO\\clip.mp4"), c.want);
    EXPECT_EQ(phone.Listing(), c.after);
    if (c.content != nullptr) {
      EXPECT_EQ(phone.Read("VIDEO/clip.mp4"), c.content);
    }
  }
  Phone phone;
  // Source and target must be in the same folder.
  EXPECT_EQ(phone.storage().RenameFile(L"\\VIDEO\\clip.mp4", L"\\a.mp4"), E_INVALIDARG);  // another folder
  EXPECT_EQ(phone.storage().RenameFile(L"\\VIDEO\\a.mp4", L"\\VIDEO\\b.mp4"), ORB_E_FILE_NOT_FOUND);
  // Renaming a file to its own name succeeds and changes nothing.
  EXPECT_EQ(phone.storage().RenameFile(L"\\VIDEO\\clip.mp4", L"\\VIDEO\\clip.mp4"), S_OK);
  EXPECT_EQ(phone.Listing(), kUntouched);
}

// Reading one name failing at any point of a rename over an older file:
// either the new file has the name and the answer is success, or the answer
// is a failure and the older file is as it was. (Once the name was read back
// after a rename the device took, the older file was already gone.)
TEST(MtpStorage, RenameFileSurvivesAFailedNameReading) {
  // Thirty readings: more than a rename over an older file makes.
  for (int skip = 0; skip < 30; ++skip) {
    SCOPED_TRACE(skip);
    Phone phone;
    orb::test::WriteFileBytes(phone.root / "VIDEO" / "~ORBDL.TMP", "new");
    // One name reading fails, placed by skip; the others pass.
    phone.store().FailOperation(PortableStore::Operation::kReadText, kWriteFault, skip, 1);
    const HRESULT hr = phone.storage().RenameFile(L"\\VIDEO\\~ORBDL.TMP", L"\\VIDEO\\clip.mp4");
    if (SUCCEEDED(hr)) {
      // On success, the temporary name must be gone and the target present.
      EXPECT_EQ(phone.Listing(), kUntouched);
      EXPECT_EQ(phone.Read("VIDEO/clip.mp4"), "new");
    } else {
      // On failure the old contents must remain; the listing is not checked, so a leftover
      // temporary file is allowed.
      EXPECT_EQ(phone.Read("VIDEO/clip.mp4"), "0123456789");
    }
  }
}

}  // namespace
