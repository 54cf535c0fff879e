// The libmtp back end over fake system calls: identifiers, a device held
// by another program or closed to this user, storages and objects, and
// objects that a failed, cancelled or renamed send would leave behind.
#include "device/mtp_device_posix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using namespace orb::device;

// Vendor id given to the fixture's handheld and to the extra devices at addresses 8 and 9, so the
// back end sees several products of one vendor.
constexpr std::uint16_t kMaker = 0x7A11;

// One object on the fake device: the metadata the connection reports and the bytes it holds. Add
// sets info.size from the data, but Send sets it to the announced size before any byte arrives, so
// after a failed send the size and data.size() differ.
struct FakeObject {
  MtpObjectInfo info;
  std::string data;
};

// One device: what USB and libmtp show of it, its storages and objects,
// and knobs for the ways a real device fails.
struct FakeDevice {
  // What DetectMtp reports for this device. MakeDevice gives raw and node the same address, and
  // FakeCalls::Find looks devices up by node.address only.
  MtpRawDevice raw;
  // What ListUsb reports. A test may change its port or bus so that the sysfs view no longer
  // matches libmtp's.
  UsbDeviceNode node;
  // When false, DetectMtp leaves this device out while ListUsb still lists its node.
  bool seenByLibmtp = true;
  // Returned by FakeCalls::TryClaim for this device's node.
  UsbClaim claim = UsbClaim::kFree;
  // A failing value makes FakeCalls::Open return it without creating a connection and without
  // counting an open.
  HRESULT openResult = S_OK;
  std::string model = "ZELK-1000";
  // Each entry reads as id, capacity, free space, access capability and description, as
  // StoragesFoldersAndFiles shows: storage 0x10001 has 8000 capacity and 5000 free, and 0x20001
  // answers access capability 1.
  std::vector<MtpStorageInfo> storages = {{0x10001, 8000, 5000, 0, "Internal"}, {0x20001, 4000, 100, 1, "Card"}};
  // Keyed by handle, so the map's order makes Children answer in creation order and makes rbegin()
  // the newest object.
  std::map<std::uint32_t, FakeObject> objects;
  // Handles start at 100, so the first Add gives Id(100) == "o64".
  std::uint32_t nextId = 100;
  // Knobs.
  std::uint64_t sendFailsAfter = UINT64_MAX;  // bytes after which the data phase fails
  // Used by both CreateFolder and Send: when non-empty, it is stored in place of whatever name was
  // asked for.
  std::string storesNamesAs;                  // a device that stores another name
  // Read by CanRename. When false, Rename also fails with E_FAIL.
  bool canRename = true;
  // When non-empty, a successful Rename stores this name instead of the requested one.
  std::string renameStoresAs;
  // Counters.
  int opens = 0;
  // Handles in the order Delete removed them. A Delete of an unknown handle adds nothing.
  std::vector<std::uint32_t> deleted;

  // Gives each new object the next handle and returns it. Parent 0 puts the object at the top of
  // its storage, as the tests use it. Size comes from data, so a folder or an object made without
  // data has size 0.
  std::uint32_t Add(std::uint32_t storage, std::uint32_t parent, const std::string& name, bool folder,
                    const std::string& data = "") {
    const std::uint32_t id = nextId++;
    // Aggregate order of MtpObjectInfo here: id, parent, storage, name, size, folder flag.
    objects[id] = {{id, parent, storage, name, data.size(), folder}, data};
    return id;
  }
};

// Builds a device on bus 1 whose libmtp view and sysfs node agree on address, vendor and product.
// An mtpInterface of -1 marks a node without an MTP interface, as ReadUsbDevices reports for such
// devices.
FakeDevice MakeDevice(std::uint32_t address, std::uint16_t vendor, std::uint16_t product, const char* serial,
                      const char* port, int mtpInterface = 0) {
  FakeDevice d;
  d.raw = {1, address, vendor, product};
  d.node.bus = 1;
  d.node.address = address;
  d.node.vendorId = vendor;
  d.node.productId = product;
  d.node.serial = serial;
  d.node.port = port;
  d.node.mtpInterface = mtpInterface;
  return d;
}

// A libmtp connection that reads and changes the FakeDevice it was opened on directly, so every
// send, delete and rename shows in device() at once.
class FakeConnection : public IMtpConnection {
 public:
  explicit FakeConnection(FakeDevice& d) : d_(d) {}
  HRESULT ModelName(std::string* model) override {
    *model = d_.model;
    return S_OK;
  }
  HRESULT Storages(std::vector<MtpStorageInfo>* storages) override {
    *storages = d_.storages;
    return S_OK;
  }
  // Appends, without clearing, every object whose storage and parent match, in ascending handle
  // order. A parent of 0 asks for the top of the storage.
  HRESULT Children(std::uint32_t storage, std::uint32_t parent, std::vector<MtpObjectInfo>* children) override {
    for (const auto& [id, o] : d_.objects) {
      if (o.info.storage == storage && o.info.parent == parent) children->push_back(o.info);
    }
    return S_OK;
  }
  // An unknown handle answers ORB_E_NOT_FOUND and leaves object untouched.
  HRESULT Object(std::uint32_t id, MtpObjectInfo* object) override {
    const auto it = d_.objects.find(id);
    if (it == d_.objects.end()) return ORB_E_NOT_FOUND;
    *object = it->second.info;
    return S_OK;
  }
  // Never fails. The folder is stored under storesNamesAs when that is set, which lets a test see
  // whether the back end checks the name it got back.
  HRESULT CreateFolder(std::uint32_t storage, std::uint32_t parent, const std::string& name,
                       std::uint32_t* id) override {
    *id = d_.Add(storage, parent, d_.storesNamesAs.empty() ? name : d_.storesNamesAs, true);
    return S_OK;
  }
  // As MTP does: the object exists once its description is sent, before
  // the data.
  HRESULT Send(std::uint32_t storage, std::uint32_t parent, const std::string& name, std::uint64_t size,
               const Source& source, std::uint32_t* id) override {
    *id = d_.Add(storage, parent, d_.storesNamesAs.empty() ? name : d_.storesNamesAs, false);
    FakeObject& o = d_.objects[*id];
    // The announced size is recorded before any data, so a partial object still reports the full
    // size.
    o.info.size = size;
    // Pulls from source until size bytes are held. With size 0 the loop never runs and the empty
    // object is complete.
    while (o.data.size() < size) {
      // Checked before each chunk against the bytes already stored. With sendFailsAfter 1000 and
      // size 3000, one 1000-byte chunk is taken, then 1000 >= 1000 returns E_FAIL. The partial
      // object is left in objects for the back end to remove.
      if (o.data.size() >= d_.sendFailsAfter) return E_FAIL;
      unsigned char chunk[1000];
      // At most 1000 bytes per pull, so a size of 2500 is asked for as 1000, 1000 and 500.
      const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(sizeof chunk, size - o.data.size()));
      std::uint32_t got = 0;
      const HRESULT hr = source(chunk, wanted, &got);
      // Bytes the source delivered are kept even when it reports failure, so a stopped transfer
      // leaves a short object behind.
      o.data.append(reinterpret_cast<const char*>(chunk), got);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }
  // Copies the object's bytes and hands them to sink in 700-byte pieces, so 2000 bytes go as 700,
  // 700 and 600. The first failing sink result ends the loop and is returned. An unknown handle
  // throws from at().
  HRESULT Receive(std::uint32_t id, const Sink& sink) override {
    const std::string data = d_.objects.at(id).data;
    for (std::size_t at = 0; at < data.size(); at += 700) {
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(700, data.size() - at));
      const HRESULT hr = sink(reinterpret_cast<const unsigned char*>(data.data() + at), n);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }
  // Unknown handles answer E_FAIL. Only real removals are recorded in deleted.
  HRESULT Delete(std::uint32_t id) override {
    if (d_.objects.erase(id) == 0) return E_FAIL;
    d_.deleted.push_back(id);
    return S_OK;
  }
  // Answers the device-wide knob for every object.
  HRESULT CanRename(const MtpObjectInfo&, bool* canRename) override {
    *canRename = d_.canRename;
    return S_OK;
  }
  // Fails when canRename is off. Otherwise it stores renameStoresAs if that is set, so a read-back
  // shows a name other than the one asked for. An unknown handle throws from at().
  HRESULT Rename(const MtpObjectInfo& object, const std::string& name) override {
    if (!d_.canRename) return E_FAIL;
    d_.objects.at(object.id).info.name = d_.renameStoresAs.empty() ? name : d_.renameStoresAs;
    return S_OK;
  }

 private:
  FakeDevice& d_;
};

// The system calls the libmtp back end makes, answered from devices. Tests reach each device's
// knobs through Find or device().
class FakeCalls : public IMtpSystemCalls {
 public:
  // Counts each call, so a test can tell whether the back end ran libmtp's detection. Only devices
  // with seenByLibmtp are appended.
  HRESULT DetectMtp(std::vector<MtpRawDevice>* out) override {
    ++detects;
    for (const FakeDevice& d : devices) {
      if (d.seenByLibmtp) out->push_back(d.raw);
    }
    return S_OK;
  }
  // Every device's node, whether libmtp sees it or not.
  HRESULT ListUsb(std::vector<UsbDeviceNode>* out) override {
    for (const FakeDevice& d : devices) out->push_back(d.node);
    return S_OK;
  }
  // Looks the device up by the node's address and answers its claim. Throws for an unknown
  // address.
  UsbClaim TryClaim(const UsbDeviceNode& node) override { return Find(node.address).claim; }
  // Finds the device by libmtp's address. The new connection refers to that element of devices.
  HRESULT Open(const MtpRawDevice& raw, std::unique_ptr<IMtpConnection>* connection) override {
    FakeDevice& d = Find(raw.address);
    if (FAILED(d.openResult)) return d.openResult;
    ++d.opens;
    *connection = std::make_unique<FakeConnection>(d);
    return S_OK;
  }
  // Returns the first device whose sysfs node has this address. Bus and port are not compared, and
  // std::runtime_error is thrown when nothing matches.
  FakeDevice& Find(std::uint32_t address) {
    for (FakeDevice& d : devices) {
      if (d.node.address == address) return d;
    }
    throw std::runtime_error("no such device");
  }

  // Public, so tests can add, change or clear devices between calls.
  std::vector<FakeDevice> devices;
  int detects = 0;
};

// The identifier ListDevices gives the fixture's device: vendor and product in lowercase hex, then
// the serial. A device without a serial gets its port after "@" instead, as
// DevicesAndTheirIdentifiers expects.
const std::wstring kHandheld = L"usb:7a11:0390:KVX0042";

// Each test starts with one handheld (address 5, port 1-2, serial KVX0042) and a back end built
// over calls.
class MtpBackendTest : public ::testing::Test {
 protected:
  MtpBackendTest() { calls.devices.push_back(MakeDevice(5, kMaker, 0x0390, "KVX0042", "1-2")); }
  // The fixture's handheld. Tests that add more devices work on calls.devices directly.
  FakeDevice& device() { return calls.devices[0]; }

  // Opens the fixture's handheld read-write. A failure is reported through EXPECT_EQ and the
  // result is then null.
  std::unique_ptr<IMtpDevice> Open() {
    std::unique_ptr<IMtpDevice> d;
    EXPECT_EQ(backend->Open(kHandheld, MtpAccess::kReadWrite, &d), S_OK);
    return d;
  }
  // Collects the children of parent in pages of up to 10 until Next stops answering S_OK. A failed
  // EnumChildren leaves the result empty.
  static std::vector<std::wstring> Children(IMtpDevice& d, const std::wstring& parent) {
    std::unique_ptr<IMtpObjectList> list;
    EXPECT_EQ(d.EnumChildren(parent, &list), S_OK);
    std::vector<std::wstring> ids;
    if (list != nullptr) {
      while (list->Next(10, &ids) == S_OK) {
      }
    }
    return ids;
  }
  // Object handles as the back end names them: "o" followed by the handle in uppercase hex, so 100
  // becomes "o64". Storages appear as "s" followed by their id, such as s10001.
  static std::wstring Id(std::uint32_t handle) {
    wchar_t text[16];
    std::swprintf(text, 16, L"o%X", handle);
    return text;
  }

  // Declared before backend so it is built first and destroyed last, since the back end is made
  // over it.
  FakeCalls calls;
  std::unique_ptr<IMtpBackend> backend = NewLibmtpBackend(calls);
};

TEST_F(MtpBackendTest, DevicesAndTheirIdentifiers) {
  calls.devices.push_back(MakeDevice(6, 0x18D1, 0x4EE1, "", "1-4"));                 // a phone, free
  calls.devices.push_back(MakeDevice(7, 0x04E8, 0x6860, "R58", "1-5"));              // a phone, held
  calls.devices.back().claim = UsbClaim::kHeld;
  calls.devices.push_back(MakeDevice(8, kMaker, 0x0391, "Q9", "2-1"));               // closed to this user,
  calls.devices.back().seenByLibmtp = false;                                         // so libmtp missed it
  calls.devices.back().claim = UsbClaim::kNoAccess;
  calls.devices.push_back(MakeDevice(9, kMaker, 0x0392, "", "2-2", -1));             // drives, not MTP
  calls.devices.back().seenByLibmtp = false;
  std::vector<std::wstring> ids;
  ASSERT_EQ(backend->ListDevices(&ids), S_OK);
  // The held phone at address 7 is left out. The device closed to this user is listed although
  // libmtp missed it. The unseen device without an MTP interface is not listed. The phone without
  // a serial is named by vendor, product and port.
  EXPECT_EQ(ids, (std::vector<std::wstring>{kHandheld, L"usb:18d1:4ee1@1-4", L"usb:7a11:0391:Q9"}));
  // A null list is refused. The detection count below shows it is refused before libmtp is asked.
  EXPECT_EQ(backend->ListDevices(nullptr), E_POINTER);
  EXPECT_EQ(calls.detects, 1);
  // Opening finds the device through sysfs: libmtp's detection probes every
  // unknown USB device and is not asked again; a device that only libmtp
  // shows is still found.
  std::unique_ptr<IMtpDevice> d;
  EXPECT_EQ(backend->Open(kHandheld, MtpAccess::kRead, &d), S_OK);
  EXPECT_EQ(calls.detects, 1);
  d.reset();
  // Moves the phone's sysfs node away, so its port-based identifier no longer finds it through
  // sysfs.
  calls.devices[1].node.port = "gone-from-sysfs";
  calls.devices[1].node.bus = 99;
  // The bus1.6 form names libmtp's bus 1 and address 6, so the device is found through detection,
  // which raises the count to 2.
  EXPECT_EQ(backend->Open(L"usb:18d1:4ee1@bus1.6", MtpAccess::kRead, &d), S_OK);
  EXPECT_EQ(calls.detects, 2);

  // With no devices at all, listing succeeds with an empty list.
  calls.devices.clear();
  ids.clear();
  EXPECT_EQ(backend->ListDevices(&ids), S_OK);
  EXPECT_TRUE(ids.empty());
}

TEST_F(MtpBackendTest, OpeningNamesWhyAHandheldCannotBeUsed) {
  struct Case {
    const char* what;
    UsbClaim claim;
    HRESULT openResult;
    HRESULT want;
  } cases[] = {
      {"free", UsbClaim::kFree, S_OK, S_OK},
      {"held by another program", UsbClaim::kHeld, S_OK, ORB_E_DEVICE_IN_USE},
      {"closed to this user", UsbClaim::kNoAccess, S_OK, ORB_E_DEVICE_NO_ACCESS},
      {"unplugged meanwhile", UsbClaim::kGone, S_OK, ORB_E_NO_DEVICE},
      {"libmtp fails on a free device", UsbClaim::kFree, E_FAIL, E_FAIL},
  };
  // Each case reuses the fixture's handheld, changing only its claim and libmtp's open result.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device().claim = c.claim;
    device().openResult = c.openResult;
    std::unique_ptr<IMtpDevice> d;
    EXPECT_EQ(backend->Open(kHandheld, MtpAccess::kRead, &d), c.want);
    // A device is handed out exactly when opening succeeds.
    EXPECT_EQ(d != nullptr, c.want == S_OK);
  }
  // Claimed by another program between the claim and libmtp's opening.
  class Racing : public FakeCalls {
   public:
    // The first claim finds the device free and every later claim finds it held.
    UsbClaim TryClaim(const UsbDeviceNode&) override { return tries++ == 0 ? UsbClaim::kFree : UsbClaim::kHeld; }
    int tries = 0;
  } racing;
  // Racing keeps its own copies of the devices, so the fixture's device is untouched.
  racing.devices = calls.devices;
  racing.devices[0].claim = UsbClaim::kFree;
  racing.devices[0].openResult = E_FAIL;
  std::unique_ptr<IMtpDevice> d;
  // libmtp fails on the free device, yet the back end reports the device in use. It can only learn
  // that from a second claim made after the failure.
  EXPECT_EQ(NewLibmtpBackend(racing)->Open(kHandheld, MtpAccess::kRead, &d), ORB_E_DEVICE_IN_USE);
  // Vendor and product match but the serial does not, so no device is found.
  EXPECT_EQ(backend->Open(L"usb:7a11:0390:OTHER", MtpAccess::kRead, &d), ORB_E_NO_DEVICE);
}

TEST_F(MtpBackendTest, StoragesFoldersAndFiles) {
  // Handles 100 and 101: a folder at the top of storage 0x10001 and a 10-byte file inside it.
  const std::uint32_t video = device().Add(0x10001, 0, "VIDEO", true);
  const std::uint32_t clip = device().Add(0x10001, video, "CLIP.VDF", false, "0123456789");
  auto d = Open();
  // DEVICE is the root object. Its children are the storages, in their order.
  EXPECT_EQ(Children(*d, L"DEVICE"), (std::vector<std::wstring>{L"s10001", L"s20001"}));
  EXPECT_EQ(Children(*d, L"s10001"), std::vector<std::wstring>{Id(video)});
  EXPECT_EQ(Children(*d, Id(video)), std::vector<std::wstring>{Id(clip)});
  // A file has no children, but listing it still succeeds.
  EXPECT_TRUE(Children(*d, Id(clip)).empty());

  std::wstring text;
  EXPECT_EQ(d->ReadText(L"DEVICE", MtpTextProperty::kModel, &text), S_OK);
  EXPECT_EQ(text, L"ZELK-1000");
  EXPECT_EQ(d->ReadText(Id(clip), MtpTextProperty::kOriginalFileName, &text), S_OK);
  EXPECT_EQ(text, L"CLIP.VDF");
  // Parents run upward from file to folder to storage to DEVICE.
  EXPECT_EQ(d->ReadText(Id(clip), MtpTextProperty::kParentId, &text), S_OK);
  EXPECT_EQ(text, Id(video));
  EXPECT_EQ(d->ReadText(Id(video), MtpTextProperty::kParentId, &text), S_OK);
  EXPECT_EQ(text, L"s10001");
  EXPECT_EQ(d->ReadText(L"s10001", MtpTextProperty::kParentId, &text), S_OK);
  EXPECT_EQ(text, L"DEVICE");

  std::uint64_t n = 0;
  EXPECT_EQ(d->ReadNumber(L"s10001", MtpNumberProperty::kCapacity, &n), S_OK);
  EXPECT_EQ(n, 8000u);
  EXPECT_EQ(d->ReadNumber(L"s10001", MtpNumberProperty::kFreeSpace, &n), S_OK);
  EXPECT_EQ(n, 5000u);
  EXPECT_EQ(d->ReadNumber(L"s20001", MtpNumberProperty::kAccessCapability, &n), S_OK);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(d->ReadNumber(Id(clip), MtpNumberProperty::kSize, &n), S_OK);
  EXPECT_EQ(n, 10u);
  // Storage numbers are not answered for ordinary objects.
  EXPECT_EQ(d->ReadNumber(Id(clip), MtpNumberProperty::kCapacity, &n), ORB_E_NOT_FOUND);

  MtpContentType type;
  // A storage counts as a functional object, a folder as a folder, and a file as other.
  EXPECT_EQ(d->ReadContentType(L"s20001", &type), S_OK);
  EXPECT_EQ(type, MtpContentType::kFunctionalObject);
  EXPECT_EQ(d->ReadContentType(Id(video), &type), S_OK);
  EXPECT_EQ(type, MtpContentType::kFolder);
  EXPECT_EQ(d->ReadContentType(Id(clip), &type), S_OK);
  EXPECT_EQ(type, MtpContentType::kOther);

  // Only storages have a functional category; ordinary objects answer as a
  // real device does.
  MtpFunctionalCategory category;
  EXPECT_EQ(d->ReadFunctionalCategory(L"s10001", &category), S_OK);
  EXPECT_EQ(category, MtpFunctionalCategory::kStorage);
  EXPECT_EQ(d->ReadFunctionalCategory(Id(video), &category), ORB_E_NOT_FOUND);
  EXPECT_EQ(d->ReadFunctionalCategory(Id(clip), &category), ORB_E_NOT_FOUND);
  // An unknown storage id, an unknown handle and an id in neither form all answer ORB_E_NOT_FOUND.
  EXPECT_EQ(d->ReadFunctionalCategory(L"s30001", &category), ORB_E_NOT_FOUND);
  EXPECT_EQ(d->ReadContentType(Id(999), &type), ORB_E_NOT_FOUND);
  EXPECT_EQ(d->ReadContentType(L"x1", &type), ORB_E_NOT_FOUND);
}

TEST_F(MtpBackendTest, AFolderWhoseNameTheDeviceChangedIsNotKept) {
  auto d = Open();
  std::wstring id;
  // The new folder lands at the top of the storage. The fixture starts with no objects.
  ASSERT_EQ(d->CreateFolder(L"s10001", L"VIDEO", &id), S_OK);
  EXPECT_EQ(Children(*d, L"s10001"), std::vector<std::wstring>{id});
  // A null id pointer is refused and creates nothing: the count below leaves only VIDEO.
  EXPECT_EQ(d->CreateFolder(L"s10001", L"x", nullptr), E_POINTER);

  // From here on, the device stores every new name as "video".
  device().storesNamesAs = "video";
  std::wstring other;
  // The folder came back under another name, so it is deleted again and the creation is reported
  // as failed. Only the first VIDEO remains.
  EXPECT_EQ(d->CreateFolder(id, L"SUB", &other), ORB_E_TARGET_NOT_CREATED);
  EXPECT_EQ(device().objects.size(), 1u);
}

TEST_F(MtpBackendTest, AWrittenObjectExistsOnceCommitted) {
  const std::uint32_t video = device().Add(0x10001, 0, "VIDEO", true);
  // 2500 bytes cycling through the lowercase alphabet, so misplaced bytes show in the comparison.
  std::string data(2500, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  auto d = Open();
  std::unique_ptr<IMtpStream> stream;
  std::uint32_t buffer = 0;
  ASSERT_EQ(d->CreateObject(Id(video), L"CLIP.VDF", data.size(), &stream, &buffer), S_OK);
  // The buffer size reported for a libmtp stream is kMtpTransferSize.
  EXPECT_EQ(buffer, kMtpTransferSize);
  // No handle is known before Commit.
  EXPECT_EQ(stream->ObjectId(), L"");
  // The 2500 bytes are written as 700, 700, 700 and 400.
  for (std::size_t at = 0; at < data.size(); at += 700) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(700, data.size() - at));
    std::uint32_t written = 0;
    ASSERT_EQ(stream->Write(data.data() + at, n, &written), S_OK);
    EXPECT_EQ(written, n);
  }
  // Starts at 1, so the check below shows that a zero-byte write reports 0 written.
  std::uint32_t written = 1;
  EXPECT_EQ(stream->Write(data.data(), 0, &written), S_OK);  // the copy loop's last write
  EXPECT_EQ(written, 0u);
  // Commit ends the transfer. Only after it does ObjectId answer.
  ASSERT_EQ(stream->Commit(), S_OK);
  const std::wstring id = stream->ObjectId();
  stream.reset();
  ASSERT_EQ(Children(*d, Id(video)), std::vector<std::wstring>{id});
  std::wstring name;
  EXPECT_EQ(d->ReadText(id, MtpTextProperty::kOriginalFileName, &name), S_OK);
  EXPECT_EQ(name, L"CLIP.VDF");
  // The newest object in the fake holds exactly the bytes written.
  EXPECT_EQ(device().objects.rbegin()->second.data, data);

  // An empty object too, at the top of a storage.
  ASSERT_EQ(d->CreateObject(L"s10001", L"EMPTY", 0, &stream, &buffer), S_OK);
  EXPECT_EQ(stream->Commit(), S_OK);
  EXPECT_EQ(device().objects.rbegin()->second.info.parent, 0u);
}

TEST_F(MtpBackendTest, AFailedOrStoppedWriteLeavesNoObject) {
  // 3000 bytes, written in 700-byte steps.
  const std::string data(3000, 'x');
  struct Case {
    const char* what;
    std::uint64_t failsAfter;
    const char* storesAs;
    std::size_t bytes;  // written before the end
    int end;            // 0 Commit, 1 Revert, 2 released without either
    // The result Commit must give, checked only when end is 0.
    HRESULT commit;
  } cases[] = {
      {"the device fails after 1000 bytes", 1000, "", 3000, 0, E_FAIL},
      {"stopped in the middle", UINT64_MAX, "", 1400, 1, S_OK},
      {"every byte sent, then reverted", UINT64_MAX, "", 3000, 1, S_OK},
      {"released in the middle", UINT64_MAX, "", 1400, 2, S_OK},
      {"released before any byte", UINT64_MAX, "", 0, 2, S_OK},
      {"committed short", UINT64_MAX, "", 1400, 0, E_FAIL},
      {"the device stored another name", UINT64_MAX, "clip.vdf", 3000, 0, ORB_E_TARGET_NOT_CREATED},
  };
  // Each case starts from an empty device and a fresh opening. Handles keep growing across cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device().objects.clear();
    device().sendFailsAfter = c.failsAfter;
    device().storesNamesAs = c.storesAs;
    auto d = Open();
    std::unique_ptr<IMtpStream> stream;
    std::uint32_t buffer = 0;
    ASSERT_EQ(d->CreateObject(L"s10001", L"CLIP.VDF", data.size(), &stream, &buffer), S_OK);
    HRESULT last = S_OK;
    // Writes stop at c.bytes or at the first failure: 1400 bytes go as two writes of 700, and 0
    // bytes as none.
    for (std::size_t at = 0; at < c.bytes && SUCCEEDED(last); at += 700) {
      std::uint32_t written = 0;
      last = stream->Write(data.data() + at, static_cast<std::uint32_t>(std::min<std::size_t>(700, c.bytes - at)),
                           &written);
    }
    // Only the case with a failing device checks the last write, which must be the refused one.
    if (c.failsAfter != UINT64_MAX) {
      EXPECT_EQ(last, E_FAIL);  // the write that the device refused
    }
    if (c.end == 0) {
      EXPECT_EQ(stream->Commit(), c.commit);
    } else if (c.end == 1) {
      EXPECT_EQ(stream->Revert(), S_OK);
    }
    // Releasing the stream after Commit, Revert or neither must leave no object: the partial,
    // reverted or misnamed object has been deleted.
    stream.reset();
    EXPECT_TRUE(device().objects.empty());
  }
}

TEST_F(MtpBackendTest, MoreBytesThanAnnouncedAreRefused) {
  auto d = Open();
  std::unique_ptr<IMtpStream> stream;
  std::uint32_t buffer = 0;
  ASSERT_EQ(d->CreateObject(L"s10001", L"A", 4, &stream, &buffer), S_OK);
  std::uint32_t written = 0;
  // Five bytes into a four-byte object are refused whole, so the following four-byte write still
  // fits and Commit succeeds.
  EXPECT_EQ(stream->Write("12345", 5, &written), E_INVALIDARG);
  EXPECT_EQ(stream->Write("1234", 4, &written), S_OK);
  EXPECT_EQ(stream->Commit(), S_OK);
}

TEST_F(MtpBackendTest, ReadingAnObject) {
  std::string data(2000, '\0');
  // Byte i holds i*7 cut to a char, so neighbouring positions differ.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  const std::uint32_t clip = device().Add(0x10001, 0, "CLIP.VDF", false, data);
  const std::uint32_t folder = device().Add(0x10001, 0, "VIDEO", true);
  auto d = Open();
  std::unique_ptr<IMtpStream> stream;
  std::uint32_t buffer = 0;
  // A folder has no data to read.
  EXPECT_EQ(d->OpenObject(Id(folder), &stream, &buffer), E_INVALIDARG);
  ASSERT_EQ(d->OpenObject(Id(clip), &stream, &buffer), S_OK);
  std::string got;
  char chunk[300];
  std::uint32_t read = 0;
  // Reads of 300 bytes until one returns 0: 2000 bytes come as six reads of 300, one of 200, then
  // 0.
  do {
    ASSERT_EQ(stream->Read(chunk, sizeof chunk, &read), S_OK);
    got.append(chunk, read);
  } while (read != 0);
  EXPECT_EQ(got, data);
  // Commit on a reading stream also succeeds.
  EXPECT_EQ(stream->Commit(), S_OK);

  // Released after the first bytes: the transfer ends, nothing waits.
  ASSERT_EQ(d->OpenObject(Id(clip), &stream, &buffer), S_OK);
  ASSERT_EQ(stream->Read(chunk, 10, &read), S_OK);
  EXPECT_EQ(read, 10u);
  stream.reset();
}

TEST_F(MtpBackendTest, DeletingAFolderDeletesItsChildrenFirst) {
  // Handles 100 to 103: VIDEO holds SUB and B, and SUB holds A.
  const std::uint32_t top = device().Add(0x10001, 0, "VIDEO", true);
  const std::uint32_t sub = device().Add(0x10001, top, "SUB", true);
  const std::uint32_t a = device().Add(0x10001, sub, "A", false, "a");
  const std::uint32_t b = device().Add(0x10001, top, "B", false, "b");
  auto d = Open();
  // Without recursion, a folder with children is refused and nothing is removed.
  EXPECT_EQ(d->Delete(Id(top), false), E_ACCESSDENIED);
  EXPECT_TRUE(device().deleted.empty());
  EXPECT_EQ(d->Delete(Id(top), true), S_OK);
  // Depth first, each folder after its children, siblings in handle order: A, then SUB, then B,
  // then VIDEO.
  EXPECT_EQ(device().deleted, (std::vector<std::uint32_t>{a, sub, b, top}));
  EXPECT_TRUE(device().objects.empty());
  // The folder is gone, so a second delete finds nothing.
  EXPECT_EQ(d->Delete(Id(top), true), ORB_E_NOT_FOUND);
}

TEST_F(MtpBackendTest, RenamingTellsWhatTheDeviceStored) {
  // A file already on the device, whose name the test replaces.
  const std::uint32_t file = device().Add(0x10001, 0, "~ORBDL.TMP", false, "x");
  auto d = Open();
  bool can = false;
  EXPECT_EQ(d->CanRename(Id(file), &can), S_OK);
  EXPECT_TRUE(can);
  // The name read back is the one stored.
  EXPECT_EQ(d->Rename(Id(file), L"CLIP.VDF"), S_OK);
  EXPECT_EQ(device().objects.at(file).info.name, "CLIP.VDF");
  std::wstring name;
  EXPECT_EQ(d->ReadText(Id(file), MtpTextProperty::kOriginalFileName, &name), S_OK);
  EXPECT_EQ(name, L"CLIP.VDF");

  device().renameStoresAs = "clip.vdf";
  // The device stores a name other than the one asked for, and Rename reports this with S_FALSE.
  EXPECT_EQ(d->Rename(Id(file), L"CLIP2.VDF"), S_FALSE);
  device().canRename = false;
  EXPECT_EQ(d->CanRename(Id(file), &can), S_OK);
  EXPECT_FALSE(can);
  // With renaming off, the device's E_FAIL passes through.
  EXPECT_EQ(d->Rename(Id(file), L"CLIP3.VDF"), E_FAIL);
}

TEST_F(MtpBackendTest, AStreamStillHeldServesTheNextOpening) {
  auto d = Open();
  std::unique_ptr<IMtpStream> stream;
  std::uint32_t buffer = 0;
  ASSERT_EQ(d->CreateObject(L"s10001", L"A", 4, &stream, &buffer), S_OK);
  // The device object is released while its stream still holds the connection.
  d.reset();
  // This process holds the interface now: the claim would call that "held".
  device().claim = UsbClaim::kHeld;
  // The second opening reuses that connection: libmtp was opened only once.
  auto again = Open();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(device().opens, 1);
  std::vector<std::wstring> ids;
  // The device is still listed although its claim now says held.
  EXPECT_EQ(backend->ListDevices(&ids), S_OK);
  EXPECT_EQ(ids, std::vector<std::wstring>{kHandheld});
  // During the transfer the device takes no other question.
  std::uint64_t n = 0;
  // ReadNumber answers ORB_E_BUSY while the write is open and works again after Commit.
  EXPECT_EQ(again->ReadNumber(L"s10001", MtpNumberProperty::kFreeSpace, &n), ORB_E_BUSY);
  std::uint32_t written = 0;
  ASSERT_EQ(stream->Write("abcd", 4, &written), S_OK);
  ASSERT_EQ(stream->Commit(), S_OK);
  EXPECT_EQ(again->ReadNumber(L"s10001", MtpNumberProperty::kFreeSpace, &n), S_OK);
  stream.reset();
  again.reset();
  // All released: the next opening asks the USB layer again.
  std::unique_ptr<IMtpDevice> d3;
  // With the claim still held and no stream left, opening reports the device in use.
  EXPECT_EQ(backend->Open(kHandheld, MtpAccess::kRead, &d3), ORB_E_DEVICE_IN_USE);
}

// The USB devices as sysfs lays them out, and which interface is MTP.
TEST(ReadUsbDevices, DevicesAndTheirMtpInterfaces) {
  // A temporary directory laid out like sysfs.
  orb::test::TempDir sysfs;
  // Writes one attribute file, creating its directories first.
  auto put = [&](const std::string& file, const std::string& text) {
    std::filesystem::create_directories((sysfs.path() / file).parent_path());
    sysfs.Write(file, text);
  };
  // A device directory with the attributes the reader takes. The serial file is written only when
  // serial is not null.
  auto device = [&](const std::string& name, const std::string& busnum, const std::string& devnum,
                    const std::string& vendor, const std::string& product, const char* serial) {
    put(name + "/busnum", busnum + "\n");
    put(name + "/devnum", devnum + "\n");
    put(name + "/idVendor", vendor + "\n");
    put(name + "/idProduct", product + "\n");
    if (serial != nullptr) put(name + "/serial", std::string(serial) + "\n");
  };
  // An interface directory inside a device. The interface text file is optional too.
  auto interface = [&](const std::string& name, const char* number, const char* cls, const char* text) {
    put(name + "/bInterfaceNumber", std::string(number) + "\n");
    put(name + "/bInterfaceClass", std::string(cls) + "\n");
    if (text != nullptr) put(name + "/interface", std::string(text) + "\n");
  };
  device("1-2", "1", "5", "7a11", "0390", "KVX0042");
  interface("1-2/1-2:1.0", "00", "08", nullptr);  // mass storage
  interface("1-2/1-2:1.1", "01", "06", "Still Image");
  device("1-4.3", "1", "12", "18d1", "4ee1", nullptr);
  interface("1-4.3/1-4.3:1.0", "00", "ff", "MTP");  // a phone: vendor class, called MTP
  // An empty serial file.
  device("2-1", "2", "3", "046d", "c52b", "");
  interface("2-1/2-1:1.0", "00", "03", nullptr);
  device("usb1", "1", "1", "1d6b", "0002", nullptr);  // root hub
  put("1-9/busnum", "1\n");                   // half gone
  std::vector<UsbDeviceNode> nodes;
  ASSERT_EQ(ReadUsbDevices(sysfs.path().string(), &nodes), S_OK);
  // Only 1-2, 1-4.3 and 2-1 come back, in that order. The root hub and the directory with busnum
  // alone are left out.
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].port, "1-2");
  EXPECT_EQ(nodes[0].bus, 1u);
  EXPECT_EQ(nodes[0].address, 5u);
  EXPECT_EQ(nodes[0].vendorId, 0x7A11);
  EXPECT_EQ(nodes[0].productId, 0x0390);
  EXPECT_EQ(nodes[0].serial, "KVX0042");
  // Interface 0 of 1-2 is passed over for interface 1.
  EXPECT_EQ(nodes[0].mtpInterface, 1);
  EXPECT_EQ(nodes[1].port, "1-4.3");
  // A device without a serial file reads as an empty serial.
  EXPECT_EQ(nodes[1].serial, "");
  EXPECT_EQ(nodes[1].mtpInterface, 0);
  EXPECT_EQ(nodes[2].port, "2-1");
  // No interface of 2-1 counts as MTP, so it gets -1.
  EXPECT_EQ(nodes[2].mtpInterface, -1);

  nodes.clear();
  // A sysfs root that does not exist yields an empty list, not an error.
  EXPECT_EQ(ReadUsbDevices((sysfs.path() / "none").string(), &nodes), S_OK);
  EXPECT_TRUE(nodes.empty());
}

// The system's own back end where there is no portable device (and, in a
// container, no USB at all): an empty list, at once, and libmtp says
// nothing on standard error.
TEST(SystemMtpBackend, QuietWithoutDevices) {
  // Captures standard error around both calls, so anything libmtp prints shows up in err.
  testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::wstring> ids;
  // Two separate back ends, one for listing and one for opening.
  const HRESULT hr = SystemMtpBackend().ListDevices(&ids);
  std::unique_ptr<IMtpDevice> d;
  const HRESULT open = SystemMtpBackend().Open(L"usb:7a11:0390:NOT-THERE", MtpAccess::kRead, &d);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(open, ORB_E_NO_DEVICE);
  // Five seconds bound both calls together.
  EXPECT_LT(elapsed, std::chrono::seconds(5));
  EXPECT_EQ(err, "");
}

}  // namespace
