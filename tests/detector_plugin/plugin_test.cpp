// plugin_test.cpp - nporbdl through its exports, with a fake browser: the
// function table, an XPCOM service manager and its memory service.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "detector_plugin/plugin_exports.h"
#include "detector_plugin/xpcom_interfaces.h"

namespace orb::test {
namespace {

// FakeUserAgent returns this text, and ScriptableMethodHandsOutTheBrowsersUserAgent compares the
// plug-in's copy with it byte for byte.
const char kUserAgent[] = "FakeBrowser/1.9 (orbdl test)";

// Counts of what the plug-in did to the fake browser.
struct BrowserLog {
  // Counts only 16-byte memalloc requests, the size of an nsID, so the scriptable-IID test can see
  // exactly one allocation through the browser for each copy handed out.
  int allocations16 = 0;
  // When false, FakeGetValue refuses NPNVserviceManager, which sends the plug-in down its path
  // without a memory service.
  bool offerServiceManager = true;
};
// Shared by every test and reset in PluginTest::SetUp, so counts and the switch never carry over
// from one test to the next.
BrowserLog g_log;

// The memory service the fake service manager hands out. Alloc and Free map onto malloc and free,
// so text the plug-in gets from it can be released with g_memory.Free. TearDown requires refs to
// be back at zero, so every AddRef from GetServiceByContractID must be matched by a Release from
// the plug-in.
class FakeMemory final : public nsIMemory {
 public:
  // Offers no interface at all, so the plug-in can reach this object only through
  // GetServiceByContractID.
  nsresult ORB_NS_CALL QueryInterface(const nsID&, void**) override { return NS_NOINTERFACE; }
  // Plain counters with no deletion, because the object is a global that lives for the whole
  // program.
  nsrefcnt ORB_NS_CALL AddRef() override { return ++refs; }
  nsrefcnt ORB_NS_CALL Release() override { return --refs; }
  void* ORB_NS_CALL Alloc(std::size_t size) override { return std::malloc(size); }
  void* ORB_NS_CALL Realloc(void* ptr, std::size_t size) override { return std::realloc(ptr, size); }
  void ORB_NS_CALL Free(void* ptr) override { std::free(ptr); }
  nsresult ORB_NS_CALL HeapMinimize(PRBool) override { return NS_OK; }
  nsresult ORB_NS_CALL IsLowMemory(PRBool* result) override {
    *result = 0;
    return NS_OK;
  }
  nsrefcnt refs = 0;
};
FakeMemory g_memory;

// The service manager that FakeGetValue hands out. It resolves only the memory service, by
// contract ID and nsIMemory IID, and fails every other lookup.
class FakeServiceManager final : public nsIServiceManager {
 public:
  // Answers only nsIServiceManager and nsISupports, and adds a reference for each answer, so any
  // query the plug-in makes must be balanced by a Release before TearDown's zero check.
  nsresult ORB_NS_CALL QueryInterface(const nsID& iid, void** out) override {
    if (!SameID(iid, kIServiceManagerIID) && !SameID(iid, kISupportsIID)) {
      *out = nullptr;
      return NS_NOINTERFACE;
    }
    *out = static_cast<nsIServiceManager*>(this);
    AddRef();
    return NS_OK;
  }
  nsrefcnt ORB_NS_CALL AddRef() override { return ++refs; }
  nsrefcnt ORB_NS_CALL Release() override { return --refs; }
  // Lookup by class ID always fails, so the plug-in gets the memory service only if it asks by
  // contract ID.
  nsresult ORB_NS_CALL GetService(const nsID&, const nsID&, void**) override { return NS_ERROR_FAILURE; }
  nsresult ORB_NS_CALL GetServiceByContractID(const char* contract, const nsID& iid, void** result) override {
    // Both the contract ID and the requested interface must match; a right contract with the wrong
    // IID still fails.
    if (std::strcmp(contract, kMemoryServiceContractID) != 0 || !SameID(iid, kIMemoryIID)) {
      return NS_ERROR_FAILURE;
    }
    // The caller owns this added reference and must release it.
    g_memory.AddRef();
    *result = static_cast<nsIMemory*>(&g_memory);
    return NS_OK;
  }
  nsresult ORB_NS_CALL IsServiceInstantiated(const nsID&, const nsID&, PRBool*) override {
    return NS_ERROR_NOT_IMPLEMENTED;
  }
  nsresult ORB_NS_CALL IsServiceInstantiatedByContractID(const char*, const nsID&, PRBool*) override {
    return NS_ERROR_NOT_IMPLEMENTED;
  }
  nsrefcnt refs = 0;
};
FakeServiceManager g_services;

// The browser's entries (plain C functions, as in a real table).
const char* FakeUserAgent(NPP) { return kUserAgent; }

// Backed by malloc, so blocks the plug-in allocates through the browser can be released with
// FakeMemFree.
void* FakeMemAlloc(uint32_t size) {
  if (size == 16) {
    ++g_log.allocations16;
  }
  return std::malloc(size);
}

void FakeMemFree(void* p) { std::free(p); }

// The browser hands out its service manager with a reference added.
NPError FakeGetValue(NPP, NPNVariable variable, void* out) {
  // Any other variable fails, and so does NPNVserviceManager once offerServiceManager is switched
  // off.
  if (variable != NPNVserviceManager || !g_log.offerServiceManager) {
    return NPERR_GENERIC_ERROR;
  }
  // The caller owns this reference; TearDown's check that g_services.refs is back at zero shows
  // that the plug-in released it.
  g_services.AddRef();
  *static_cast<nsISupports**>(out) = static_cast<nsIServiceManager*>(&g_services);
  return NPERR_NO_ERROR;
}

// Fills only the entries the plug-in calls; the rest stay null from the zero initialisation.
NPNetscapeFuncs FakeBrowserTable() {
  NPNetscapeFuncs table = {};
  // sizeof(NPNetscapeFuncs) equals kMinimumBrowserTableSize (see the layout test), so by default
  // this table is exactly the minimum the plug-in accepts.
  table.size = sizeof table;
  // Major version 0 in the high byte and minor 17 in the low byte; InitializeChecksTheBrowserTable
  // shows that a nonzero major is refused.
  table.version = 17;
  table.uagent = FakeUserAgent;
  table.memalloc = FakeMemAlloc;
  table.memfree = FakeMemFree;
  table.getvalue = FakeGetValue;
  return table;
}

// Before each test, SetUp loads the three exports and fetches the plug-in's function table. Start
// then initialises the module with the fake browser and creates one instance, and TearDown shuts
// the module down and checks that both fake services have their references back.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset the globals first, because the previous test may have left counts or references
    // behind.
    g_log = BrowserLog{};
    g_services.refs = 0;
    g_memory.refs = 0;
    // Entries come back null when the module or an export is missing; the assertions stop the test
    // before any call through them.
    np_ = LoadPluginExports();
    ASSERT_NE(np_.getEntryPoints, nullptr) << "nporbdl's exports";
    ASSERT_NE(np_.initialize, nullptr);
    ASSERT_NE(np_.shutdown, nullptr);
    // The plug-in is told the caller's table size before it fills the table.
    funcs_.size = sizeof funcs_;
    ASSERT_EQ(np_.getEntryPoints(&funcs_), NPERR_NO_ERROR);
  }

  void TearDown() override {
    // Skipped when SetUp failed before the exports were found, so a missing module does not crash
    // teardown.
    if (np_.shutdown != nullptr) {
      EXPECT_EQ(np_.shutdown(), NPERR_NO_ERROR);
    }
    // Checked after shutdown, so any reference the module keeps to the service manager or memory
    // service must be gone by then.
    EXPECT_EQ(g_services.refs, 0u) << "the service manager's references are released";
    EXPECT_EQ(g_memory.refs, 0u) << "the memory service's references are released";
  }

  // The order matters: initialize hands the plug-in the browser table before newp creates an
  // instance that may call back into it.
  void Start() {
    NPNetscapeFuncs browser = FakeBrowserTable();
    ASSERT_EQ(np_.initialize(&browser), NPERR_NO_ERROR);
    // The instance uses mode 1 with no arguments and no saved data; the MIME type is the one the
    // version resource declares.
    ASSERT_EQ(funcs_.newp(const_cast<char*>("application/x-vnd.orbiton.downloader"), &npp_, 1, 0, nullptr,
                          nullptr, nullptr),
              NPERR_NO_ERROR);
    // A successful newp must leave instance data in pdata; the stream test later expects destroy
    // to clear it.
    ASSERT_NE(npp_.pdata, nullptr);
  }

  // Each call hands out the scriptable peer with one more reference, which the caller must
  // Release.
  nsIOrbdlDetectorPlugin* Peer() {
    nsISupports* peer = nullptr;
    EXPECT_EQ(funcs_.getvalue(&npp_, NPPVpluginScriptableInstance, &peer), NPERR_NO_ERROR);
    return static_cast<nsIOrbdlDetectorPlugin*>(peer);
  }

  PluginExports np_{};
  NPPluginFuncs funcs_{};
  NPP_t npp_{};
};

TEST(PluginTable, MinimumBrowserTableIsDerivedFromTheLayout) {
  // The first entry sits one pointer in (the two 16-bit fields, padded), the
  // table reaches entry 42: 32-bit 4 + 42 * 4 = 172 (171 bytes and less are
  // refused), 64-bit 8 + 42 * 8 = 344.
  EXPECT_EQ(kMinimumBrowserTableSize, 43 * sizeof(void*));
  // Together with the line above, this ties the fake browser table's size to exactly the minimum.
  EXPECT_EQ(kMinimumBrowserTableSize, sizeof(NPNetscapeFuncs));
}

TEST_F(PluginTest, InitializeChecksTheBrowserTable) {
  struct Case {
    const char* name;
    int sizeChange;
    uint16_t version;
    NPError want;
  };
  const Case cases[] = {
      {"one byte short of the minimum", -1, 17, NPERR_INVALID_FUNCTABLE_ERROR},
      {"major version 1", 0, 0x0100 | 17, NPERR_INCOMPATIBLE_VERSION_ERROR},
      {"the minimum, minor 17", 0, 17, NPERR_NO_ERROR},
      {"larger than needed, minor 29", 300, 29, NPERR_NO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NPNetscapeFuncs table = FakeBrowserTable();
    // Sizes are relative to the minimum. For example, -1 gives 171 bytes on 32-bit or 343 on
    // 64-bit and is refused, while +300 gives 644 on 64-bit, which still fits the 16-bit field.
    table.size = static_cast<uint16_t>(static_cast<int>(kMinimumBrowserTableSize) + c.sizeChange);
    // For example, 0x0100 | 17 is 0x0111: major 1, minor 17.
    table.version = c.version;
    EXPECT_EQ(np_.initialize(&table), c.want);
    // Shutdown follows every case, refused ones included, so the next initialize starts from a
    // clean module.
    EXPECT_EQ(np_.shutdown(), NPERR_NO_ERROR);
  }
  // Null tables are refused both ways, with the function-table error rather than a crash.
  EXPECT_EQ(np_.initialize(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
  EXPECT_EQ(np_.getEntryPoints(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
}

TEST_F(PluginTest, EntryPointsFillTheClassicTableAndLeaveJavaAlone) {
  NPPluginFuncs table = {};
  int javaSentinel = 0;
  table.size = sizeof table;
  // The sentinel proves that getEntryPoints leaves javaClass as the caller set it.
  table.javaClass = &javaSentinel;
  ASSERT_EQ(np_.getEntryPoints(&table), NPERR_NO_ERROR);
  // The plug-in reports version 16 in its own table, whatever version the browser's table carries.
  EXPECT_EQ(table.version, 16);
  EXPECT_EQ(table.javaClass, &javaSentinel);
  // All thirteen classic entries must be filled, including ones this plug-in barely uses, such as
  // print, event and urlnotify.
  const void* entries[] = {reinterpret_cast<void*>(table.newp),       reinterpret_cast<void*>(table.destroy),
                           reinterpret_cast<void*>(table.setwindow),  reinterpret_cast<void*>(table.newstream),
                           reinterpret_cast<void*>(table.destroystream), reinterpret_cast<void*>(table.asfile),
                           reinterpret_cast<void*>(table.writeready), reinterpret_cast<void*>(table.write),
                           reinterpret_cast<void*>(table.print),      reinterpret_cast<void*>(table.event),
                           reinterpret_cast<void*>(table.urlnotify),  reinterpret_cast<void*>(table.getvalue),
                           reinterpret_cast<void*>(table.setvalue)};
  for (const void* entry : entries) {
    EXPECT_NE(entry, nullptr);
  }
}

TEST_F(PluginTest, NullInstanceIsAnInvalidInstanceForEveryEntryWithAnError) {
  uint16_t stype = 0;
  void* value = nullptr;
  NPWindow window = {};
  EXPECT_EQ(funcs_.newp(nullptr, nullptr, 1, 0, nullptr, nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(funcs_.destroy(nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(funcs_.setwindow(nullptr, &window), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(funcs_.newstream(nullptr, nullptr, nullptr, 0, &stype), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(funcs_.destroystream(nullptr, nullptr, 0), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(funcs_.getvalue(nullptr, NPPVpluginScriptableIID, &value), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(funcs_.setvalue(nullptr, NPNVserviceManager, nullptr), NPERR_INVALID_INSTANCE_ERROR);
  // A getvalue call refused for a null instance must not write to its out parameter.
  EXPECT_EQ(value, nullptr);
}

TEST_F(PluginTest, StreamsAreTakenWholeAndDropped) {
  Start();
  char data[1234] = {};
  // The plug-in announces that it will take up to 0x0FFFFFFF bytes, and write then claims all 1234
  // bytes it is offered, so the data is consumed and dropped without being kept.
  EXPECT_EQ(funcs_.writeready(&npp_, nullptr), 0x0FFFFFFF);
  EXPECT_EQ(funcs_.write(&npp_, nullptr, 0, sizeof data, data), static_cast<int32_t>(sizeof data));
  EXPECT_EQ(funcs_.destroy(&npp_, nullptr), NPERR_NO_ERROR);
  // destroy clears pdata, so the browser holds no dangling instance data afterwards.
  EXPECT_EQ(npp_.pdata, nullptr);
}

TEST_F(PluginTest, SetWindowInitialisesOnceAndAnswersNoErrorAfterwards) {
  Start();
  int fakeHandle = 0;
  NPWindow window = {};
  // Only a null NPWindow pointer is an error; a window struct with no handle, then with a handle,
  // then without one again is accepted each time.
  EXPECT_EQ(funcs_.setwindow(&npp_, nullptr), NPERR_GENERIC_ERROR);
  EXPECT_EQ(funcs_.setwindow(&npp_, &window), NPERR_NO_ERROR) << "no window yet";
  window.window = &fakeHandle;
  EXPECT_EQ(funcs_.setwindow(&npp_, &window), NPERR_NO_ERROR);
  window.window = nullptr;
  EXPECT_EQ(funcs_.setwindow(&npp_, &window), NPERR_NO_ERROR) << "the window is gone";
  EXPECT_EQ(funcs_.destroy(&npp_, nullptr), NPERR_NO_ERROR);
}

TEST_F(PluginTest, ScriptableIidIsAFreshCopyFromTheBrowsersAllocatorEachTime) {
  Start();
  nsID* first = nullptr;
  nsID* second = nullptr;
  // The out parameter is an nsID**: the plug-in writes a pointer to a newly allocated copy.
  ASSERT_EQ(funcs_.getvalue(&npp_, NPPVpluginScriptableIID, &first), NPERR_NO_ERROR);
  ASSERT_EQ(funcs_.getvalue(&npp_, NPPVpluginScriptableIID, &second), NPERR_NO_ERROR);
  ASSERT_NE(first, nullptr);
  // Two calls give two distinct blocks, each counted as one 16-byte memalloc, so the caller owns
  // and frees each copy.
  EXPECT_NE(first, second);
  EXPECT_EQ(g_log.allocations16, 2);
  const unsigned char want[16] = {0x9A, 0x43, 0x57, 0x0F, 0x63, 0x77, 0x46, 0x4A,
                                  0xA7, 0x2E, 0x85, 0x0D, 0xA1, 0x35, 0x8B, 0x0D};
  EXPECT_EQ(std::memcmp(first, want, 16), 0);
  EXPECT_EQ(std::memcmp(second, want, 16), 0);
  // Freed through the browser's free, because they came from the browser's memalloc.
  FakeMemFree(first);
  FakeMemFree(second);
  // The sentinel shows that variable 1 is answered with no error, yet its out parameter is left
  // untouched.
  void* untouched = &g_log;
  EXPECT_EQ(funcs_.getvalue(&npp_, 1, &untouched), NPERR_NO_ERROR) << "another variable";
  EXPECT_EQ(untouched, &g_log);
  EXPECT_EQ(funcs_.destroy(&npp_, nullptr), NPERR_NO_ERROR);
}

TEST_F(PluginTest, ScriptableInstanceIsOnePeerWithOneMoreReferenceEachTime) {
  Start();
  nsIOrbdlDetectorPlugin* first = Peer();
  nsIOrbdlDetectorPlugin* second = Peer();
  ASSERT_NE(first, nullptr);
  // One peer per instance: repeated requests return the same object.
  EXPECT_EQ(first, second);
  // The instance's reference and the two handed out.
  EXPECT_EQ(first->AddRef(), 4u);
  // Three references remain after Peer() twice (the instance's and two handed out); these releases
  // drop the test's AddRef and one Peer() reference.
  EXPECT_EQ(first->Release(), 3u);
  EXPECT_EQ(first->Release(), 2u);
  // destroy drops the instance's reference, so the peer lives on through the last reference the
  // test holds, and that final Release brings the count to 0.
  EXPECT_EQ(funcs_.destroy(&npp_, nullptr), NPERR_NO_ERROR);
  EXPECT_EQ(first->Release(), 0u);
}

TEST_F(PluginTest, ScriptableMethodHandsOutTheBrowsersUserAgent) {
  Start();
  nsIOrbdlDetectorPlugin* peer = Peer();
  char* text = nullptr;
  // The text is a copy; the test releases it with g_memory.Free, matching the memory service's
  // allocator.
  ASSERT_EQ(peer->GetBrowserUserAgent(&text), NS_OK);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), kUserAgent);
  g_memory.Free(text);
  // While the module is loaded it keeps one service-manager reference, and TearDown sees it
  // released after shutdown.
  EXPECT_EQ(g_services.refs, 1u) << "the module keeps one reference";
  // Balances the reference handed out by Peer().
  peer->Release();
  EXPECT_EQ(funcs_.destroy(&npp_, nullptr), NPERR_NO_ERROR);
}

TEST_F(PluginTest, WithoutServiceManagerTheMethodLeavesItsResultUnset) {
  // Set before Start, so every NPNVserviceManager request in this test is refused.
  g_log.offerServiceManager = false;
  Start();
  nsIOrbdlDetectorPlugin* peer = Peer();
  char sentinel = 0;
  char* text = &sentinel;
  // Without the memory service the method still reports NS_OK; the sentinel shows that text is not
  // written at all, not even set to null.
  EXPECT_EQ(peer->GetBrowserUserAgent(&text), NS_OK);
  EXPECT_EQ(text, &sentinel);
  peer->Release();
  EXPECT_EQ(funcs_.destroy(&npp_, nullptr), NPERR_NO_ERROR);
}

TEST_F(PluginTest, PeerOutlivingItsInstanceAnswersWithoutText) {
  Start();
  nsIOrbdlDetectorPlugin* peer = Peer();
  // The instance goes away while the test still holds the peer.
  EXPECT_EQ(funcs_.destroy(&npp_, nullptr), NPERR_NO_ERROR);
  char* text = nullptr;
  EXPECT_EQ(peer->GetBrowserUserAgent(&text), NS_OK);
  // A detached peer answers NS_OK but hands out no text.
  EXPECT_EQ(text, nullptr);
  // The test's reference was the last one.
  EXPECT_EQ(peer->Release(), 0u);
}

TEST_F(PluginTest, PeerAnswersItsInterfacesAndClassInformation) {
  Start();
  nsIOrbdlDetectorPlugin* peer = Peer();
  void* out = nullptr;
  // A null out pointer is rejected before any interface lookup.
  EXPECT_EQ(peer->QueryInterface(kISupportsIID, nullptr), NS_ERROR_NULL_POINTER);
  // An unsupported interface also clears the out pointer.
  EXPECT_EQ(peer->QueryInterface(kIMemoryIID, &out), NS_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(peer->QueryInterface(kISupportsIID, &out), NS_OK);
  // nsISupports yields the peer's own pointer with an added reference, which is released on the
  // next line.
  EXPECT_EQ(out, static_cast<void*>(peer));
  static_cast<nsISupports*>(out)->Release();

  nsIClassInfo* info = nullptr;
  ASSERT_EQ(peer->QueryInterface(kIClassInfoIID, reinterpret_cast<void**>(&info)), NS_OK);
  uint32_t flags = 0;
  uint32_t language = 0;
  EXPECT_EQ(info->GetFlags(&flags), NS_OK);
  // The exact flag and language values the plug-in reports, compared as plain numbers.
  EXPECT_EQ(flags, 24u);
  EXPECT_EQ(info->GetImplementationLanguage(&language), NS_OK);
  EXPECT_EQ(language, 1u);
  uint32_t count = 0;
  nsID** ids = nullptr;
  char* name = nullptr;
  nsID* cid = nullptr;
  nsID cidBuffer = {};
  nsISupports* helper = nullptr;
  // Every other nsIClassInfo method answers NS_ERROR_NOT_IMPLEMENTED; the out arguments exist only
  // so the calls are well formed.
  EXPECT_EQ(info->GetInterfaces(&count, &ids), NS_ERROR_NOT_IMPLEMENTED);
  EXPECT_EQ(info->GetHelperForLanguage(1, &helper), NS_ERROR_NOT_IMPLEMENTED);
  EXPECT_EQ(info->GetContractID(&name), NS_ERROR_NOT_IMPLEMENTED);
  EXPECT_EQ(info->GetClassDescription(&name), NS_ERROR_NOT_IMPLEMENTED);
  EXPECT_EQ(info->GetClassID(&cid), NS_ERROR_NOT_IMPLEMENTED);
  EXPECT_EQ(info->GetClassIDNoAlloc(&cidBuffer), NS_ERROR_NOT_IMPLEMENTED);
  // Through the class-information interface the peer is the same object
  // (references: the instance's, Peer()'s and this query's).
  EXPECT_EQ(info->AddRef(), 4u);
  // The two releases drop this test's AddRef and the class-information query's reference.
  info->Release();
  info->Release();
  // The peer's Peer() reference; destroy then drops the instance's own reference.
  peer->Release();
  EXPECT_EQ(funcs_.destroy(&npp_, nullptr), NPERR_NO_ERROR);
}

}  // namespace
}  // namespace orb::test
