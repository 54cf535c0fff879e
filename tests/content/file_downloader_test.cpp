/*
 * Tests CFileDownloader against three targets: a local file, a CMSCStorage over a drive letter
 * mapped to a temporary folder, and an in-memory FakeStorage. Each download opens a fresh
 * CNetworkUtil front over a fake transport that serves the fixture's FakeResource, and wires the
 * downloader to the fixture's cancel flag, counters and progress. The tests then check the
 * returned HRESULT, what the target and its folder hold, the storage and transport logs, and the
 * counters. resource_, memory_, cancel_ and the counters are fixture members reused across loop
 * iterations, so each case resets the ones it depends on before downloading.
 */
#include "content/file_downloader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "base/wide_text.h"
#include "device/msc_storage.h"
#include "device/mtp_storage.h"
#include "device/portable_device_fakes.h"
#include "support/fake_storage.h"
#include "support/fake_transport.h"
#include "support/file_url.h"
#include "support/scoped_drive.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using orb::test::FakeResource;
using orb::test::FakeStorage;
using orb::test::FakeTransportLog;

constexpr wchar_t kLetter = L'K';
constexpr const wchar_t* kUrl = L"fake://content/x.bin";
constexpr const wchar_t* kStoragePath = L"\\VIDEO\\x.bin";

std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  // Bytes differ by position and by 64 KiB block: i=1 gives 131, i=65536 gives (65536*131+1)&0xFF
  // = 1 rather than 0. A chunk that is dropped, repeated or shifted therefore shows up in a
  // content comparison.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 65536) & 0xFF);
  return s;
}

// Where a download goes: a local file, the drive storage or a storage in
// memory. Every case of the transfer runs against all three.
enum class Target { kLocal, kDrive, kMemory };

const char* Name(Target t) {
  switch (t) {
    case Target::kLocal: return "local file";
    case Target::kDrive: return "drive storage";
    case Target::kMemory: return "memory storage";
  }
  // Reached only for a value outside the three enumerators.
  return "";
}

class DownloaderTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so tmp_ exists before drive_ uses its path, and drive_
  // maps the letter before storage_ is built on it. \VIDEO is created so that kStoragePath has a
  // parent folder on the drive target.
  DownloaderTest() : drive_(kLetter, tmp_.path() / "drive"), storage_(kLetter) {
    EXPECT_EQ(storage_.CreateDirectory(L"\\VIDEO"), S_OK);
  }

  std::unique_ptr<CNetworkUtil> OpenFront() {
    // The front reads resource_ only when the download runs, so a case can set resource_ up before
    // calling Download.
    auto front = std::make_unique<CNetworkUtil>(
        std::vector<CNetworkUtil::TransportFactory>{orb::test::FakeTransportSlot(L"fake", L"fake://", &resource_, &log_)});
    EXPECT_EQ(front->Open(kUrl), S_OK);
    return front;
  }

  // Wires a downloader as the operations do: cancel flag, counters,
  // progress from 500 with a weight of 1000.
  void Wire(CFileDownloader* d) {
    ASSERT_EQ(d->SetCancelFlag(&cancel_), S_OK);
    ASSERT_EQ(d->SetChunkCounter(&chunks_), S_OK);
    ASSERT_EQ(d->SetByteCounter(&bytes_), S_OK);
    ASSERT_EQ(d->SetProgress(&progress_, 1000), S_OK);
    // The tests expect progress to start from this value and to reach 1500 (500 plus the weight)
    // when a download completes.
    progress_ = 500;
  }

  // Each call uses a new front and a new downloader, so nothing carries over between downloads
  // except the fixture's members.
  HRESULT Download(Target target, bool overwrite = true) {
    auto front = OpenFront();
    CFileDownloader d;
    Wire(&d);
    switch (target) {
      case Target::kLocal:
        // The local target goes through the prefix path with an empty prefix (nullptr, 0).
        return d.DownloadWithPrefix(front.get(), LocalPath().wstring().c_str(), nullptr, 0, overwrite);
      case Target::kDrive: return d.DownloadToStorage(front.get(), &storage_, kStoragePath, overwrite);
      case Target::kMemory: return d.DownloadToStorage(front.get(), &memory_, kStoragePath, overwrite);
    }
    return E_FAIL;
  }

  fs::path LocalPath() const { return tmp_.path() / "local.bin"; }
  fs::path DrivePath() const { return tmp_.path() / "drive" / "VIDEO" / "x.bin"; }

  bool TargetExists(Target target) const {
    switch (target) {
      case Target::kLocal: return fs::exists(LocalPath());
      case Target::kDrive: return fs::exists(DrivePath());
      case Target::kMemory: return memory_.files.count(kStoragePath) != 0;
    }
    return false;
  }

  std::string TargetContent(Target target) const {
    switch (target) {
      case Target::kLocal: return orb::test::ReadFileBytes(LocalPath());
      case Target::kDrive: return orb::test::ReadFileBytes(DrivePath());
      case Target::kMemory: return memory_.files.at(kStoragePath);
    }
    return std::string();
  }

  void RemoveTargets() {
    // fs::remove returns false without throwing when the file is absent, so this works whichever
    // targets exist.
    fs::remove(LocalPath());
    fs::remove(DrivePath());
    // This also drops any temporary file in the memory storage.
    memory_.files.clear();
  }

  // What a storage target's folder holds: its files' names and contents.
  std::map<std::string, std::string> StorageFolder(Target target) const {
    // A local target yields an empty map.
    std::map<std::string, std::string> folder;
    if (target == Target::kDrive) {
      for (const auto& entry : fs::directory_iterator(DrivePath().parent_path())) {
        folder[entry.path().filename().u8string()] = orb::test::ReadFileBytes(entry.path());
      }
    } else if (target == Target::kMemory) {
      // substr(7) strips the seven characters of \VIDEO\, so L"\VIDEO\x.bin" becomes "x.bin".
      for (const auto& [path, bytes] : memory_.files) folder[orb::WideToUtf8(path.substr(7))] = bytes;
    }
    return folder;
  }

  void PutStorageFile(Target target, const std::wstring& name, const std::string& bytes) {
    // Every target other than kDrive writes into memory_, so callers pass only storage targets.
    if (target == Target::kDrive) {
      orb::test::WriteFileBytes(DrivePath().parent_path() / name, bytes);
    } else {
      memory_.files[L"\\VIDEO\\" + name] = bytes;
    }
  }

  orb::test::TempDir tmp_;
  orb::test::ScopedDrive drive_;
  CMSCStorage storage_;
  FakeStorage memory_;
  FakeResource resource_;
  FakeTransportLog log_;
  std::atomic<bool> cancel_{false};
  std::atomic<std::uint32_t> chunks_{0};
  std::atomic<std::uint32_t> bytes_{0};
  std::atomic<std::int32_t> progress_{0};
};

TEST_F(DownloaderTest, TransferCasesOnEveryTarget) {
  const struct {
    const char* name;
    std::function<void(FakeResource*, std::atomic<bool>*)> setUp;
    HRESULT want;
    bool complete;  // the target holds the whole body afterwards; else no target
  } cases[] = {
      {"several chunks", [](FakeResource* r, auto*) { r->body = Pattern(150000); }, S_OK, true},
      {"no length announced",
       [](FakeResource* r, auto*) {
         r->body = Pattern(70000);
         // The length query reports no length, and the download must still succeed by reading
         // until the body ends.
         r->lengthResult = ORB_E_NO_CONTENT_LENGTH;
       },
       S_OK, true},
      {"zero-length resource", [](FakeResource* r, auto*) { r->body.clear(); }, S_OK, true},
      {"exactly the maximum",
       [](FakeResource* r, auto*) {
         r->body = Pattern(1000);
         // A body exactly as long as maxLength is accepted, while the next case with 1001 bytes is
         // refused, so the bound is inclusive.
         r->maxLength = 1000;
       },
       S_OK, true},
      {"one byte more than the maximum",
       [](FakeResource* r, auto*) {
         r->body = Pattern(1001);
         r->maxLength = 1000;
       },
       ORB_E_TOO_LARGE, false},
      {"unannounced length beyond the maximum",
       [](FakeResource* r, auto*) {
         r->body = Pattern(140000);
         r->maxLength = 70000;
         // Without an announced length, the limit is enforced while reading: 140000 bytes arrive
         // against a maximum of 70000.
         r->lengthResult = ORB_E_NO_CONTENT_LENGTH;
       },
       ORB_E_TOO_LARGE, false},
      {"announced 1000, delivered 600",
       [](FakeResource* r, auto*) {
         r->body = Pattern(600);
         // Fewer bytes than announced counts as a failed body read rather than a complete
         // download.
         r->announced = 1000;
       },
       ORB_E_READ_BODY, false},
      {"announced 1000, delivered 0",
       [](FakeResource* r, auto*) {
         r->body.clear();
         r->announced = 1000;
       },
       ORB_E_READ_BODY, false},
      {"read fails at the third chunk",
       [](FakeResource* r, auto*) {
         r->body = Pattern(200000);
         // Read indices count from 0, so 2 is the third read, after two full 65536-byte chunks.
         r->failAtRead = 2;
         r->readFailure = ORB_E_SOCKET_OTHER;
       },
       ORB_E_SOCKET_OTHER, false},
      {"cancel between chunks",
       [](FakeResource* r, std::atomic<bool>* cancel) {
         r->body = Pattern(200000);
         // onRead receives the read index; setting cancel at read 1 lets the downloader see the
         // flag between chunks.
         r->onRead = [cancel](int i) {
           if (i == 1) *cancel = true;
         };
       },
       ORB_E_TRANSFER_CANCELLED, false},
      {"length query fails",
       [](FakeResource* r, auto*) {
         r->body = Pattern(10);
         // The failing length query's own code is what the download returns.
         r->lengthResult = ORB_E_HTTP_NOT_FOUND;
       },
       ORB_E_HTTP_NOT_FOUND, false},
  };
  for (Target target : {Target::kLocal, Target::kDrive, Target::kMemory}) {
    // On a storage, a download that does not complete keeps the file that
    // was there before, byte for byte, and leaves nothing else.
    for (bool previous : {false, true}) {
      // PutStorageFile cannot place a previous file on the local target, so that combination is
      // skipped.
      if (previous && target == Target::kLocal) continue;
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Name(target)) + (previous ? ", replacing a file: " : ": ") + c.name);
        // The fixture's resource and cancel flag persist across iterations and would otherwise
        // carry the last case's faults.
        resource_ = FakeResource();
        cancel_ = false;
        RemoveTargets();
        const std::string before = Pattern(100) + "the previous download";
        if (previous) PutStorageFile(target, L"x.bin", before);
        c.setUp(&resource_, &cancel_);
        EXPECT_EQ(Download(target), c.want);
        // A download that fails while a previous file exists must leave that file in place.
        ASSERT_EQ(TargetExists(target), c.complete || previous);
        if (c.complete) {
          EXPECT_EQ(TargetContent(target), resource_.body);
        } else if (previous) {
          EXPECT_EQ(TargetContent(target), before);
        }
        if (target != Target::kLocal) {
          // The folder may hold only the target itself, so a failed or finished download must not
          // leave its temporary file behind.
          EXPECT_EQ(StorageFolder(target).size(), TargetExists(target) ? 1u : 0u) << "no temporary file stays";
        }
      }
    }
  }
}

TEST_F(DownloaderTest, AStaleTemporaryFileGoesWithTheNextDownload) {
  // What a killed run left: longer than the new content, so that bytes of
  // it would show if they stayed.
  for (Target target : {Target::kDrive, Target::kMemory}) {
    SCOPED_TRACE(Name(target));
    resource_ = FakeResource();
    resource_.body = "new content";
    RemoveTargets();
    // The stale temporary file is 70000 bytes, longer than "new content", so leftover bytes would
    // show if it were reused without truncation.
    PutStorageFile(target, kStorageTempName, Pattern(70000));
    PutStorageFile(target, L"x.bin", "old");
    ASSERT_EQ(Download(target), S_OK);
    EXPECT_EQ(StorageFolder(target), (std::map<std::string, std::string>{{"x.bin", "new content"}}));
  }
}

TEST_F(DownloaderTest, ProgressAndCounters) {
  for (Target target : {Target::kLocal, Target::kDrive, Target::kMemory}) {
    SCOPED_TRACE(Name(target));
    resource_ = FakeResource();
    resource_.body = Pattern(150000);  // reads of 65536, 65536, 18928 and 0
    std::vector<std::int32_t> seen;
    // Each read records progress as it stands at the start of that read, that is, after the chunks
    // before it.
    resource_.onRead = [&](int) { seen.push_back(progress_); };
    // chunks_ counts up across downloads and is reset per target. bytes_ is not reset, so each
    // target expects the downloader to set it rather than add to it.
    chunks_ = 0;
    ASSERT_EQ(Download(target), S_OK);
    // With a known length, progress is 500 + 1000*done/150000 in integer division: 65536 gives
    // 500+436 = 936, 131072 gives 500+873 = 1373, and the empty last read sees 1500.
    EXPECT_EQ(seen, (std::vector<std::int32_t>{500, 500 + 65536 * 1000 / 150000, 500 + 131072 * 1000 / 150000, 1500}));
    EXPECT_EQ(progress_, 1500);
    EXPECT_EQ(bytes_, 150000u);
    EXPECT_EQ(chunks_, 5u) << "once at the start and once per read, the empty one included";
  }
}

TEST_F(DownloaderTest, WithoutLengthProgressJumpsAtTheEnd) {
  resource_.body = Pattern(150000);
  resource_.lengthResult = ORB_E_NO_CONTENT_LENGTH;
  std::vector<std::int32_t> seen;
  resource_.onRead = [&](int) { seen.push_back(progress_); };
  ASSERT_EQ(Download(Target::kLocal), S_OK);
  // With no length, nothing can be divided, so every read sees the base of 500 and progress
  // reaches 1500 only when the download ends.
  EXPECT_EQ(seen, (std::vector<std::int32_t>{500, 500, 500, 500}));
  EXPECT_EQ(progress_, 1500);
  EXPECT_EQ(fs::file_size(LocalPath()), 150000u);
}

TEST_F(DownloaderTest, StorageFaultsLeaveNoTarget) {
  const std::string body = Pattern(200000);
  const struct {
    const char* name;
    std::function<void(orb::test::FakeStorageFaults*, std::atomic<bool>*)> setUp;
    HRESULT want;
    bool complete;
  } cases[] = {
      {"write fails at the second chunk",
       [](auto* f, auto*) {
         f->failWriteAt = 1;
         // The storage's own code is not passed through; a failed write is reported as
         // ORB_E_WRITE_FAILED.
         f->writeFailure = ORB_E_PATH_NOT_FOUND;
       },
       ORB_E_WRITE_FAILED, false},
      {"short write at the first chunk", [](auto* f, auto*) { f->shortWriteAt = 0; }, ORB_E_WRITE_FAILED, false},
      {"busy three times at the second chunk",
       [](auto* f, auto*) {
         f->busyAt = 1;
         // A busy device three times in a row is retried, and the download still succeeds.
         f->busyTimes = 3;
       },
       S_OK, true},
      {"cancel while the device is busy",
       [](auto* f, std::atomic<bool>* cancel) {
         f->busyAt = 1;
         f->busyTimes = 1000;
         f->onBusy = [cancel](int n) {
           // With 1000 busy answers, only the cancel set at the fifth busy callback ends the
           // download, so the cancel flag is checked inside the retry loop.
           if (n == 5) *cancel = true;
         };
       },
       ORB_E_TRANSFER_CANCELLED, false},
      {"closing fails: the data may not be on the device",
       [](auto* f, auto*) { f->close = ORB_E_BUSY; }, ORB_E_WRITE_FAILED, false},
      {"opening fails", [](auto* f, auto*) { f->openFile = E_ACCESSDENIED; }, ORB_E_TARGET_NOT_CREATED, false},
      {"the final name cannot be given", [](auto* f, auto*) { f->rename = E_ACCESSDENIED; }, ORB_E_TARGET_NOT_CREATED,
       false},
  };
  for (bool previous : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (previous ? ", replacing a file" : ""));
      resource_ = FakeResource();
      resource_.body = body;
      cancel_ = false;
      // A fresh FakeStorage clears the previous case's files, faults and log.
      memory_ = FakeStorage();
      if (previous) memory_.files[kStoragePath] = "previous";
      c.setUp(&memory_.faults, &cancel_);
      EXPECT_EQ(Download(Target::kMemory), c.want);
      ASSERT_EQ(TargetExists(Target::kMemory), c.complete || previous);
      if (c.complete || previous) {
        EXPECT_EQ(TargetContent(Target::kMemory), c.complete ? body : "previous");
      }
      EXPECT_EQ(memory_.files.size(), TargetExists(Target::kMemory) ? 1u : 0u) << "no temporary file stays";
    }
  }
}

// A portable device takes an object only with its size, so a download
// without a length is gathered on the computer first; one that fails must
// not be sent to the device when its file is let go.
TEST_F(DownloaderTest, AFailedDownloadOfUnknownLengthSendsNothingToAPortableDevice) {
  orb::test::ScopedVirtualPortableDevices devices;
  // Registers one virtual device with one storage id for CMTPStorage to open.
  devices.Add(L"usb#kvx", L"ZELK-1000", {L"s10001"});
  CMTPStorage storage(L"usb#kvx", L"s10001");
  ASSERT_EQ(storage.CreateDirectory(L"\\VIDEO"), S_OK);
  resource_.body = Pattern(200000);
  resource_.lengthResult = ORB_E_NO_CONTENT_LENGTH;
  // The length is unknown and the third read fails, so the download fails while its data is still
  // held on the computer.
  resource_.failAtRead = 2;
  auto front = OpenFront();
  CFileDownloader d;
  Wire(&d);
  EXPECT_EQ(d.DownloadToStorage(front.get(), &storage, kStoragePath, true), ORB_E_READ_BODY);
  // No object was created on the device, so a failed download of unknown length is never sent
  // there.
  EXPECT_EQ(devices.store.counters().objectsCreated, 0);
  bool exists = true;
  EXPECT_EQ(storage.FileExists(kStoragePath, &exists), S_OK);
  EXPECT_FALSE(exists);
}

TEST_F(DownloaderTest, BusyWritesAreRepeatedInOrder) {
  resource_.body = Pattern(150000);
  memory_.faults.busyAt = 1;
  memory_.faults.busyTimes = 3;
  ASSERT_EQ(Download(Target::kMemory), S_OK);
  // The expected sequence: the target's existence is checked, then the temporary name's; the
  // temporary file is opened with the announced size; each busy answer repeats the same 65536-byte
  // write; the empty last read still yields a write of 0; then close, and finally the rename to
  // the final name.
  EXPECT_EQ(memory_.log,
            (std::vector<std::string>{"exists \\VIDEO\\x.bin", "exists \\VIDEO\\~ORBDL.TMP",
                                      "open \\VIDEO\\~ORBDL.TMP 150000", "write 65536", "busy 65536", "busy 65536",
                                      "busy 65536", "write 65536", "write 18928", "write 0", "close",
                                      "rename \\VIDEO\\~ORBDL.TMP \\VIDEO\\x.bin"}));
  EXPECT_EQ(TargetContent(Target::kMemory), resource_.body);
  EXPECT_EQ(log_.reads, 4) << "a busy write reads nothing new";
}

TEST_F(DownloaderTest, ExistingTargets) {
  resource_.body = "new content";

  // Local, overwrite clear: refused, the old file untouched.
  std::ofstream(LocalPath(), std::ios::binary) << "old";
  // Refused local targets report ORB_E_TARGET_NOT_CREATED, while refused storage targets below
  // report ORB_E_UNEXPECTED.
  EXPECT_EQ(Download(Target::kLocal, false), ORB_E_TARGET_NOT_CREATED);
  EXPECT_EQ(orb::test::ReadFileBytes(LocalPath()), "old");
  EXPECT_EQ(Download(Target::kLocal, true), S_OK);
  EXPECT_EQ(orb::test::ReadFileBytes(LocalPath()), "new content");

  // Storage, overwrite clear: refused, the old file untouched.
  memory_.files[kStoragePath] = "old";
  EXPECT_EQ(Download(Target::kMemory, false), ORB_E_UNEXPECTED);
  EXPECT_EQ(memory_.files.at(kStoragePath), "old");
  EXPECT_EQ(Download(Target::kMemory, true), S_OK);
  EXPECT_EQ(memory_.files.at(kStoragePath), "new content");

  // A replaced file keeps nothing of its old content.
  std::ofstream(DrivePath(), std::ios::binary) << "a much longer old content";
  EXPECT_EQ(Download(Target::kDrive, false), ORB_E_UNEXPECTED);
  EXPECT_EQ(StorageFolder(Target::kDrive), (std::map<std::string, std::string>{{"x.bin", "a much longer old content"}}))
      << "refused before anything is written";
  EXPECT_EQ(Download(Target::kDrive, true), S_OK);
  EXPECT_EQ(orb::test::ReadFileBytes(DrivePath()), "new content");

  // The existence query fails: nothing is deleted.
  memory_ = FakeStorage();
  memory_.files[kStoragePath] = "old";
  // When the existence query fails, the log shows that the download stops there, before touching
  // either file.
  memory_.faults.fileExists = E_ACCESSDENIED;
  EXPECT_EQ(Download(Target::kMemory), ORB_E_UNEXPECTED);
  EXPECT_EQ(memory_.files.at(kStoragePath), "old");
  EXPECT_EQ(memory_.log, std::vector<std::string>{"exists \\VIDEO\\x.bin"});

  // A temporary file of an earlier run cannot be deleted: nothing is
  // written, the old file stays.
  memory_ = FakeStorage();
  memory_.files[kStoragePath] = "old";
  memory_.files[std::wstring(L"\\VIDEO\\") + kStorageTempName] = "stale";
  // A stale temporary file that cannot be deleted stops the download before anything is opened or
  // written.
  memory_.faults.deleteFile = E_ACCESSDENIED;
  EXPECT_EQ(Download(Target::kMemory), ORB_E_TARGET_NOT_CREATED);
  EXPECT_EQ(memory_.files.at(kStoragePath), "old");
  EXPECT_EQ(memory_.log, (std::vector<std::string>{"exists \\VIDEO\\x.bin", "exists \\VIDEO\\~ORBDL.TMP",
                                                  "delete \\VIDEO\\~ORBDL.TMP"}));
}

TEST_F(DownloaderTest, PrefixComesFirst) {
  const std::string whole = Pattern(100000);
  // The resource announces all 100000 bytes but delivers only the 67232 after the prefix, and the
  // download succeeds. The announced length is therefore taken to include the 32768-byte prefix.
  resource_.body = whole.substr(32768);
  resource_.announced = static_cast<long long>(whole.size());
  auto front = OpenFront();
  CFileDownloader d;
  Wire(&d);
  ASSERT_EQ(d.DownloadWithPrefix(front.get(), LocalPath().wstring().c_str(), whole.data(), 32768, true), S_OK);
  EXPECT_EQ(orb::test::ReadFileBytes(LocalPath()), whole);
  // The byte counter includes the prefix.
  EXPECT_EQ(bytes_, whole.size());
  EXPECT_TRUE(front->IsOpen()) << "the caller's front stays open";
}

TEST_F(DownloaderTest, DownloadToFileThroughAFileUrl) {
  const std::string body = Pattern(100000);
  // The source name contains a space, which FileUrl must encode for DownloadToFile to find the
  // file.
  const fs::path source = tmp_.Write("source file.bin", body);
  CFileDownloader d;
  EXPECT_EQ(d.DownloadToFile(orb::test::FileUrl(source).c_str(), LocalPath().wstring().c_str(), true), S_OK);
  EXPECT_EQ(orb::test::ReadFileBytes(LocalPath()), body);

  const fs::path other = tmp_.path() / "other.bin";
  EXPECT_EQ(d.DownloadToFile(orb::test::FileUrl(tmp_.path() / "missing.bin").c_str(), other.wstring().c_str(), true),
            ORB_E_LOCAL_FILE_OPEN);
  // Neither failing URL creates the local target.
  EXPECT_EQ(d.DownloadToFile(L"ftp://127.0.0.1:1/x", other.wstring().c_str(), true), ORB_E_URL_NOT_SUPPORTED);
  EXPECT_FALSE(fs::exists(other));
}

TEST_F(DownloaderTest, ArgumentChecks) {
  CFileDownloader d;
  EXPECT_EQ(d.SetCancelFlag(nullptr), E_POINTER);
  EXPECT_EQ(d.SetChunkCounter(nullptr), E_POINTER);
  EXPECT_EQ(d.SetByteCounter(nullptr), E_POINTER);
  EXPECT_EQ(d.SetProgress(nullptr, 1), E_POINTER);
  auto front = OpenFront();
  const std::wstring local = LocalPath().wstring();
  EXPECT_EQ(d.DownloadToFile(nullptr, local.c_str(), true), E_POINTER);
  EXPECT_EQ(d.DownloadToFile(kUrl, nullptr, true), E_POINTER);
  EXPECT_EQ(d.DownloadWithPrefix(nullptr, local.c_str(), nullptr, 0, true), E_POINTER);
  // A null prefix is accepted only with a length of 0.
  EXPECT_EQ(d.DownloadWithPrefix(front.get(), local.c_str(), nullptr, 10, true), E_POINTER);
  EXPECT_EQ(d.DownloadToStorage(front.get(), nullptr, kStoragePath, true), E_POINTER);
  EXPECT_EQ(d.DownloadToStorage(front.get(), &memory_, nullptr, true), E_POINTER);
  // A front that was never opened is refused with E_INVALIDARG.
  CNetworkUtil closed;
  EXPECT_EQ(d.DownloadWithPrefix(&closed, local.c_str(), nullptr, 0, true), E_INVALIDARG);
  EXPECT_EQ(d.DownloadToStorage(&closed, &memory_, kStoragePath, true), E_INVALIDARG);
  // Every argument check fails before any target is touched: no local file exists and the storage
  // log stays empty.
  EXPECT_FALSE(fs::exists(LocalPath()));
  EXPECT_TRUE(memory_.log.empty());
}

TEST_F(DownloaderTest, ByteCounterSaturatesBeyond4GiB) {
  // 4 GiB + 70000 bytes: a wrapping 32-bit counter would read 70000 here.
  resource_.generatedSize = (std::uint64_t{4} << 30) + 70000;
  // All ones lifts the maximum, so the size limit cannot stop the download.
  resource_.maxLength = ~std::uint64_t{0};
  // discard keeps only a count of the bytes written, not the bytes themselves.
  memory_.discard = true;
  ASSERT_EQ(Download(Target::kMemory), S_OK);
  EXPECT_EQ(memory_.discarded, resource_.generatedSize);
  // The 32-bit byte counter stops at 0xFFFFFFFF instead of wrapping.
  EXPECT_EQ(bytes_, 0xFFFFFFFFu);
  EXPECT_EQ(progress_, 1500);
}

TEST_F(DownloaderTest, StorageCopyProgressCallback) {
  CFileDownloader d;
  Wire(&d);
  d.SetCopyBase(2000);
  // Without a context the callback declines with kNotNow and changes nothing.
  EXPECT_EQ(d.OnProgress(100, 50, nullptr), storage_progress::kNotNow);
  EXPECT_EQ(d.OnProgress(0, 0, &d), storage_progress::kContinue);
  // A total of 0 leaves progress unchanged instead of dividing by zero.
  EXPECT_EQ(progress_, 500) << "an empty copy moves nothing";
  chunks_ = 0;
  EXPECT_EQ(d.OnProgress(100, 50, &d), storage_progress::kContinue);
  // A copy gets half of the weight on top of the copy base: 2000 + (50/100)*500 = 2250, written as
  // 50*1000/200.
  EXPECT_EQ(progress_, 2000 + 50 * 1000 / 200);
  EXPECT_EQ(chunks_, 1u);

  // Through a real copy: half the weight over the whole copy.
  const fs::path source = tmp_.Write("copy.bin", Pattern(200000));
  ASSERT_EQ(storage_.CopyFileToStorage(L"\\VIDEO\\copy.bin", source.wstring(), &d, &d), S_OK);
  // The finished copy ends at the base plus half the weight: 2000 + 500.
  EXPECT_EQ(progress_, 2500);
  EXPECT_EQ(orb::test::ReadFileBytes(tmp_.path() / "drive" / "VIDEO" / "copy.bin"), Pattern(200000));

  // A cancel stops the copy.
  cancel_ = true;
  EXPECT_EQ(d.OnProgress(100, 50, &d), storage_progress::kStop);
  // With the flag set, the copy still returns S_OK, but the file it leaves has no bytes.
  ASSERT_EQ(storage_.CopyFileToStorage(L"\\VIDEO\\copy2.bin", source.wstring(), &d, &d), S_OK);
  EXPECT_EQ(fs::file_size(tmp_.path() / "drive" / "VIDEO" / "copy2.bin"), 0u);
}

}  // namespace
