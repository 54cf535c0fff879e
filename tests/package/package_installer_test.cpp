/*
 * Tests CPackageInstaller by building package files with the package builder, installing them onto
 * a temporary card folder served as drive Q:, and comparing every file and folder below the card
 * with what each case expects. The Card fixture hands the installer a fake storage, a cancel flag,
 * a chunk counter and a progress value before any install runs. Tests then read those atomics, and
 * one test sets the cancel flag from a second thread once the counter shows the second chunk. The
 * cases cover folder choice by content and distribution type, refused title identifiers, files
 * already on the card, rollback after failure, wide paths, the size limit, cancelling and
 * progress.
 */
#include "package/package_installer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/wide_text.h"
#include "package_builder/package_builder.h"
#include "support/fake_storage.h"
#include "support/scoped_drive.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace pb = orb::package_builder;
using Contents = std::map<std::string, std::string>;

// One letter shared by ScopedDrive and FakeStorage, so the installer's drive and the fake storage
// name the same card.
constexpr wchar_t kLetter = L'Q';

// Every other field keeps the builder's default; the game cases expect the folder ABCD12345, which
// is the default title id's folder.
pb::PackageSpec Package(std::uint32_t contentType, std::vector<pb::EntrySpec> entries) {
  pb::PackageSpec spec;
  spec.contentType = contentType;
  spec.entries = std::move(entries);
  return spec;
}

// Every file below the card with its content, folders with a "/".
Contents CardContents(const fs::path& card) {
  Contents contents;
  std::error_code ec;
  // The error_code overloads keep a missing or unreadable card from throwing: the loop ends at the
  // first error and the map holds what was read so far, or nothing.
  for (fs::recursive_directory_iterator it(card, ec), end; !ec && it != end; it.increment(ec)) {
    // The generic form uses "/" on every platform, so expected keys match on Windows too; folders
    // get a trailing "/" so an empty folder differs from an empty file.
    const std::string name = fs::relative(it->path(), card).generic_u8string();
    if (it->is_directory()) {
      contents[name + "/"] = "";
    } else {
      contents[name] = orb::test::ReadFileBytes(it->path());
    }
  }
  return contents;
}

// A card on drive Q: and a package file beside it.
struct Card {
  // Members start in declaration order and this order is needed: card uses dir, drive uses card,
  // and storage uses the same letter as drive. They are torn down in reverse, so the installer
  // goes first and the drive goes before the folder is removed.
  orb::test::TempDir dir;
  fs::path card = dir.path() / "card";
  orb::test::ScopedDrive drive{kLetter, card};
  orb::test::FakeStorage storage{kLetter};
  std::atomic<bool> cancel{false};
  std::atomic<std::uint32_t> chunks{0};
  std::atomic<std::int32_t> progress{500};
  CPackageInstaller installer;

  // The hooks must be set before any Install. Progress starts at 500, so a successful run must
  // visibly move it to 9999.
  Card() {
    installer.SetStorage(&storage);
    installer.SetCancelFlag(&cancel);
    installer.SetChunkCounter(&chunks);
    installer.SetProgress(&progress);
  }
  // Parent folders are made first, so nested names such as "KVX/GAME/ABCD12345/OLD.SAV" can seed a
  // card in one call.
  void Put(const std::string& name, const std::string& bytes) const {
    fs::create_directories((card / fs::u8path(name)).parent_path());
    orb::test::WriteFileBytes(card / fs::u8path(name), bytes);
  }
  // Every call writes to the same package.pkg and overwrites it. EXPECT is used rather than ASSERT
  // because ASSERT cannot return from a function with a value.
  fs::path Write(const pb::PackageSpec& spec) const {
    const fs::path path = dir.path() / "package.pkg";
    std::string error;
    EXPECT_TRUE(pb::WritePackageFile(spec, path, nullptr, &error)) << error;
    return path;
  }
  HRESULT Install(const pb::PackageSpec& spec) { return installer.InstallPackage(Write(spec).wstring()); }
};

TEST(CPackageInstaller, FoldersByContentTypeOnAnEmptyCard) {
  const std::string big(70000, 'b');
  const auto game = pb::ContentEntries(
      {pb::DirectoryEntry("data"), pb::FileEntry("data/a.bin", "aaa"), pb::FileEntry("EBOOT.BIN", big)});
  const Contents gameFolders = {{"KVX/", ""}, {"KVX/GAME/", ""}, {"KVX/GAME/ABCD12345/", ""}};
  // Takes base by value and adds each file under the folder prefix, e.g. "data/a.bin" under
  // "KVX/GAME/ABCD12345/" becomes "KVX/GAME/ABCD12345/data/a.bin".
  auto with = [](Contents base, const std::string& folder, Contents files) {
    for (const auto& [name, bytes] : files) base[folder + name] = bytes;
    return base;
  };
  const Contents gameFiles = {{"data/", ""}, {"data/a.bin", "aaa"}, {"EBOOT.BIN", big}};
  pb::PackageSpec theme = Package(9, pb::ContentEntries({pb::FileEntry("summer.kxt", "theme")}));
  const pb::PackageSpec fullNames =
      Package(9, {pb::DirectoryEntry("THEMEFILES"), pb::FileEntry("THEMEFILES/x.kxt", "x")});
  pb::PackageSpec saveData = Package(17, pb::ContentEntries({pb::FileEntry("SAVE.DAT", "save")}));
  saveData.titleId = "SAVE00001";

  const struct {
    const char* what;
    pb::PackageSpec spec;
    std::uint32_t distributionType;
    HRESULT result;
    Contents after;
  } cases[] = {
      {"a game", Package(4, game), 2, S_OK, with(gameFolders, "KVX/GAME/ABCD12345/", gameFiles)},
      {"content type 0 is a game too", Package(0, game), 2, S_OK, with(gameFolders, "KVX/GAME/ABCD12345/", gameFiles)},
      {"content type 15 is a game too", Package(15, game), 2, S_OK,
       with(gameFolders, "KVX/GAME/ABCD12345/", gameFiles)},
      {"a theme goes straight into THEME",
       theme,
       2,
       S_OK,
       {{"KVX/", ""}, {"KVX/THEME/", ""}, {"KVX/THEME/summer.kxt", "theme"}}},
      {"distribution type 4: full names",
       fullNames,
       4,
       S_OK,
       {{"KVX/", ""}, {"KVX/THEME/", ""}, {"KVX/THEME/THEMEFILES/", ""}, {"KVX/THEME/THEMEFILES/x.kxt", "x"}}},
      {"distribution type 5: full names",
       fullNames,
       5,
       S_OK,
       {{"KVX/", ""}, {"KVX/THEME/", ""}, {"KVX/THEME/THEMEFILES/", ""}, {"KVX/THEME/THEMEFILES/x.kxt", "x"}}},
      // Without the rule the same names lack the prefix: refused, and the
      // folders made for them go again.
      {"distribution type 2: the prefix holds", fullNames, 2, ORB_E_PKG_ENTRY, {}},
      {"save data",
       saveData,
       2,
       S_OK,
       {{"KVX/", ""},
        {"KVX/SAVEDATA/", ""},
        {"KVX/SAVEDATA/SAVE00001/", ""},
        {"KVX/SAVEDATA/SAVE00001/SAVE.DAT", "save"}}},
      {"content type 12 has no folder", Package(12, game), 2, ORB_E_NO_INSTALL_FOLDER, {}},
      {"content type 18 has no folder", Package(18, game), 2, ORB_E_NO_INSTALL_FOLDER, {}},
  };
  // Each case is copied, because the loop writes the case's distribution type into its own spec.
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    Card card;
    c.spec.distributionType = c.distributionType;
    const HRESULT hr = card.Install(c.spec);
    EXPECT_EQ(hr, c.result);
    EXPECT_EQ(CardContents(card.card), c.after);
    if (SUCCEEDED(hr)) {
      // Only a successful run is held to the final progress and to a closed reader; failures are
      // judged by their code and the card alone.
      EXPECT_EQ(card.progress.load(), 9999);
      EXPECT_FALSE(card.installer.Reader().IsOpen());
    }
  }
}

// Every refused title leaves the card untouched, not even KVX/ or GAME/.
TEST(CPackageInstaller, TitleIdentifiersThatAreNoFolderNameAreRefused) {
  // The title is appended to GAME like an entry name: it must stay one
  // folder below it.
  for (const char* title : {"", "..", "...", "a/b", "a\\b", "CON", "x:y", "a*b", "conin$", "a\x01"}) {
    SCOPED_TRACE(title);
    Card card;
    pb::PackageSpec spec = Package(4, pb::ContentEntries({pb::FileEntry("a.bin", "a")}));
    spec.titleId = title;
    EXPECT_EQ(card.Install(spec), ORB_E_NO_INSTALL_FOLDER);
    EXPECT_EQ(CardContents(card.card), Contents{});
  }
  Card card;
  pb::PackageSpec spec = Package(4, pb::ContentEntries({pb::FileEntry("a.bin", "a")}));
  // "ABCDEFGHIJKLMN" is cut to "ABCDEFGHIJKL", the folder read below.
  spec.titleId = "ABCDEFGHIJKLMN";  // only 12 characters count
  EXPECT_EQ(card.Install(spec), S_OK);
  EXPECT_EQ(orb::test::ReadFileBytes(card.card / "KVX" / "GAME" / "ABCDEFGHIJKL" / "a.bin"), "a");
}

TEST(CPackageInstaller, WhatWasOnTheCardBeforeStays) {
  Card card;
  // The old EBOOT.BIN is longer than "new", so an overwrite that kept the old length would leave
  // its tail behind.
  card.Put("KVX/GAME/ABCD12345/EBOOT.BIN", "an older and longer program");
  card.Put("KVX/GAME/ABCD12345/OLD.SAV", "kept");
  card.Put("KVX/GAME/OTHER0001/EBOOT.BIN", "another game");
  ASSERT_EQ(
      card.Install(Package(4, pb::ContentEntries({pb::FileEntry("EBOOT.BIN", "new"), pb::FileEntry("NEW.BIN", "n")}))),
      S_OK);
  EXPECT_EQ(CardContents(card.card), (Contents{{"KVX/", ""},
                                               {"KVX/GAME/", ""},
                                               {"KVX/GAME/ABCD12345/", ""},
                                               {"KVX/GAME/ABCD12345/EBOOT.BIN", "new"},
                                               {"KVX/GAME/ABCD12345/NEW.BIN", "n"},
                                               {"KVX/GAME/ABCD12345/OLD.SAV", "kept"},
                                               {"KVX/GAME/OTHER0001/", ""},
                                               {"KVX/GAME/OTHER0001/EBOOT.BIN", "another game"}}));
}

// The stale files are 70000 bytes, longer than anything written here. They must neither spoil the
// new files nor remain, and the expected map lists no ~ORBDL.TMP.
TEST(CPackageInstaller, AStaleTemporaryFileIsReplacedAndNoneStays) {
  // What a killed installation left in two folders, longer than the files
  // now written there.
  Card card;
  const std::string stale(70000, 's');
  card.Put("KVX/GAME/ABCD12345/~ORBDL.TMP", stale);
  card.Put("KVX/GAME/ABCD12345/data/~ORBDL.TMP", stale);
  ASSERT_EQ(card.Install(Package(4, pb::ContentEntries({pb::DirectoryEntry("data"), pb::FileEntry("data/a.bin", "a"),
                                                        pb::FileEntry("EBOOT.BIN", "e")}))),
            S_OK);
  EXPECT_EQ(CardContents(card.card), (Contents{{"KVX/", ""},
                                               {"KVX/GAME/", ""},
                                               {"KVX/GAME/ABCD12345/", ""},
                                               {"KVX/GAME/ABCD12345/EBOOT.BIN", "e"},
                                               {"KVX/GAME/ABCD12345/data/", ""},
                                               {"KVX/GAME/ABCD12345/data/a.bin", "a"}}));
}

TEST(CPackageInstaller, AFailedInstallationTakesBackWhatItMade) {
  // The third entry cannot be made: it would be a file inside a file.
  const auto entries = pb::ContentEntries(
      {pb::DirectoryEntry("data"), pb::FileEntry("data/a.bin", "aaa"), pb::FileEntry("data/a.bin/c.bin", "cccc")});
  {
    SCOPED_TRACE("empty card: nothing is left");
    Card card;
    // An empty card ends empty: the folders KVX, GAME and the title folder made for the install go
    // again.
    EXPECT_EQ(card.Install(Package(4, entries)), ORB_E_STORAGE_NOT_ACCESSIBLE);
    EXPECT_EQ(CardContents(card.card), Contents{});
  }
  {
    SCOPED_TRACE("an earlier installation of the title: only the new files go");
    Card card;
    card.Put("KVX/GAME/ABCD12345/OLD.SAV", "kept");
    EXPECT_EQ(card.Install(Package(4, entries)), ORB_E_STORAGE_NOT_ACCESSIBLE);
    // The title folder held OLD.SAV before, so it and its parents stay; only data/ and data/a.bin
    // are taken back.
    EXPECT_EQ(
        CardContents(card.card),
        (Contents{
            {"KVX/", ""}, {"KVX/GAME/", ""}, {"KVX/GAME/ABCD12345/", ""}, {"KVX/GAME/ABCD12345/OLD.SAV", "kept"}}));
  }
}

TEST(CPackageInstaller, APackageInAFolderNamedOutsideTheNarrowCodePageInstalls) {
  // The package waits in the user's temporary folder, whose name may hold
  // characters no narrow code page has (Devanagari is in none of Windows').
  Card card;
  const fs::path folder = card.dir.path() / fs::u8path(u8"\u4E00\u6642 \u0412\u0440\u0435\u043C \u0905\u0938\u094D");
  ASSERT_TRUE(fs::create_directory(folder));
  const fs::path path = folder / "package.pkg";
  std::string error;
  ASSERT_TRUE(pb::WritePackageFile(Package(4, pb::ContentEntries({pb::FileEntry("A.BIN", "aaa")})), path, nullptr,
                                   &error))
      << error;
  // The wide path is built from UTF-8, so it holds the exact characters the folder was made with.
  EXPECT_EQ(card.installer.InstallPackage(orb::Utf8ToWide(path.u8string())), S_OK);
  EXPECT_EQ(orb::test::ReadFileBytes(card.card / "KVX" / "GAME" / "ABCD12345" / "A.BIN"), "aaa");
}

TEST(CPackageInstaller, ReaderAndTargetFailuresPassThrough) {
  Card card;
  std::string bytes;
  ASSERT_TRUE(pb::BuildPackage(Package(4, pb::ContentEntries({pb::FileEntry("a.bin", "a")})), &bytes));
  // One byte flipped is enough for the header check to refuse the file before any entry is read.
  bytes[0] ^= 0x55;  // the magic of the main header
  const fs::path broken = card.dir.Write("broken.pkg", bytes);
  EXPECT_EQ(card.installer.InstallPackage(broken.wstring()), ORB_E_PKG_HEADER);
  EXPECT_EQ(card.installer.InstallPackage((card.dir.path() / "missing.pkg").wstring()), ORB_E_PKG_IO);
  // An empty path is refused as an argument before any file is opened.
  EXPECT_EQ(card.installer.InstallPackage(L""), E_INVALIDARG);

  const pb::PackageSpec spec = Package(4, pb::ContentEntries({pb::FileEntry("a.bin", "a")}));
  // A storage that is no drive, or whose check fails, both give E_INVALIDARG, and nothing is
  // installed.
  card.storage.isDrive = false;
  EXPECT_EQ(card.Install(spec), E_INVALIDARG);
  card.storage.isDrive = true;
  card.storage.isDriveResult = E_FAIL;
  EXPECT_EQ(card.Install(spec), E_INVALIDARG);
  card.storage.isDriveResult = S_OK;
  // A file where the title's folder would be: the folder cannot be made.
  card.Put("KVX/GAME", "a file, not a folder");
  EXPECT_EQ(card.Install(spec), ORB_E_STORAGE_NOT_ACCESSIBLE);
  EXPECT_EQ(CardContents(card.card), (Contents{{"KVX/", ""}, {"KVX/GAME", "a file, not a folder"}}));
}

TEST(CPackageInstaller, AFileOf4GiBIsRefusedBeforeItIsWritten) {
  // The data of the last entry lies beyond 4 GiB (a sparse package file), so
  // that the first entry may claim 4 GiB of data area.
  constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;
  pb::EntrySpec huge = pb::FileEntry("HUGE.BIN", "h");
  huge.dataSize = k4GiB;
  pb::EntrySpec distant = pb::FileEntry("far.bin", "far");
  // The far entry lies past the 4 GiB claimed by HUGE.BIN, so the sparse file is large enough for
  // that claim without those bytes being written.
  distant.dataOffset = k4GiB + 0x1000;
  Card card;
  const fs::path path = card.dir.path() / "huge.pkg";
  std::string error;
  // Filesystems without sparse files or with a smaller size limit cannot hold this package, so the
  // test is skipped rather than failed.
  if (!pb::WritePackageFile(Package(4, pb::ContentEntries({huge, distant})), path, nullptr, &error)) {
    GTEST_SKIP() << "no sparse file of 4 GiB here: " << error;
  }
  // The card stays empty: not even the title folder is made before the size is checked.
  EXPECT_EQ(card.installer.InstallPackage(path.wstring()), ORB_E_TOO_LARGE);
  EXPECT_EQ(CardContents(card.card), Contents{});
}

TEST(CPackageInstaller, CancelledBeforeTheFirstEntryLeavesNothing) {
  Card card;
  // The flag is already set before the call, so the installer stops before it makes any folder.
  card.cancel = true;
  EXPECT_EQ(card.Install(Package(4, pb::ContentEntries({pb::FileEntry("a.bin", "a")}))), ORB_E_TRANSFER_CANCELLED);
  EXPECT_EQ(CardContents(card.card), Contents{});
}

TEST(CPackageInstaller, CancelledInTheMiddleOfAFile) {
  // A file that an earlier installation left is being replaced when the
  // user cancels: it stays as it was, as do the other files of that
  // installation; nothing of the new file stays.
  Card card;
  card.Put("KVX/GAME/ABCD12345/BIG.BIN", "older");
  card.Put("KVX/GAME/ABCD12345/OLD.SAV", "kept");
  // 16 MiB spans many chunks, so the cancel lands while this one file is still being written.
  const std::string big(16u << 20, 'g');
  const fs::path package = card.Write(Package(4, pb::ContentEntries({pb::FileEntry("BIG.BIN", big)})));
  std::atomic<bool> watching{false};
  std::thread watcher([&] {
    watching = true;
    // The second chunk of the file: it is being written.
    while (card.chunks.load() < 2) std::this_thread::yield();
    card.cancel = true;
  });
  while (!watching.load()) std::this_thread::yield();
  const HRESULT hr = card.installer.InstallPackage(package.wstring());
  // If the install ended before the second chunk, the watcher would spin forever; raising the
  // counter past 2 lets it finish so join returns.
  card.chunks = 100;  // releases the watcher in any case
  watcher.join();
  EXPECT_EQ(hr, ORB_E_TRANSFER_CANCELLED);
  EXPECT_EQ(CardContents(card.card), (Contents{{"KVX/", ""},
                                               {"KVX/GAME/", ""},
                                               {"KVX/GAME/ABCD12345/", ""},
                                               {"KVX/GAME/ABCD12345/BIG.BIN", "older"},
                                               {"KVX/GAME/ABCD12345/OLD.SAV", "kept"}}));
  // Progress moved past its start of 6000 but never reached the final 9999.
  EXPECT_GT(card.progress.load(), 6000);
  EXPECT_LT(card.progress.load(), 9999);
}

TEST(CPackageInstaller, ProgressRunsFrom6000To9999) {
  Card card;
  card.progress = 6000;
  const std::string a(100000, 'a');
  const std::string b(300000, 'b');
  const fs::path package =
      card.Write(Package(4, pb::ContentEntries({pb::FileEntry("a.bin", a), pb::FileEntry("b.bin", b)})));
  // Progress starts at 6000 and must end at exactly 9999. The counter checked next adds up the
  // chunks of both files and one more per entry.
  ASSERT_EQ(card.installer.InstallPackage(package.wstring()), S_OK);
  EXPECT_EQ(card.progress.load(), 9999);
  // One chunk per chunk written and one per entry: 2 + 5 + 2.
  EXPECT_EQ(card.chunks.load(), 9u);
}

}  // namespace
