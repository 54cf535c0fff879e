// Plain media and packages end to end: the real orbdl runs a "pnv#" or
// "pngc" control file with a file:// URL against a virtual handheld,
// through the scripted user interface, and the test reads what the user saw
// and what the card holds. (One TEST: under Wine the card is one drive of
// the prefix, which two tests at once would share.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "app/program_environment.h"
#include "app/program_handheld.h"
#include "app/program_run.h"
#include "base/wide_text.h"
#include "package_builder/package_builder.h"
#include "support/child_process.h"
#include "support/file_url.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using orb::test::CardContents;
using orb::test::FinalMessage;
using orb::test::RunWithOneMessage;

void LocalPackagesOntoTheHandheldsCard();
void LocalComicsAndVideosOntoTheHandheldsCard();

// The two helpers run first, inside this test, so no two runs share the card drive at once. An
// ASSERT in a helper returns only from that helper, and the remaining cases still run.
TEST(OrbdlMediaTest, LocalContentOntoTheHandheldsCard) {
  LocalPackagesOntoTheHandheldsCard();
  LocalComicsAndVideosOntoTheHandheldsCard();
  using Contents = std::map<std::string, std::string>;
  // The clip is 150000 bytes, more than the 100K that the free-space case's drive reports, so that
  // copy cannot fit.
  const std::string clip(150000, 'v');
  const struct {
    const char* what;
    const char* source;  // the file the control file names, under media/
    std::string bytes;   // its content; no file is made when empty
    std::string keys;    // further keys of the card drive
    Contents before;     // on the card before the run
    Contents after;      // on the card afterwards
    std::string message;
  } cases[] = {
      {"a clip goes to VIDEO with the upper-case type", "Clip.mp4", clip, "", {},
       {{"VIDEO/", ""}, {"VIDEO/Clip.MP4", clip}}, FinalMessage("Copy completed.", "information")},
      {"an upper-case extension matches its row", "Photo.JPG", "jpeg bytes", "", {},
       {{"PICTURE/", ""}, {"PICTURE/Photo.JPG", "jpeg bytes"}}, FinalMessage("Copy completed.", "information")},
      {"a theme: both of its folders are made", "summer.kxm", "theme", "", {},
       {{"KVX/", ""}, {"KVX/THEME/", ""}, {"KVX/THEME/summer.KXM", "theme"}},
       FinalMessage("Copy completed.", "information")},
      {"a file of the same name is replaced", "Clip.mp4", "new clip", "",
       {{"VIDEO/Clip.MP4", "an older and longer clip"}, {"VIDEO/Other.MP4", "kept"}},
       {{"VIDEO/", ""}, {"VIDEO/Clip.MP4", "new clip"}, {"VIDEO/Other.MP4", "kept"}},
       FinalMessage("Copy completed.", "information")},
      {"unknown type, no content type: nothing written", "notes.txt", "text", "", {}, {},
       FinalMessage("An error has occurred. \\r\\n(0x80048109)", "none")},
      {"not enough free space on the card: no code", "Clip.mp4", clip, "Capacity = 1M\nFree = 100K\n", {}, {},
       FinalMessage("There is not enough free space on the Flash Key\xE2\x84\xA2.", "none")},
      {"a missing source file", "Missing.mp4", "", "", {}, {},
       FinalMessage("An error occurred during the copy operation. \\r\\n(0x80048704)", "none")},
      {"system software too old: the selection's answer is a general failure", "Clip.mp4", clip,
       "SystemVersion = 6.40\n", {}, {}, FinalMessage("An error has occurred. \\r\\n(0x80004005)", "none")},
  };
  // Each case gets a fresh folder and virtual handheld, so card contents never carry over between
  // cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    orb::test::TempDir dir;
    const orb::test::ProgramHandheld handheld(dir, c.keys);
    // Seeds the card with the case's earlier files, making parent folders first. The replace case
    // uses this to put a longer clip under the same name.
    for (const auto& [name, bytes] : c.before) {
      fs::create_directories((handheld.Card() / fs::u8path(name)).parent_path());
      orb::test::WriteFileBytes(handheld.Card() / fs::u8path(name), bytes);
    }
    fs::create_directories(dir.path() / "media");
    const fs::path source = dir.path() / "media" / c.source;
    // With empty bytes no source is made, so Missing.mp4 is named in the URL but absent.
    if (!c.bytes.empty()) orb::test::WriteFileBytes(source, c.bytes);
    const std::string url = orb::WideToUtf8(orb::test::FileUrl(source));
    const auto control = dir.Write("media.dsf", "[Info]\r\nEID=pnv#\r\nDesc=Sample\r\nCC=JP\r\n[File]\r\nC=" + url + "\r\n");

    auto env = orb::test::ProgramEnvironment(dir);
    // The handheld's description reaches the program through this variable, so the run writes into
    // this case's card.
    orb::test::Set(&env, "ORBDL_VIRTUAL_HANDHELD", handheld.Description().u8string());
    std::vector<std::string> lines;
    // The expected final message is passed in, and lines receives the recorded lines for the
    // checks below.
    RunWithOneMessage(control, env, c.message, &lines);
    // Copying, not downloading: the status line says so.
    if (c.message.find("Copy completed.") != std::string::npos) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), "[UI] progress status=\"Copying...\""), lines.end());
    }
    // Folders appear as entries ending in / with empty content, so each expected map lists every
    // folder made. Failed cases expect an empty card.
    EXPECT_EQ(CardContents(handheld.Card()), c.after);
  }
}

// Builds packages in memory and copies each one through a pngc control file. The program's
// temporary folder is pointed into the case's own folder so that leftovers can be checked.
void LocalPackagesOntoTheHandheldsCard() {
  namespace pb = orb::package_builder;
  using Contents = std::map<std::string, std::string>;
  const std::string program(100000, 'p');
  pb::PackageSpec game;
  game.entries = pb::ContentEntries({pb::FileEntry("EBOOT.BIN", program), pb::FileEntry("a.txt", "a")});
  std::string gameBytes;
  // An ASSERT here ends only this helper, skipping its cases if the package cannot be built.
  ASSERT_TRUE(pb::BuildPackage(game, &gameBytes));
  std::string broken = gameBytes;
  // Flipping bits of the first byte spoils the magic, so the program must reject the package with
  // its own code and write nothing.
  broken[0] ^= 0x55;  // the main header's magic
  pb::PackageSpec systemOnly = game;
  // The entries are the same as the game's; only the content type differs. The case below expects
  // the system-storage-only message for it.
  systemOnly.contentType = 14;
  std::string systemOnlyBytes;
  ASSERT_TRUE(pb::BuildPackage(systemOnly, &systemOnlyBytes));

  const struct {
    const char* what;
    std::string bytes;
    Contents after;
    std::string message;
  } cases[] = {
      {"a game package", gameBytes,
       {{"KVX/", ""}, {"KVX/GAME/", ""}, {"KVX/GAME/ABCD12345/", ""}, {"KVX/GAME/ABCD12345/EBOOT.BIN", program},
        {"KVX/GAME/ABCD12345/a.txt", "a"}},
       FinalMessage("Copy completed.", "information")},
      {"a broken package", broken, {}, FinalMessage("An error has occurred. \\r\\n(0x80029563)", "none")},
      {"a game for the system storage only", systemOnlyBytes, {},
       FinalMessage("This game can only be downloaded to a KVX\xE2\x84\xA2go system.", "none")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    orb::test::TempDir dir;
    const orb::test::ProgramHandheld handheld(dir, "");
    const fs::path source = dir.Write("game.pkg", c.bytes);
    const fs::path temp = dir.path() / "temp";
    fs::create_directories(temp);
    const std::string url = orb::WideToUtf8(orb::test::FileUrl(source));
    const auto control = dir.Write("game.dsf", "[Info]\r\nEID=pngc\r\nDesc=Sample\r\nCC=JP\r\n[File]\r\nC=" + url + "\r\n");

    auto env = orb::test::ProgramEnvironment(dir);
    orb::test::Set(&env, "ORBDL_VIRTUAL_HANDHELD", handheld.Description().u8string());
    // All three usual temporary-folder variables point at temp, so whichever one the program
    // reads, its files land where the test checks.
    orb::test::Set(&env, "TMPDIR", temp.u8string());
    orb::test::Set(&env, "TMP", temp.u8string());
    orb::test::Set(&env, "TEMP", temp.u8string());
    std::vector<std::string> lines;
    RunWithOneMessage(control, env, c.message, &lines);
    EXPECT_EQ(CardContents(handheld.Card()), c.after);
    EXPECT_EQ(CardContents(temp), Contents{});  // no temporary file left
  }
}

void LocalComicsAndVideosOntoTheHandheldsCard() {
  using Contents = std::map<std::string, std::string>;
  const std::string book(120000, 'b');
  // The shared expected message for refused names: one that climbs out of its folder and one that
  // is a device name.
  const std::string refused = FinalMessage("An error has occurred. \\r\\n(0x80048209)", "none");
  const struct {
    const char* what;
    const char* eid;
    std::string name;  // the content's name in the control file
    std::string bytes;  // the source file's content; no file is made when empty
    Contents after;
    std::string message;
  } cases[] = {
      {"a comic goes to BOOK under its name", "pncm", "BOOK0001", book, {{"BOOK/", ""}, {"BOOK/BOOK0001.BKF", book}},
       FinalMessage("Copy completed.", "information")},
      {"a video on the card: no companion", "pnvm", "CLIP0001", "clip",
       {{"VIDEO/", ""}, {"VIDEO/CLIP0001.VDF", "clip"}}, FinalMessage("Copy completed.", "information")},
      {"a missing source file", "pncm", "BOOK0001", "", {},
       FinalMessage("An error occurred during the copy operation. \\r\\n(0x80048704)", "none")},
      {"a name of 49 characters", "pncm", std::string(49, 'N'), book, {},
       FinalMessage("An error has occurred. \\r\\n(0x8004830d)", "none")},
      {"a name that climbs out of its folder", "pncm", "..\\BOOK0001", book, {}, refused},
      {"a device name", "pnvm", "CON", book, {}, refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    orb::test::TempDir dir;
    const orb::test::ProgramHandheld handheld(dir, "");
    fs::create_directories(dir.path() / "media");
    const fs::path source = dir.path() / "media" / "content.bin";
    // The source is always content.bin. The card name comes from the Name key, giving for example
    // BOOK0001.BKF or CLIP0001.VDF.
    if (!c.bytes.empty()) orb::test::WriteFileBytes(source, c.bytes);
    const fs::path temp = dir.path() / "temp";
    fs::create_directories(temp);
    const std::string url = orb::WideToUtf8(orb::test::FileUrl(source));
    // Name is written as given, backslash included, so the refusal of a path that leaves its
    // folder has to come from the program.
    const auto control = dir.Write("content.dsf", std::string("[Info]\r\nEID=") + c.eid + "\r\nDesc=Sample\r\nCC=JP\r\nName=" +
                                                      c.name + "\r\n[File]\r\nC=" + url + "\r\n");

    auto env = orb::test::ProgramEnvironment(dir);
    orb::test::Set(&env, "ORBDL_VIRTUAL_HANDHELD", handheld.Description().u8string());
    orb::test::Set(&env, "TMPDIR", temp.u8string());
    orb::test::Set(&env, "TMP", temp.u8string());
    orb::test::Set(&env, "TEMP", temp.u8string());
    std::vector<std::string> lines;
    RunWithOneMessage(control, env, c.message, &lines);
    // A copy, not a download. (The transfer of a short file may end between
    // two looks of the dialog, so its status line is not always seen.)
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "[UI] progress status=\"Downloading...\""), lines.end());
    // Refused and failed cases leave the card entirely empty, not even an empty BOOK or VIDEO
    // folder.
    EXPECT_EQ(CardContents(handheld.Card()), c.after);
    EXPECT_EQ(CardContents(temp), Contents{});  // nothing written on the computer either
  }
}

}  // namespace
