// The comic/video operation, run as the flow runs it: configure, ask the
// size, start, poll until it ends. The store is a fake transport, the
// handheld a storage in memory that answers as a portable device.
#include "content/comic_video_downloader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include "base/wide_text.h"
#include "content/download_url.h"
#include "support/fake_storage.h"
#include "support/fake_transport.h"

namespace {

namespace fs = std::filesystem;
using orb::test::FakeResource;
using orb::test::FakeTransportLog;
using orb::test::FakeTransportSlot;
using Files = std::map<std::wstring, std::string>;

// The content URL shared by the video tests. Its companion is expected at the same path with a
// .M4T extension.
constexpr wchar_t kVideoUrl[] = L"http://store.example/v/CLIP0001.mp4";

// A portable device's storage that also takes whole files, as a companion
// is stored.
class DeviceStorage : public orb::test::FakeStorage {
 public:
  // Stores a whole local file under its storage path in the fake's files map, replacing any
  // earlier entry. The callback and context are ignored. A local file that cannot be opened gives
  // E_FAIL.
  HRESULT CopyFileToStorage(const std::wstring& storagePath, const std::wstring& localPath, IDeviceStorageCallback*,
                            void*) override {
    std::ifstream in(fs::path(localPath), std::ios::binary);
    if (!in) return E_FAIL;
    files[storagePath].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return S_OK;
  }
};

// Exposes IsCancelRequested, so the read hook can wait until Stop has reached the operation.
class Operation : public CComicVideoDownloader {
 public:
  using CComicVideoDownloader::CComicVideoDownloader;
  bool Cancelled() const { return IsCancelRequested(); }
};

// Holds the fake store: one resource for the content and one for the companion, sharing one log.
struct Store {
  FakeResource content;
  FakeResource companion;
  FakeTransportLog log;
  // Returns two slots: the companion's exact URL first, then a content slot whose URL is the store
  // root.
  std::vector<CNetworkUtil::TransportFactory> Transports() {
    return {FakeTransportSlot(L"companion", L"http://store.example/v/CLIP0001.M4T", &companion, &log),
            FakeTransportSlot(L"content", L"http://store.example/", &content, &log)};
  }
};

// Configures as the flow does and asks the size; the result of Start.
HRESULT Configure(Operation& op, DeviceStorage& storage, std::int32_t kind, std::uint32_t flags,
                  const wchar_t* name, const wchar_t* url = kVideoUrl) {
  // Calls are made in the flow's order: kind, flags, storage, name, URL, country, size, then
  // Start. The first failure is returned and the remaining calls are skipped.
  op.SetKind(kind);
  op.SetSelectionFlags(flags);
  HRESULT hr = op.SetStorage(&storage);
  if (SUCCEEDED(hr)) hr = op.SetContentName(name);
  if (SUCCEEDED(hr)) hr = op.SetContentUrl(url);
  if (SUCCEEDED(hr)) hr = op.SetCountry(L"JP");
  std::int64_t size = 0;
  std::int32_t extra = -1;
  if (SUCCEEDED(hr)) hr = op.GetContentInfo(&size, &extra);
  if (SUCCEEDED(hr)) {
    // After a successful size query, the extra value must be 0; it starts at -1 so that an unset
    // value is caught.
    EXPECT_EQ(extra, 0);
  }
  return SUCCEEDED(hr) ? op.Start() : hr;
}

// The status the worker ended with.
HRESULT Finish(Operation& op) {
  // Polls once per millisecond for up to 10 seconds. If the worker is still running after that,
  // the progress status is read anyway.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (op.IsRunning() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::int32_t value = 0;
  std::int32_t chunks = 0;
  HRESULT status = S_OK;
  // Only the status output is used; the position value and chunk count are read and dropped.
  op.GetProgress(CDownloaderBase::kProgressPosition, &value, &chunks, &status);
  return status;
}

// CompanionUrl replaces only the extension of the last path segment with .M4T. Any query or
// fragment is kept, and dots in the query, the fragment or earlier segments are ignored. A last
// segment with no extension gets .M4T added. Only the final extension changes, so a.b.vdf becomes
// a.b.M4T.
TEST(ComicVideoDownloaderTest, CompanionUrlReplacesTheLastSegmentsExtension) {
  const struct {
    const wchar_t* content;
    const wchar_t* companion;
  } cases[] = {
      {L"http://s.example/v/clip.mp4", L"http://s.example/v/clip.M4T"},
      {L"http://s.example/v/clip.mp4?sig=a.b", L"http://s.example/v/clip.M4T?sig=a.b"},
      {L"http://s.example/v/clip.mp4#t=1.5", L"http://s.example/v/clip.M4T#t=1.5"},
      {L"http://s.example/v1.2/clip", L"http://s.example/v1.2/clip.M4T"},
      {L"http://s.example/v1.2/clip?x=1.2", L"http://s.example/v1.2/clip.M4T?x=1.2"},
      {L"http://s.example/v/a.b.vdf", L"http://s.example/v/a.b.M4T"},
      {L"file:///C:/media/clip.mp4", L"file:///C:/media/clip.M4T"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(orb::content::CompanionUrl(c.content), c.companion) << orb::WideToUtf8(c.content);
  }
}

TEST(ComicVideoDownloaderTest, VideoOnAPortableDeviceGetsItsCompanion) {
  Store store;
  store.content.body = std::string(5000, 'v');
  store.companion.body = std::string(2500, 'm');
  DeviceStorage storage;
  Operation op(store.Transports());
  // Kind 1 with flags 272 stores the content as VIDEO\CLIP0001.VDF and the companion beside it as
  // .M4T.
  ASSERT_EQ(Configure(op, storage, 1, 272, L"CLIP0001"), S_OK);
  EXPECT_EQ(Finish(op), ORB_STATE_FINISHED);
  EXPECT_EQ(storage.files, (Files{{L"\\VIDEO\\CLIP0001.VDF", store.content.body},
                                  {L"\\VIDEO\\CLIP0001.M4T", store.companion.body}}));
}

TEST(ComicVideoDownloaderTest, CompanionTheServerDoesNotHaveIsSkipped) {
  Store store;
  store.content.body = "video";
  // The companion's open fails with not found, yet the run still finishes and only the video file
  // is written.
  store.companion.openResult = ORB_E_HTTP_NOT_FOUND;
  DeviceStorage storage;
  Operation op(store.Transports());
  ASSERT_EQ(Configure(op, storage, 1, 272, L"CLIP0001"), S_OK);
  EXPECT_EQ(Finish(op), ORB_STATE_FINISHED);
  EXPECT_EQ(storage.files, (Files{{L"\\VIDEO\\CLIP0001.VDF", "video"}}));
}

// Kind 2 stores the content under BOOK with a .BKF extension.
TEST(ComicVideoDownloaderTest, SelectionFlags8SkipTheFreeSpaceCheck) {
  Store store;
  store.content.body = std::string(1000, 'b');
  DeviceStorage storage;
  // With 10 free bytes for a 1000-byte body, the first operation is refused at Configure. Its own
  // scope ends it before the second operation starts.
  storage.freeBytes = 10;
  {
    Operation op(store.Transports());
    EXPECT_EQ(Configure(op, storage, 2, 272, L"BOOK1"), ORB_E_NOT_ENOUGH_SPACE);
  }
  const int asked = storage.freeSpaceQuestions;
  Operation op(store.Transports());
  ASSERT_EQ(Configure(op, storage, 2, 8, L"BOOK1"), S_OK);
  EXPECT_EQ(Finish(op), ORB_STATE_FINISHED);
  // An unchanged count shows that flags 8 never asked the storage for its free space.
  EXPECT_EQ(storage.freeSpaceQuestions, asked);
  EXPECT_EQ(storage.files, (Files{{L"\\BOOK\\BOOK1.BKF", store.content.body}}));
}

// A name of 48 characters is accepted, and 49 gives ORB_E_NAME_TOO_LONG. Path pieces, separators
// and a device name give ORB_E_TARGET_NOT_CREATED. Only SetContentName is called, so nothing is
// downloaded.
TEST(ComicVideoDownloaderTest, NamesThatCannotBeOneFileAreRefused) {
  Store store;
  store.content.body = "book";
  const struct {
    std::wstring name;
    HRESULT result;
  } cases[] = {
      {std::wstring(48, L'N'), S_OK},
      {std::wstring(49, L'N'), ORB_E_NAME_TOO_LONG},
      {L"..\\BOOK1", ORB_E_TARGET_NOT_CREATED},
      {L"a/b", ORB_E_TARGET_NOT_CREATED},
      {L"CON", ORB_E_TARGET_NOT_CREATED},
      {L"..", ORB_E_TARGET_NOT_CREATED},
  };
  for (const auto& c : cases) {
    Operation op(store.Transports());
    EXPECT_EQ(op.SetContentName(c.name.c_str()), c.result) << orb::WideToUtf8(c.name.c_str());
  }
}

TEST(ComicVideoDownloaderTest, CancelDuringTheContentKeepsTheOlderFile) {
  Store store;
  // 1 MiB of generated content gives the transfer enough reads for the hook below to catch it
  // mid-transfer.
  store.content.generatedSize = 1u << 20;
  Operation* running = nullptr;
  std::atomic<bool> reading{false};
  // On the read with index 1, the hook raises reading, then blocks until the operation reports a
  // cancel or 30 seconds pass.
  store.content.onRead = [&](int index) {
    if (index != 1) return;
    reading = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!running->Cancelled() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  DeviceStorage storage;
  storage.files[L"\\BOOK\\BOOK1.BKF"] = "older";
  Operation op(store.Transports());
  // running must be set before Configure starts the worker, because the hook on the worker thread
  // dereferences it.
  running = &op;
  ASSERT_EQ(Configure(op, storage, 2, 272, L"BOOK1"), S_OK);
  while (!reading) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Stop is called only once reading is raised, so the cancel lands while the content is being
  // read. The older BKF must survive unchanged.
  EXPECT_EQ(op.Stop(), S_OK);
  EXPECT_EQ(Finish(op), ORB_E_TRANSFER_CANCELLED);
  EXPECT_EQ(storage.files, (Files{{L"\\BOOK\\BOOK1.BKF", "older"}}));
}

}  // namespace
