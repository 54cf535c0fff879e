/*
 * Tests CMSCStorage, which serves a drive letter as device storage. Paths are given with
 * backslashes relative to the drive root, and results come back as HRESULTs, several of them made
 * from Win32 error codes. A fixture maps drive K onto a fresh temporary directory through
 * ScopedDrive. Each test drives the storage through its methods and then inspects the directory
 * directly with std::filesystem. Copy tests use a scripted progress callback whose answers go on,
 * stop, wait or silence the copy, and check both the calls recorded and the bytes that arrive.
 */
#include "device/msc_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "support/scoped_drive.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// One letter serves both the ScopedDrive and the storage, so both name the same drive.
constexpr wchar_t kLetter = L'K';

// A drive K on a fresh directory; the directory's parent is the test's own,
// so a path that climbs out of the drive would show there.
class MscStorageTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order: tmp_, then root_ built from it, then drive_
  // mapping K onto root_, then storage_. Reordering the fields would use root_ before it is set.
  MscStorageTest() : root_(tmp_.path() / "drive"), drive_(kLetter, root_), storage_(kLetter) {}

  // Directories are created first because std::ofstream does not create missing parents. Each file
  // holds "data of " and its own relative path, so a test can tell which file's bytes ended up
  // where.
  void MakeTree(const std::vector<std::string>& dirs, const std::vector<std::string>& files) {
    for (const auto& d : dirs) fs::create_directories(root_ / d);
    for (const auto& f : files) std::ofstream(root_ / f, std::ios::binary) << "data of " << f;
  }

  orb::test::TempDir tmp_;
  fs::path root_;
  orb::test::ScopedDrive drive_;
  CMSCStorage storage_;
};

TEST_F(MscStorageTest, IdentityAndReservedSlots) {
  using Getter = HRESULT (CMSCStorage::*)(bool*);
  const struct {
    const char* name;
    Getter get;
    bool want;
  } cases[] = {
      {"IsDriveStorage", &CMSCStorage::IsDriveStorage, true},
      {"IsPortableDeviceStorage", &CMSCStorage::IsPortableDeviceStorage, false},
      {"IsZelkDevice", &CMSCStorage::IsZelkDevice, false},
      {"IsStorageFunction", &CMSCStorage::IsStorageFunction, false},
      {"IsMediaPresent", &CMSCStorage::IsMediaPresent, true},
      {"IsWriteProtected", &CMSCStorage::IsWriteProtected, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The output starts as the opposite of the expected value, so the getter must write it.
    bool value = !c.want;
    EXPECT_EQ((storage_.*c.get)(&value), S_OK);
    EXPECT_EQ(value, c.want);
    EXPECT_EQ((storage_.*c.get)(nullptr), E_POINTER);
  }
  EXPECT_EQ(storage_.QueryReserved(nullptr), E_NOTIMPL);
  EXPECT_EQ(storage_.GetStorageId(), L"K");
  // The storage id is the upper-case letter even when the storage is built from 'k'.
  EXPECT_EQ(CMSCStorage(L'k').GetStorageId(), L"K");
  EXPECT_EQ(storage_.GetDeviceId(), L"");
  EXPECT_EQ(storage_.GetStorageObjectId(), L"");
  EXPECT_EQ(storage_.DirectoryExists(L"\\x", nullptr), E_POINTER);
  EXPECT_EQ(storage_.FileExists(L"\\x", nullptr), E_POINTER);
  EXPECT_EQ(storage_.OpenFile(L"\\x", storage_open::kWrite, 0, nullptr), E_POINTER);
  EXPECT_EQ(storage_.GetCapacity(nullptr), E_POINTER);
}

// These are the real figures of the volume that holds the temporary directory, so only their
// relations are checked.
TEST_F(MscStorageTest, SpaceOfTheVolume) {
  std::uint64_t capacity = 0;
  std::uint64_t free = 0;
  ASSERT_EQ(storage_.GetCapacity(&capacity), S_OK);
  ASSERT_EQ(storage_.GetFreeSpace(&free), S_OK);
  EXPECT_GT(capacity, 0u);
  EXPECT_GT(free, 0u);
  EXPECT_LE(free, capacity);
}

TEST(MscStorageDrive, MissingMediumAndMissingDrive) {
  // A drive with a letter but no directory behaves as a drive with no medium.
  orb::test::ScopedDrive empty(L'L');
  CMSCStorage noMedium(L'L');
  bool present = true;
  EXPECT_EQ(noMedium.IsMediaPresent(&present), S_OK);
  EXPECT_FALSE(present);
  bool exists = true;
  // Other calls on the empty drive fail with the Win32 "not ready" code.
  EXPECT_EQ(noMedium.FileExists(L"\\a", &exists), orb::StatusFromWin32(orb::win32_error::kNotReady));
  std::uint64_t free = 0;
  EXPECT_EQ(noMedium.GetFreeSpace(&free), orb::StatusFromWin32(orb::win32_error::kNotReady));

  // No drive at all has the letter: path not found, as Windows says of an
  // unused letter.
  CMSCStorage none(L'Q');
  EXPECT_EQ(none.IsMediaPresent(&present), ORB_E_PATH_NOT_FOUND);
  // An existence query on the unused letter still succeeds, reporting that nothing exists.
  EXPECT_EQ(none.DirectoryExists(L"\\a", &exists), S_OK);
  EXPECT_FALSE(exists);
}

// A leading backslash is optional. Trailing and doubled separators add nothing. Missing parents
// are created along the way, and an empty path or the bare root creates nothing.
TEST_F(MscStorageTest, CreateDirectoryWalk) {
  const struct {
    const wchar_t* path;
    std::vector<std::string> want;  // directories below the root afterwards
  } cases[] = {
      {L"", {}},
      {L"\\", {}},
      {L"\\A\\B", {"A", "A/B"}},
      {L"\\A\\B\\", {"A", "A/B"}},
      {L"\\A\\B\\\\", {"A", "A/B"}},
      {L"A\\B", {"A", "A/B"}},
      {L"\\VIDEO", {"VIDEO"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
    // Each case starts from an empty root.
    fs::remove_all(root_);
    fs::create_directories(root_);
    ASSERT_EQ(storage_.CreateDirectory(c.path), S_OK);
    ASSERT_EQ(storage_.CreateDirectory(c.path), S_OK) << "again, everything exists";
    std::vector<std::string> got;
    // The listing is relative to the root and uses forward slashes, so B below A shows as "A/B".
    for (const auto& e : fs::recursive_directory_iterator(root_)) {
      got.push_back(fs::relative(e.path(), root_).generic_string());
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(MscStorageTest, CreateDirectoryBlockedByAFile) {
  MakeTree({}, {"A"});
  // The file A stands where a directory is needed. The call fails and the file is left as it was.
  EXPECT_TRUE(FAILED(storage_.CreateDirectory(L"\\A\\B")));
  EXPECT_TRUE(fs::is_regular_file(root_ / "A"));
}

// Where the parent is missing, or the parent is a file, FileExists fails with "path not found"
// while DirectoryExists just answers false. An empty path means the root, which exists under both
// tests.
TEST_F(MscStorageTest, ExistenceQueries) {
  MakeTree({"DIR"}, {"DIR/file.bin"});
  const struct {
    const wchar_t* path;
    HRESULT dirResult;
    bool dirExists;
    HRESULT fileResult;
    bool fileExists;
  } cases[] = {
      {L"\\DIR", S_OK, true, S_OK, true},  // a file test is true for a directory
      {L"\\DIR\\", S_OK, true, S_OK, true},
      {L"\\DIR\\file.bin", S_OK, false, S_OK, true},
      {L"\\DIR\\missing", S_OK, false, S_OK, false},
      {L"\\missing\\x", S_OK, false, ORB_E_PATH_NOT_FOUND, false},  // parent missing
      {L"\\DIR\\file.bin\\x", S_OK, false, ORB_E_PATH_NOT_FOUND, false},
      {L"", S_OK, true, S_OK, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
    bool exists = !c.dirExists;
    EXPECT_EQ(storage_.DirectoryExists(c.path, &exists), c.dirResult);
    EXPECT_EQ(exists, c.dirExists);
    exists = !c.fileExists;
    EXPECT_EQ(storage_.FileExists(c.path, &exists), c.fileResult);
    EXPECT_EQ(exists, c.fileExists);
  }
}

// DeleteFile reports a missing file, a missing folder and a directory with three different codes.
TEST_F(MscStorageTest, DeleteFileCodes) {
  MakeTree({"D"}, {"D/f"});
  EXPECT_EQ(storage_.DeleteFile(L"\\D\\f"), S_OK);
  EXPECT_FALSE(fs::exists(root_ / "D" / "f"));
  EXPECT_EQ(storage_.DeleteFile(L"\\D\\f"), ORB_E_FILE_NOT_FOUND);
  EXPECT_EQ(storage_.DeleteFile(L"\\missing\\f"), ORB_E_PATH_NOT_FOUND);
  EXPECT_EQ(storage_.DeleteFile(L"\\D"), E_ACCESSDENIED);
}

// A rename either puts the moved file in place in one step or leaves D exactly as it was, names
// and contents both.
TEST_F(MscStorageTest, RenameFileReplacesInOneStepOrChangesNothing) {
  using Names = std::vector<std::string>;
  const struct {
    const char* name;
    const wchar_t* from;
    const wchar_t* to;
    HRESULT want;
    Names after;          // the files and directories in D afterwards
    const char* renamed;  // the name that holds the moved file, if any
  } cases[] = {
      {"onto an existing file", L"\\D\\new", L"\\D\\old", S_OK, {"dir", "old"}, "old"},
      {"to a free name", L"\\D\\new", L"\\D\\free", S_OK, {"dir", "free", "old"}, "free"},
      {"from a missing file", L"\\D\\missing", L"\\D\\old", ORB_E_FILE_NOT_FOUND, {"dir", "new", "old"}, nullptr},
      {"from a missing folder", L"\\X\\new", L"\\D\\old", ORB_E_PATH_NOT_FOUND, {"dir", "new", "old"}, nullptr},
      {"into a missing folder", L"\\D\\new", L"\\X\\old", ORB_E_PATH_NOT_FOUND, {"dir", "new", "old"}, nullptr},
      {"onto a directory", L"\\D\\new", L"\\D\\dir", E_ACCESSDENIED, {"dir", "new", "old"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same tree: D holds a directory "dir" and the files "new" and
    // "old".
    fs::remove_all(root_);
    MakeTree({"D/dir"}, {"D/new", "D/old"});
    EXPECT_EQ(storage_.RenameFile(c.from, c.to), c.want);
    Names names;
    for (const auto& entry : fs::directory_iterator(root_ / "D")) names.push_back(entry.path().filename().u8string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.after);
    if (c.renamed != nullptr) {
      // The target name now holds the data written for D/new.
      EXPECT_EQ(orb::test::ReadFileBytes(root_ / "D" / c.renamed), "data of D/new");
    } else {
      // After a failed rename, old still holds its own data, so nothing was partly replaced.
      EXPECT_EQ(orb::test::ReadFileBytes(root_ / "D" / "old"), "data of D/old");
    }
  }
}

TEST_F(MscStorageTest, RemoveDirectory) {
  // Without recursion, only the files directly in T are deleted and the call does not descend. The
  // subdirectories therefore keep T from being removed.
  MakeTree({"T/sub/deeper", "T/empty"}, {"T/a", "T/sub/b", "T/sub/deeper/c"});
  // Not recursive: the files go, the subdirectories stay, so the directory
  // itself cannot be removed.
  EXPECT_EQ(storage_.RemoveDirectory(L"\\T", false), orb::StatusFromWin32(orb::win32_error::kDirNotEmpty));
  EXPECT_FALSE(fs::exists(root_ / "T" / "a"));
  EXPECT_TRUE(fs::exists(root_ / "T" / "sub" / "b"));

  // A trailing backslash is accepted. Recursion removes the whole tree.
  EXPECT_EQ(storage_.RemoveDirectory(L"\\T\\", true), S_OK);
  EXPECT_FALSE(fs::exists(root_ / "T"));
  EXPECT_EQ(storage_.RemoveDirectory(L"\\T", true), S_OK) << "a missing directory is no failure";
}

TEST_F(MscStorageTest, OpenFileModes) {
  MakeTree({"D"}, {"D/old"});
  std::unique_ptr<IDeviceStorageFile> file;

  // Write mode opens an existing file without shortening it.
  ASSERT_EQ(storage_.OpenFile(L"\\D\\old", storage_open::kWrite, 3, &file), S_OK);
  std::uint32_t n = 0;
  // Writing starts at offset 0 and overwrites only three bytes: "data of D/old" becomes "NEWa of
  // D/old". The file is not shortened.
  ASSERT_EQ(file->Write("NEW", 3, &n), S_OK);
  EXPECT_EQ(n, 3u);
  // Resetting the handle destroys it, so the file is closed before its bytes are read back.
  file.reset();
  EXPECT_EQ(orb::test::ReadFileBytes(root_ / "D" / "old"), "NEWa of D/old");

  // Write mode creates a missing file; read mode does not.
  EXPECT_EQ(storage_.OpenFile(L"\\D\\missing", storage_open::kRead, 0, &file), ORB_E_FILE_NOT_FOUND);
  // On failure the out pointer is left null.
  EXPECT_EQ(file, nullptr);
  // kStorageSizeUnknown is accepted as the expected size.
  EXPECT_EQ(storage_.OpenFile(L"\\D\\new", storage_open::kWrite, kStorageSizeUnknown, &file), S_OK);
  file.reset();
  EXPECT_TRUE(fs::exists(root_ / "D" / "new"));
  EXPECT_EQ(storage_.OpenFile(L"\\nodir\\new", storage_open::kWrite, 0, &file), ORB_E_PATH_NOT_FOUND);

  // Mode 0 is refused by the system with its own code.
  EXPECT_EQ(storage_.OpenFile(L"\\D\\old", 0, 0, &file), orb::StatusFromWin32(orb::win32_error::kInvalidParameter));
  EXPECT_EQ(file, nullptr);

  // Read and write at once.
  ASSERT_EQ(storage_.OpenFile(L"\\D\\old", storage_open::kRead | storage_open::kWrite, 0, &file), S_OK);
  char buf[16] = {};
  // The file is read from its start, and n reports the 13 bytes actually read into the 16-byte
  // buffer.
  ASSERT_EQ(file->Read(buf, sizeof buf, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "NEWa of D/old");
}

TEST_F(MscStorageTest, OpenFilePathLimitCountsTheDriveForm) {
  // "K:\" + 257 characters is 260: accepted; one more is refused before the
  // system is asked, whatever directory the drive is on.
  const std::wstring dirs = L"\\" + std::wstring(120, L'd') + L"\\" + std::wstring(120, L'e');
  ASSERT_EQ(storage_.CreateDirectory(dirs), S_OK);
  // fits is 242 + 1 + 15 = 258 characters. Its leading backslash is already the backslash of
  // "K:\", so the drive form is 3 + 258 - 1 = 260 characters. The longer real directory behind the
  // drive is not counted.
  const std::wstring fits = dirs + L"\\" + std::wstring(257 - dirs.size(), L'f');
  ASSERT_EQ(3 + fits.size() - 1, 260u);
  std::unique_ptr<IDeviceStorageFile> file;
  EXPECT_EQ(storage_.OpenFile(fits, storage_open::kWrite, 0, &file), S_OK);
  file.reset();
  // Adding one character makes 261, which is refused before the system is asked, and no file is
  // returned.
  EXPECT_EQ(storage_.OpenFile(fits + L"g", storage_open::kWrite, 0, &file), E_INVALIDARG);
  EXPECT_EQ(file, nullptr);
}

TEST_F(MscStorageTest, PathsNeverLeaveTheDrive) {
  MakeTree({"A"}, {});
  const HRESULT refused = orb::StatusFromWin32(orb::win32_error::kInvalidName);
  // Refused paths: parent or current-directory parts, forward slashes, colons, device names (with
  // an extension or a superscript digit too), wildcards, and a name of only dots and spaces. Each
  // path is refused with the Win32 "invalid name" code.
  const wchar_t* paths[] = {L"\\..\\escape", L"\\A\\..\\..\\..\\escape", L"..\\escape", L"\\A/../../escape",
                            L"\\A\\.\\escape", L"\\C:escape", L"\\A\\x:stream", L"\\A\\CON", L"\\conout$.txt",
                            L"\\A\\COM\u00B9", L"\\A\\a*b", L"\\A\\ . "};
  for (const wchar_t* path : paths) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(path)));
    std::unique_ptr<IDeviceStorageFile> file;
    EXPECT_EQ(storage_.OpenFile(path, storage_open::kWrite, 0, &file), refused);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(storage_.CreateDirectory(path), refused);
    EXPECT_EQ(storage_.DeleteFile(path), refused);
    std::wstring host;
    EXPECT_EQ(storage_.ResolvePath(path, false, &host), refused);
  }
  std::vector<std::string> written;  // everything in the test's folder, drive or not
  // The whole temporary folder is walked, not just the drive, so a path that escaped the root
  // would show up here.
  for (const auto& entry : fs::recursive_directory_iterator(tmp_.path())) {
    written.push_back(entry.path().lexically_relative(tmp_.path()).generic_string());
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"drive", "drive/A"}));
  // Empty parts add nothing, as before.
  std::unique_ptr<IDeviceStorageFile> file;
  // A doubled separator and a trailing backslash are still accepted, and simply open A/ok.bin.
  ASSERT_EQ(storage_.OpenFile(L"\\A\\\\ok.bin\\", storage_open::kWrite, 0, &file), S_OK);
  file.reset();
  EXPECT_TRUE(fs::exists(root_ / "A" / "ok.bin"));
}

TEST_F(MscStorageTest, StorageFileOperations) {
  ASSERT_EQ(storage_.CreateDirectory(L"\\D"), S_OK);
  std::unique_ptr<IDeviceStorageFile> file;
  ASSERT_EQ(storage_.OpenFile(L"\\D\\f.bin", storage_open::kRead | storage_open::kWrite, 10, &file), S_OK);

  std::uint32_t n = 0;
  ASSERT_EQ(file->Write("0123456789", 10, &n), S_OK);
  // After ten bytes are written, the position is 10. Moving to 4 and reading three bytes gives
  // "456".
  std::int32_t pos = -1;
  ASSERT_EQ(file->GetPosition(&pos), S_OK);
  EXPECT_EQ(pos, 10);
  ASSERT_EQ(file->SetPosition(4), S_OK);
  char buf[8] = {};
  ASSERT_EQ(file->Read(buf, 3, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "456");
  bool readOnly = true;
  ASSERT_EQ(file->IsReadOnly(&readOnly), S_OK);
  EXPECT_FALSE(readOnly);
  std::wstring path;
  ASSERT_EQ(file->GetPath(&path), S_OK);
  // GetPath returns the host path of the file under the drive's directory.
  EXPECT_EQ(fs::path(path), root_ / "D" / "f.bin");
  // The reserved operation is refused while the file is open, then reports E_HANDLE once it is
  // closed, like every other call below.
  EXPECT_EQ(file->ReservedFileOp(nullptr), E_ACCESSDENIED);

  EXPECT_EQ(file->Close(), S_OK);
  EXPECT_EQ(file->Close(), S_OK) << "closing twice does nothing";
  EXPECT_EQ(file->GetPath(&path), E_HANDLE);
  EXPECT_EQ(file->ReservedFileOp(nullptr), E_HANDLE);
  EXPECT_EQ(file->Write("x", 1, &n), E_HANDLE);
  // The bytes written before Close are kept in the file.
  EXPECT_EQ(orb::test::ReadFileBytes(root_ / "D" / "f.bin"), "0123456789");
}

// Records every progress call and answers from a script; after the script
// it answers the last entry again.
class ScriptedCallback : public IDeviceStorageCallback {
 public:
  // answers must not be empty, because calls past the script repeat answers_.back().
  explicit ScriptedCallback(std::vector<int> answers) : answers_(std::move(answers)) {}
  int OnProgress(std::uint64_t total, std::uint64_t done, void* context) override {
    calls.push_back({total, done});
    contexts.push_back(context);
    const std::size_t i = calls.size() - 1;
    // The answer is picked by call number, counting from zero.
    return i < answers_.size() ? answers_[i] : answers_.back();
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  std::vector<void*> contexts;

 private:
  std::vector<int> answers_;
};

using Calls = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// The copy moves 64 KiB chunks. It asks before each chunk with the bytes done so far, and once at
// the end with done equal to total. For 65537 bytes that is 0, 65536 and then 65537. An empty file
// gives a single call at (0, 0).
TEST_F(MscStorageTest, CopyAsksBeforeEveryChunkAndAtTheEnd) {
  const struct {
    const char* name;
    std::size_t size;
    Calls want;
  } cases[] = {
      {"empty", 0, {{0, 0}}},
      {"one chunk", 65536, {{65536, 0}, {65536, 65536}}},
      {"a chunk and a byte", 65537, {{65537, 0}, {65537, 65536}, {65537, 65537}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data(c.size, '\0');
    // Bytes vary with their index, so a misplaced chunk would not compare equal.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    const fs::path source = tmp_.Write("source.bin", data);
    ScriptedCallback callback({storage_progress::kContinue});
    int context = 0;
    ASSERT_EQ(storage_.CopyFileToStorage(L"\\copy.bin", source.wstring(), &callback, &context), S_OK);
    EXPECT_EQ(callback.calls, c.want);
    // The context pointer reaches the callback unchanged.
    EXPECT_EQ(callback.contexts.front(), &context);
    EXPECT_EQ(orb::test::ReadFileBytes(root_ / "copy.bin"), data);
  }
}

// Each case copies 65636 bytes, two chunks. An answer of 0 goes on. Answering 2 makes the copy ask
// again at the same count without copying. For {2, 2, 2, 0}, four calls at 0 are followed by a
// chunk, then a call at 65536 (which repeats the last answer, 0), then the last 100 bytes, then a
// final call at n. Stopping still returns S_OK.
TEST_F(MscStorageTest, CopyCallbackAnswers) {
  const std::string data(65536 + 100, 'x');
  const fs::path source = tmp_.Write("source.bin", data);
  const std::uint64_t n = data.size();
  const struct {
    const char* name;
    std::vector<int> answers;
    Calls want;
    std::size_t copied;
  } cases[] = {
      {"stop at once: success and an empty target", {storage_progress::kStop}, {{n, 0}}, 0},
      {"stop after one chunk", {0, storage_progress::kStop}, {{n, 0}, {n, 65536}}, 65536},
      {"not now waits without copying until go on",
       {2, 2, 2, 0},
       {{n, 0}, {n, 0}, {n, 0}, {n, 0}, {n, 65536}, {n, n}},
       data.size()},
      {"an unknown answer does not end a wait", {2, 7, 0}, {{n, 0}, {n, 0}, {n, 0}, {n, 65536}, {n, n}}, data.size()},
      {"an unknown answer otherwise goes on", {7}, {{n, 0}, {n, 65536}, {n, n}}, data.size()},
      {"quiet: no more calls", {storage_progress::kQuiet}, {{n, 0}}, data.size()},
      {"quiet ends a wait", {2, storage_progress::kQuiet}, {{n, 0}, {n, 0}}, data.size()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedCallback callback(c.answers);
    // A null context is allowed.
    ASSERT_EQ(storage_.CopyFileToStorage(L"\\copy.bin", source.wstring(), &callback, nullptr), S_OK);
    EXPECT_EQ(callback.calls, c.want);
    EXPECT_EQ(orb::test::ReadFileBytes(root_ / "copy.bin"), data.substr(0, c.copied));
  }
}

TEST_F(MscStorageTest, CopyBothWaysAndFailures) {
  const std::string data = "content of the file";
  const fs::path source = tmp_.Write("in.bin", data);
  // A null callback copies with no progress calls.
  ASSERT_EQ(storage_.CopyFileToStorage(L"\\in.bin", source.wstring(), nullptr, nullptr), S_OK);
  const fs::path back = tmp_.path() / "back.bin";
  ASSERT_EQ(storage_.CopyFileFromStorage(L"\\in.bin", back.wstring(), nullptr, nullptr), S_OK);
  EXPECT_EQ(orb::test::ReadFileBytes(back), data);

  EXPECT_EQ(storage_.CopyFileToStorage(L"\\x.bin", (tmp_.path() / "missing").wstring(), nullptr, nullptr),
            ORB_E_FILE_NOT_FOUND);
  // A missing source creates no target file.
  EXPECT_FALSE(fs::exists(root_ / "x.bin"));
  EXPECT_EQ(storage_.CopyFileToStorage(L"\\nodir\\x.bin", source.wstring(), nullptr, nullptr),
            ORB_E_PATH_NOT_FOUND);
  EXPECT_EQ(storage_.CopyFileFromStorage(L"\\missing.bin", (tmp_.path() / "m").wstring(), nullptr, nullptr),
            ORB_E_FILE_NOT_FOUND);
  // A failed copy from storage leaves no host file behind.
  EXPECT_FALSE(fs::exists(tmp_.path() / "m"));
}

}  // namespace
