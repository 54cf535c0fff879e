// The adapters through which the flow configures an operation class.
#include "flow/operation_factory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_storage.h"

namespace {

// Has every setter of every flow and notes the calls in order; one setter
// can be told to fail.
class SetterLog : public CDownloaderBase {
 public:
  // Each setter call is noted by name in call order, so a test can compare the adapters'
  // sequences.
  std::vector<std::string> calls;
  // The note naming the one call whose result Note replaces with ORB_E_RUNNING.
  std::string failing;

  // Start is never reached here; only Configure is exercised.
  HRESULT Start() override { return E_NOTIMPL; }
  // SetStorage and SetCountry pass through the base setters, so the base's own result comes
  // through. For example, null storage gives E_POINTER at the last check.
  HRESULT SetStorage(IDeviceStorage* storage) { return Note("storage", CDownloaderBase::SetStorage(storage)); }
  HRESULT SetCountry(const wchar_t* country) { return Note("country", CDownloaderBase::SetCountry(country)); }
  // URL and name notes tell a null argument apart, so a test would show which adapter passed null.
  HRESULT SetContentUrl(const wchar_t* url) { return Note(url != nullptr ? "url" : "url(null)", S_OK); }
  HRESULT SetContentName(const wchar_t* name) { return Note(name != nullptr ? "name" : "name(null)", S_OK); }
  HRESULT SetInternalStorageTarget(bool internal) { return Note(internal ? "internal" : "card", S_OK); }
  // SetKind and SetSelectionFlags return void, so naming them in failing only records the call and
  // cannot stop the configuration.
  void SetKind(std::int32_t kind) { Note("kind " + std::to_string(kind), S_OK); }
  void SetSelectionFlags(std::uint32_t flags) { Note("flags " + std::to_string(flags), S_OK); }

 private:
  HRESULT Note(const std::string& call, HRESULT result) {
    calls.push_back(call);
    return call == failing ? ORB_E_RUNNING : result;
  }
};

// Builds the adapter through MakeFlowOperation and reaches its SetterLog through Object(). It runs
// Configure and reports its result through result. It also checks that Operation() is that same
// object seen as CDownloaderBase.
template <class Adapter>
std::vector<std::string> Configure(const OperationSettings& settings, const std::string& failing = "",
                                   HRESULT* result = nullptr) {
  std::unique_ptr<IFlowOperation> operation;
  EXPECT_EQ(MakeFlowOperation<Adapter>(&operation), S_OK);
  // The static_cast relies on MakeFlowOperation<Adapter> having made an Adapter.
  auto& log = static_cast<Adapter&>(*operation).Object();
  log.failing = failing;
  const HRESULT hr = operation->Configure(settings);
  if (result != nullptr) *result = hr;
  EXPECT_EQ(&operation->Operation(), static_cast<CDownloaderBase*>(&log));
  return log.calls;
}

TEST(OperationFactoryTest, AdaptersCallTheSettersInTheFlowsOrder) {
  orb::test::FakeStorage storage(L'F');
  OperationSettings s;
  s.storage = &storage;
  s.contentUrl = L"http://store.example/a";
  s.country = L"JP";
  s.contentName = L"CLIP0001";
  s.kind = 1;
  s.selectionFlags = 272;
  s.internalStorageTarget = true;
  using V = std::vector<std::string>;
  // The game adapter sets internal or card first, the comic/video adapter sets kind and flags
  // first, and plain media starts with storage.
  EXPECT_EQ(Configure<CGamePackageOperation<SetterLog>>(s), (V{"internal", "storage", "url", "country"}));
  EXPECT_EQ(Configure<CComicVideoOperation<SetterLog>>(s),
            (V{"kind 1", "flags 272", "storage", "name", "url", "country"}));
  EXPECT_EQ(Configure<CPlainMediaOperation<SetterLog>>(s), (V{"storage", "url", "country"}));

  // Without a country the game and plain media do not set one.
  s.country = nullptr;
  s.internalStorageTarget = false;
  EXPECT_EQ(Configure<CGamePackageOperation<SetterLog>>(s), (V{"card", "storage", "url"}));
  EXPECT_EQ(Configure<CPlainMediaOperation<SetterLog>>(s), (V{"storage", "url"}));

  // The first refusal ends the configuration with its code.
  HRESULT hr = S_OK;
  // Failing "name" stops the comic/video sequence right after name: url and country are never
  // called, and Configure returns ORB_E_RUNNING.
  EXPECT_EQ(Configure<CComicVideoOperation<SetterLog>>(s, "name", &hr), (V{"kind 1", "flags 272", "storage", "name"}));
  EXPECT_EQ(hr, ORB_E_RUNNING);
  s.storage = nullptr;
  // With null storage, plain media stops after its first call and returns E_POINTER.
  EXPECT_EQ(Configure<CPlainMediaOperation<SetterLog>>(s, "", &hr), (V{"storage"}));
  EXPECT_EQ(hr, E_POINTER);
}

TEST(OperationFactoryTest, TheProgramHasEveryOperation) {
  COperationFactory factory;
  for (OperationType type : {OperationType::kGamePackage, OperationType::kComicVideo, OperationType::kPlainMedia}) {
    std::unique_ptr<IFlowOperation> operation;
    EXPECT_EQ(factory.Create(type, &operation), S_OK);
    EXPECT_NE(operation, nullptr);
  }
  // The comic/video operation is the real one: it refuses a name longer
  // than a file on the handheld may have.
  std::unique_ptr<IFlowOperation> operation;
  ASSERT_EQ(factory.Create(OperationType::kComicVideo, &operation), S_OK);
  orb::test::FakeStorage storage;
  // A 49-character name makes the factory's comic/video operation return ORB_E_NAME_TOO_LONG from
  // Configure.
  const std::wstring name(49, L'N');
  OperationSettings s;
  s.storage = &storage;
  s.contentUrl = L"http://store.example/v.mp4";
  s.country = L"JP";
  s.contentName = name.c_str();
  s.kind = 1;
  s.selectionFlags = 272;
  EXPECT_EQ(operation->Configure(s), ORB_E_NAME_TOO_LONG);
}

}  // namespace
