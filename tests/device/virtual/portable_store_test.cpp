// The virtual portable devices: the object model a real device shows, new
// objects that exist only once committed, and the knobs tests turn.
#include "device/virtual/portable_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "base/wide_text.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace orb::device;
using orb::virtual_handheld::PortableDeviceDescription;
using orb::virtual_handheld::PortableStorageDescription;
using orb::virtual_handheld::PortableStore;
using Operation = PortableStore::Operation;

// The identifier the fixture registers with AddDevice; ListDevices, Open, SetBusy and HostPath all
// take this same string, so one constant keeps them matching.
constexpr wchar_t kDevice[] = L"\\\\?\\usb#vid_7a11&pid_0382#kvx#{6ac27878-a6fa-4155-ba85-f98f491d4f33}";

// Builds a card directory holding VIDEO/clip.mp4 (10 bytes), b.txt and A.txt, and describes it as
// storage s10001, with a second, rootless storage f1 of category kOther that shows up as a
// functional object with no children.
class PortableStoreTest : public ::testing::Test {
 protected:
  PortableStoreTest() {
    fs::create_directories(dir_.path() / "card" / "VIDEO");
    orb::test::WriteFileBytes(dir_.path() / "card" / "VIDEO" / "clip.mp4", "0123456789");
    orb::test::WriteFileBytes(dir_.path() / "card" / "b.txt", "b");
    orb::test::WriteFileBytes(dir_.path() / "card" / "A.txt", "a");
    PortableDeviceDescription device;
    device.deviceId = kDevice;
    device.model = L"ZELK-2000";
    PortableStorageDescription storage;
    storage.objectId = L"s10001";
    storage.root = (dir_.path() / "card").u8string();
    storage.name = L"Memory Card";
    // With spaceGiven the described figures are what the device answers, not the host volume:
    // ReadNumber returns 1000 and 400, and CreateObject measures announced sizes against the 400
    // (401 is refused).
    storage.spaceGiven = true;
    storage.capacity = 1000;
    storage.freeBytes = 400;
    device.storages.push_back(storage);
    // No root and no space: f1 answers no capacity (ORB_E_NOT_FOUND) and refuses folders.
    PortableStorageDescription service;
    service.objectId = L"f1";
    service.category = MtpFunctionalCategory::kOther;
    device.storages.push_back(service);
    store_.AddDevice(device);
  }

  // EXPECT rather than ASSERT so the helper can still return; a failed open hands back the empty
  // pointer, which callers check with ASSERT_NE where it matters.
  std::unique_ptr<IMtpDevice> Open(MtpAccess access = MtpAccess::kReadWrite) {
    std::unique_ptr<IMtpDevice> device;
    EXPECT_EQ(store_.Open(kDevice, access, &device), S_OK);
    return device;
  }

  // Drains the list in batches of 10; Next appends to ids and returns S_OK while a batch is full,
  // so the loop ends on the first S_FALSE, whose short batch is already appended. On failure the
  // sentinel makes any expected list compare unequal instead of aborting the test.
  static std::vector<std::wstring> Children(IMtpDevice* device, const std::wstring& parent) {
    std::unique_ptr<IMtpObjectList> list;
    std::vector<std::wstring> ids;
    if (device->EnumChildren(parent, &list) != S_OK) return {L"(failed)"};
    while (list->Next(10, &ids) == S_OK) {
    }
    return ids;
  }

  // Keeps enumeration order, so comparing this result also checks the order the device lists
  // children in.
  static std::vector<std::wstring> Names(IMtpDevice* device, const std::wstring& parent) {
    std::vector<std::wstring> names;
    for (const std::wstring& id : Children(device, parent)) {
      std::wstring name;
      EXPECT_EQ(device->ReadText(id, MtpTextProperty::kOriginalFileName, &name), S_OK);
      names.push_back(name);
    }
    return names;
  }

  // The child of `parent` named `name`, "" when there is none.
  static std::wstring Find(IMtpDevice* device, const std::wstring& parent, const std::wstring& name) {
    // Linear scan; a child whose name cannot be read is skipped, not treated as a failure.
    for (const std::wstring& id : Children(device, parent)) {
      std::wstring text;
      if (device->ReadText(id, MtpTextProperty::kOriginalFileName, &text) == S_OK && text == name) return id;
    }
    return L"";
  }

  // The host files of the card, pending ones included.
  std::vector<std::string> HostFiles() const {
    std::vector<std::string> files;
    std::error_code ec;
    const fs::path card = dir_.path() / "card";
    // The error_code overloads keep a missing or unreadable card from throwing: the walk just
    // stops. Paths are relative and use '/', e.g. "VIDEO/clip.mp4", and are sorted so the result
    // does not depend on directory order.
    for (fs::recursive_directory_iterator it(card, ec), end; !ec && it != end; it.increment(ec)) {
      files.push_back(fs::relative(it->path(), card).generic_u8string());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  // Declared before store_, so the store is destroyed first and the temporary card outlives it.
  orb::test::TempDir dir_;
  PortableStore store_;
};

TEST_F(PortableStoreTest, AnswersAsARealDevice) {
  std::vector<std::wstring> devices;
  ASSERT_EQ(store_.ListDevices(&devices), S_OK);
  EXPECT_EQ(devices, std::vector<std::wstring>{kDevice});
  auto device = Open(MtpAccess::kRead);
  ASSERT_NE(device, nullptr);

  // Storages come in description order, s10001 before f1, even though "f1" sorts first; only a
  // storage's contents are name-ordered.
  EXPECT_EQ(Children(device.get(), kMtpDeviceObject), (std::vector<std::wstring>{L"s10001", L"f1"}));
  // Children in name order, pending files never among them.
  EXPECT_EQ(Names(device.get(), L"s10001"), (std::vector<std::wstring>{L"A.txt", L"VIDEO", L"b.txt"}));
  const std::wstring video = Find(device.get(), L"s10001", L"VIDEO");
  const std::wstring clip = Find(device.get(), video, L"clip.mp4");
  ASSERT_FALSE(clip.empty());
  // A file enumerates as an empty list with success, unlike an unknown id.
  EXPECT_EQ(Children(device.get(), clip), std::vector<std::wstring>{});
  EXPECT_EQ(Children(device.get(), L"f1"), std::vector<std::wstring>{});
  std::unique_ptr<IMtpObjectList> list;
  EXPECT_EQ(device->EnumChildren(L"o999", &list), ORB_E_NOT_FOUND);

  // Batches: S_OK while full, S_FALSE for the last short one.
  ASSERT_EQ(device->EnumChildren(L"s10001", &list), S_OK);
  std::vector<std::wstring> ids;
  // Three children in batches of 2: the first call gets 2 and S_OK, the second gets 1 and S_FALSE,
  // the third gets none and S_FALSE again, and ids ends up holding all 3.
  EXPECT_EQ(list->Next(2, &ids), S_OK);
  EXPECT_EQ(list->Next(2, &ids), S_FALSE);
  EXPECT_EQ(list->Next(2, &ids), S_FALSE);
  EXPECT_EQ(ids.size(), 3u);

  // Only functional objects have a category; for the folder and the file the read fails and leaves
  // the preset kOther in place.
  const struct {
    std::wstring id;
    MtpContentType type;
    HRESULT categoryResult;
    MtpFunctionalCategory category;
  } kinds[] = {
      {kMtpDeviceObject, MtpContentType::kFunctionalObject, S_OK, MtpFunctionalCategory::kOther},
      {L"s10001", MtpContentType::kFunctionalObject, S_OK, MtpFunctionalCategory::kStorage},
      {L"f1", MtpContentType::kFunctionalObject, S_OK, MtpFunctionalCategory::kOther},
      {video, MtpContentType::kFolder, ORB_E_NOT_FOUND, MtpFunctionalCategory::kOther},
      {clip, MtpContentType::kOther, ORB_E_NOT_FOUND, MtpFunctionalCategory::kOther},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(orb::WideToUtf8(k.id));
    MtpContentType type{};
    ASSERT_EQ(device->ReadContentType(k.id, &type), S_OK);
    EXPECT_EQ(type, k.type);
    // Preset so that a failing read, which leaves the value untouched, still matches k.category.
    MtpFunctionalCategory category = MtpFunctionalCategory::kOther;
    EXPECT_EQ(device->ReadFunctionalCategory(k.id, &category), k.categoryResult);
    EXPECT_EQ(category, k.category);
  }
  MtpContentType type{};
  EXPECT_EQ(device->ReadContentType(L"o999", &type), ORB_E_NOT_FOUND);

  std::wstring text;
  ASSERT_EQ(device->ReadText(kMtpDeviceObject, MtpTextProperty::kModel, &text), S_OK);
  EXPECT_EQ(text, L"ZELK-2000");
  // A storage carries a display name (kName) but neither a model nor an original file name.
  EXPECT_EQ(device->ReadText(L"s10001", MtpTextProperty::kModel, &text), ORB_E_NOT_FOUND);
  EXPECT_EQ(device->ReadText(L"s10001", MtpTextProperty::kOriginalFileName, &text), ORB_E_NOT_FOUND);
  ASSERT_EQ(device->ReadText(L"s10001", MtpTextProperty::kName, &text), S_OK);
  EXPECT_EQ(text, L"Memory Card");
  ASSERT_EQ(device->ReadText(L"s10001", MtpTextProperty::kParentId, &text), S_OK);
  EXPECT_EQ(text, kMtpDeviceObject);
  ASSERT_EQ(device->ReadText(video, MtpTextProperty::kParentId, &text), S_OK);
  EXPECT_EQ(text, L"s10001");
  ASSERT_EQ(device->ReadText(clip, MtpTextProperty::kParentId, &text), S_OK);
  EXPECT_EQ(text, video);

  std::uint64_t number = 0;
  ASSERT_EQ(device->ReadNumber(clip, MtpNumberProperty::kSize, &number), S_OK);
  EXPECT_EQ(number, 10u);
  EXPECT_EQ(device->ReadNumber(video, MtpNumberProperty::kSize, &number), ORB_E_NOT_FOUND);
  ASSERT_EQ(device->ReadNumber(L"s10001", MtpNumberProperty::kCapacity, &number), S_OK);
  EXPECT_EQ(number, 1000u);
  ASSERT_EQ(device->ReadNumber(L"s10001", MtpNumberProperty::kFreeSpace, &number), S_OK);
  EXPECT_EQ(number, 400u);
  // The card reports an access capability of 0.
  ASSERT_EQ(device->ReadNumber(L"s10001", MtpNumberProperty::kAccessCapability, &number), S_OK);
  EXPECT_EQ(number, 0u);
  EXPECT_EQ(device->ReadNumber(L"f1", MtpNumberProperty::kCapacity, &number), ORB_E_NOT_FOUND);

  // Identifiers are stable across connections.
  auto again = Open(MtpAccess::kRead);
  // A fresh connection resolves the same path to the same identifier as the first one.
  EXPECT_EQ(Find(again.get(), Find(again.get(), L"s10001", L"VIDEO"), L"clip.mp4"), clip);

  std::unique_ptr<IMtpStream> stream;
  std::uint32_t bufferSize = 0;
  ASSERT_EQ(device->OpenObject(clip, &stream, &bufferSize), S_OK);
  // 65536 is the default buffer size; SetBufferSize changes it (see Knobs).
  EXPECT_EQ(bufferSize, 65536u);
  char buffer[16] = {};
  std::uint32_t read = 0;
  // One read returns all 10 bytes though 16 would fit; the next returns S_OK with 0 bytes, so the
  // end is signalled by a zero count, not by an error.
  ASSERT_EQ(stream->Read(buffer, sizeof buffer, &read), S_OK);
  EXPECT_EQ(std::string(buffer, read), "0123456789");
  ASSERT_EQ(stream->Read(buffer, sizeof buffer, &read), S_OK);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(stream->Commit(), S_OK);
  // A folder has no content stream to open.
  EXPECT_EQ(device->OpenObject(video, &stream, &bufferSize), ORB_E_NOT_FOUND);

  // A connection for reading changes nothing.
  std::wstring id;
  // Reads succeed on this connection while every change is refused with E_ACCESSDENIED before any
  // parent or name checks.
  EXPECT_EQ(device->CreateFolder(L"s10001", L"MUSIC", &id), E_ACCESSDENIED);
  EXPECT_EQ(device->CreateObject(L"s10001", L"x", 1, &stream, &bufferSize), E_ACCESSDENIED);
  EXPECT_EQ(device->Delete(clip, false), E_ACCESSDENIED);
  EXPECT_EQ(device->Rename(clip, L"y"), E_ACCESSDENIED);
}

TEST_F(PortableStoreTest, ANewObjectExistsOnlyOnceCommitted) {
  auto device = Open();
  const std::vector<std::string> before = HostFiles();
  std::unique_ptr<IMtpStream> stream;
  std::uint32_t bufferSize = 0;
  // The announced size is 6: Commit succeeds only at exactly 6 bytes, and a write that would pass
  // 6 fails.
  ASSERT_EQ(device->CreateObject(L"s10001", L"new.bin", 6, &stream, &bufferSize), S_OK);
  std::uint32_t written = 0;
  ASSERT_EQ(stream->Write("abc", 3, &written), S_OK);
  EXPECT_EQ(written, 3u);
  // Until committed the object is neither listed nor given an identifier.
  EXPECT_EQ(Find(device.get(), L"s10001", L"new.bin"), L"");
  EXPECT_EQ(stream->ObjectId(), L"");
  // Shorter than announced: incomplete, not committed.
  EXPECT_EQ(stream->Commit(), E_FAIL);
  EXPECT_EQ(stream->Write("defg", 4, &written), E_FAIL);  // more than announced
  // 3 + 3 = 6 bytes, exactly the announced size, so the following Commit succeeds.
  ASSERT_EQ(stream->Write("def", 3, &written), S_OK);
  ASSERT_EQ(stream->Commit(), S_OK);
  EXPECT_EQ(stream->ObjectId(), Find(device.get(), L"s10001", L"new.bin"));
  EXPECT_EQ(orb::test::ReadFileBytes(dir_.path() / "card" / "new.bin"), "abcdef");
  EXPECT_EQ(stream->Revert(), E_FAIL);  // too late
  // The committed name is taken, so a second create with it is refused before any stream is
  // opened.
  EXPECT_EQ(device->CreateObject(L"s10001", L"new.bin", 1, &stream, &bufferSize),
            orb::StatusFromWin32(orb::win32_error::kAlreadyExists));

  // Reverted, or released without a commit: nothing of it stays.
  for (const bool revert : {true, false}) {
    // The host file exists while pending (HostFiles includes it), yet after Revert or after the
    // stream is released without Commit the host holds only the earlier files plus the committed
    // new.bin.
    ASSERT_EQ(device->CreateObject(L"s10001", L"gone.bin", 3, &stream, &bufferSize), S_OK);
    ASSERT_EQ(stream->Write("xyz", 3, &written), S_OK);
    if (revert) {
      EXPECT_EQ(stream->Revert(), S_OK);
    }
    stream.reset();
    std::vector<std::string> expected = before;
    expected.push_back("new.bin");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(HostFiles(), expected);
  }

  // Folders: one level, under a storage or a folder, names unique.
  std::wstring folder;
  ASSERT_EQ(device->CreateFolder(L"s10001", L"MUSIC", &folder), S_OK);
  EXPECT_EQ(Find(device.get(), L"s10001", L"MUSIC"), folder);
  std::wstring id;
  EXPECT_EQ(device->CreateFolder(L"s10001", L"MUSIC", &id), orb::StatusFromWin32(orb::win32_error::kAlreadyExists));
  // A folder can go only under a storage with a root or under another folder: a file, the device
  // object and the rootless f1 all give E_INVALIDARG, as does a name containing '/'.
  EXPECT_EQ(device->CreateFolder(Find(device.get(), L"s10001", L"A.txt"), L"X", &id), E_INVALIDARG);
  EXPECT_EQ(device->CreateFolder(kMtpDeviceObject, L"X", &id), E_INVALIDARG);
  EXPECT_EQ(device->CreateFolder(L"f1", L"X", &id), E_INVALIDARG);
  EXPECT_EQ(device->CreateFolder(folder, L"a/b", &id), E_INVALIDARG);
  EXPECT_EQ(device->CreateFolder(L"o999", L"X", &id), ORB_E_NOT_FOUND);
  // More than the free space: the device refuses at once.
  EXPECT_EQ(device->CreateObject(folder, L"big", 401, &stream, &bufferSize),
            orb::StatusFromWin32(orb::win32_error::kDiskFull));
}

TEST_F(PortableStoreTest, DeleteAndRename) {
  auto device = Open();
  const std::wstring video = Find(device.get(), L"s10001", L"VIDEO");
  const std::wstring clip = Find(device.get(), video, L"clip.mp4");
  // Refusals come back as S_FALSE, not as errors: a non-empty folder without recursion, a storage
  // even with recursion, and an unknown id alike.
  EXPECT_EQ(device->Delete(video, false), S_FALSE);  // not empty
  EXPECT_EQ(device->Delete(L"s10001", true), S_FALSE);
  EXPECT_EQ(device->Delete(L"o999", false), S_FALSE);

  const struct {
    PortableStore::RenameMode mode;
    bool canRename;
    HRESULT result;
    const wchar_t* stored;  // the clip's name afterwards
  } cases[] = {
      {PortableStore::RenameMode::kCannotRename, false, E_ACCESSDENIED, L"clip.mp4"},
      {PortableStore::RenameMode::kNotTaken, true, S_FALSE, L"clip.mp4"},
      {PortableStore::RenameMode::kStoresOtherName, true, S_OK, L"CLIP~1.VDF"},
      {PortableStore::RenameMode::kRenames, true, S_OK, L"CLIP.VDF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(orb::WideToUtf8(c.stored));
    // The mode is read from the store on each call, so it reaches this already-open connection.
    store_.SetRenameMode(c.mode);
    // Preset to the opposite of the expected value so a call that left it untouched would fail.
    bool canRename = !c.canRename;
    ASSERT_EQ(device->CanRename(clip, &canRename), S_OK);
    EXPECT_EQ(canRename, c.canRename);
    EXPECT_EQ(device->Rename(clip, L"CLIP.VDF"), c.result);
    std::wstring name;
    ASSERT_EQ(device->ReadText(clip, MtpTextProperty::kOriginalFileName, &name), S_OK);  // same identifier
    EXPECT_EQ(name, c.stored);
    // The folder still holds exactly one child, listed under its current name.
    EXPECT_EQ(Names(device.get(), video), std::vector<std::wstring>{c.stored});
    // Restores the name clip.mp4 so the next case starts from it; the next iteration sets its own
    // mode anyway.
    if (c.mode == PortableStore::RenameMode::kStoresOtherName) {
      store_.SetRenameMode(PortableStore::RenameMode::kRenames);
      ASSERT_EQ(device->Rename(clip, L"clip.mp4"), S_OK);
    }
  }
  bool canRename = true;
  // A storage answers CanRename with success but false.
  EXPECT_EQ(device->CanRename(L"s10001", &canRename), S_OK);
  EXPECT_FALSE(canRename);
  // After the loop the clip is named CLIP.VDF; A.txt is taken only in s10001, so the rename inside
  // VIDEO succeeds.
  EXPECT_EQ(device->Rename(clip, L"A.txt"), S_OK);  // a name taken only in another folder
  // Names are unique across files and folders within one parent: a file cannot take the folder
  // name VIDEO.
  EXPECT_EQ(device->Rename(Find(device.get(), L"s10001", L"b.txt"), L"VIDEO"),
            orb::StatusFromWin32(orb::win32_error::kAlreadyExists));

  // A renamed folder keeps its files' identifiers.
  ASSERT_EQ(device->Rename(video, L"MOVIES"), S_OK);
  std::wstring parent;
  ASSERT_EQ(device->ReadText(clip, MtpTextProperty::kParentId, &parent), S_OK);
  EXPECT_EQ(parent, video);
  // The host path follows the renamed folder while the identifier does not change.
  EXPECT_EQ(store_.HostPath(kDevice, clip), dir_.path() / "card" / "MOVIES" / "A.txt");

  // Recursive delete removes the folder and, with it, the clip's identifier.
  ASSERT_EQ(device->Delete(video, true), S_OK);
  EXPECT_EQ(Names(device.get(), L"s10001"), (std::vector<std::wstring>{L"A.txt", L"b.txt"}));
  MtpContentType type{};
  EXPECT_EQ(device->ReadContentType(clip, &type), ORB_E_NOT_FOUND);
  // Every Delete call is recorded in order, refused ones included: the three refusals above, then
  // the successful one.
  EXPECT_EQ(store_.counters().deletes, (std::vector<std::wstring>{video, L"s10001", L"o999", video}));
}

TEST_F(PortableStoreTest, Knobs) {
  std::unique_ptr<IMtpDevice> device;
  // A busy device refuses Open until the flag is cleared.
  store_.SetBusy(kDevice, true);
  EXPECT_EQ(store_.Open(kDevice, MtpAccess::kRead, &device), ORB_E_DEVICE_IN_USE);
  store_.SetBusy(kDevice, false);
  EXPECT_EQ(store_.Open(L"other", MtpAccess::kRead, &device), ORB_E_FILE_NOT_FOUND);
  PortableDeviceDescription locked;
  locked.deviceId = L"locked";
  locked.noAccess = true;
  store_.AddDevice(locked);
  // A device described with noAccess is listed but cannot be opened.
  EXPECT_EQ(store_.Open(L"locked", MtpAccess::kRead, &device), ORB_E_DEVICE_NO_ACCESS);

  // An operation fails after its skipped calls, as often as asked.
  store_.FailOperation(Operation::kOpen, E_OUTOFMEMORY, 1, 1);
  // With one skipped call and one failure, the sequence is S_OK, E_OUTOFMEMORY, then S_OK again.
  EXPECT_EQ(store_.Open(kDevice, MtpAccess::kRead, &device), S_OK);
  EXPECT_EQ(store_.Open(kDevice, MtpAccess::kRead, &device), E_OUTOFMEMORY);
  EXPECT_EQ(store_.Open(kDevice, MtpAccess::kReadWrite, &device), S_OK);
  // Without counts the failure repeats on every call, here twice, until ClearFailures.
  store_.FailOperation(Operation::kReadFunctionalCategory, E_UNEXPECTED);
  MtpFunctionalCategory category{};
  EXPECT_EQ(device->ReadFunctionalCategory(L"s10001", &category), E_UNEXPECTED);
  EXPECT_EQ(device->ReadFunctionalCategory(L"s10001", &category), E_UNEXPECTED);
  store_.ClearFailures();
  EXPECT_EQ(device->ReadFunctionalCategory(L"s10001", &category), S_OK);

  // The buffer size is reported by CreateObject; the first 2 writes come back busy, and a write
  // that would take the total past 5 bytes fails with E_ABORT.
  store_.SetBufferSize(7);
  store_.SetBusyWrites(2);
  store_.SetWriteFailure(5, E_ABORT);
  std::unique_ptr<IMtpStream> stream;
  std::uint32_t bufferSize = 0;
  ASSERT_EQ(device->CreateObject(L"s10001", L"n.bin", 6, &stream, &bufferSize), S_OK);
  EXPECT_EQ(bufferSize, 7u);
  // Preset to 9 so the check below shows a busy write reports 0 bytes written.
  std::uint32_t written = 9;
  EXPECT_EQ(stream->Write("abc", 3, &written), ORB_E_BUSY);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(stream->Write("abc", 3, &written), ORB_E_BUSY);
  EXPECT_EQ(stream->Write("abc", 3, &written), S_OK);
  // 3 bytes are in; 3 more would make 6 > 5, so it fails, while 1 more makes 4 and passes.
  EXPECT_EQ(stream->Write("def", 3, &written), E_ABORT);  // would pass 5 bytes
  EXPECT_EQ(stream->Write("d", 1, &written), S_OK);
  EXPECT_EQ(stream->Write("", 0, &written), S_OK);
  stream.reset();
  // Released without Commit, the object never becomes visible.
  EXPECT_EQ(Find(device.get(), L"s10001", L"n.bin"), L"");

  const PortableStore::Counters counters = store_.counters();
  EXPECT_EQ(counters.listDevices, 0);
  // Six Open calls, failed ones counted: busy, unknown, no access, and the three after
  // FailOperation; only one asked for read-write.
  EXPECT_EQ(counters.opens, 6);
  EXPECT_EQ(counters.readWriteOpens, 1);
  // Only accepted writes are recorded, with their sizes: the busy ones are counted apart, and the
  // aborted one appears in neither.
  EXPECT_EQ(counters.writes, (std::vector<std::uint32_t>{3, 1, 0}));
  EXPECT_EQ(counters.busyWrites, 2);
  EXPECT_EQ(counters.objectsCreated, 1);
  EXPECT_EQ(counters.commits, 0);
  store_.ResetCounters();
  EXPECT_EQ(store_.counters().opens, 0);
}

}  // namespace
