// package_builder.cpp - lays a PackageSpec out as the reader expects it:
// headers and metadata in the head, then the data area (entry table, names,
// data, each on a 16-byte boundary), then the trailer room.
#include "package_builder/package_builder.h"

#include <algorithm>
#include <cstring>

#include "base/wide_text.h"
#include "package/big_endian.h"
#include "package/byte_stream.h"
#include "package/package_cipher.h"
#include "package/package_format.h"
#include "package/package_key.h"
#include "package/param_item_set.h"
#include "platform/crypto.h"
#include "platform/file.h"

namespace orb::package_builder {

namespace {

namespace fmt = orb::package_format;
namespace items = InputOutputInterface::ParamItems;

// Room reserved for the extended header. The head region ends 64 bytes after
// kExtendedHeaderOffset, and a requested digest is stored at that end.
constexpr std::uint32_t kExtensionSize = 64;
// Limit of 1 GiB for anything held whole in a std::string: the hashed data area and the package
// that BuildPackage returns. WritePackageFile without a digest is not bound by it.
constexpr std::uint64_t kMaxInMemory = std::uint64_t{1} << 30;

// Bytes at a file offset.
struct Piece {
  // Absolute file offset once in plan->pieces. Inside MakePlan's local area vector it is relative
  // to the start of the data area.
  std::uint64_t offset = 0;
  std::string bytes;
};

// Pieces are written in vector order, so a later piece overwrites an earlier one where they
// overlap. The layout is handed back to callers.
struct Plan {
  std::vector<Piece> pieces;
  PackageLayout layout;
};

// Rounds up to a multiple of 16: 0 stays 0, 17 becomes 32, 32 stays 32.
std::uint64_t Align16(std::uint64_t v) { return (v + 15) & ~std::uint64_t{15}; }

// The error text is optional. Returning false lets callers write return Fail(...).
bool Fail(std::string* error, const char* text) {
  if (error != nullptr) *error = text;
  return false;
}

// Starts with every item absent, so only the standard items, and only when standardParams is set,
// come out of set.Write. The extra params are then appended raw, each behind an 8-byte big-endian
// id and size, and counted into *count. A zeroed kMetadataTrailerSize tail closes the block.
std::string Metadata(const PackageSpec& spec, std::uint32_t* count) {
  items::ParamItemSet set;
  for (items::Item* item : set.Items()) item->MarkAbsent();
  if (spec.standardParams) {
    // Default install size is the sum of the data of delivered files. Delivered 10- and 5-byte
    // files plus an undelivered 7-byte one give 15. spec.installSize replaces the sum.
    std::uint64_t installSize = 0;
    for (const EntrySpec& e : spec.entries) {
      if (e.delivered && !e.directory) installSize += e.data.size();
    }
    set.Get<items::DistributionType>().SetNumber(spec.distributionType);
    set.Get<items::ContentType>().SetNumber(spec.contentType);
    set.Get<items::PackageFlag>().SetNumber(spec.packageFlags);
    set.Get<items::InstallSize>().SetNumber(spec.installSize.value_or(installSize));
    for (std::uint32_t id = 1; id <= 4; ++id) set.Find(id)->MarkPresent();
    if (!spec.titleId.empty()) {
      set.Get<items::TitleIDInfo>().SetBytes(spec.titleId.data(), spec.titleId.size());
      set.Get<items::TitleIDInfo>().MarkPresent();
    }
  }
  std::vector<std::uint8_t> out;
  ByteWriter writer(&out);
  set.Write(writer, nullptr);
  *count = set.PresentCount();
  for (const ParamSpec& p : spec.extraParams) {
    std::uint8_t head[8];
    StoreBe32(head, p.id);
    // The declared size may be overridden. The value bytes are still written in full, so a header
    // can disagree with the bytes after it.
    StoreBe32(head + 4, p.size.value_or(static_cast<std::uint32_t>(p.value.size())));
    writer.Write(head, sizeof(head));
    writer.Write(p.value.data(), p.value.size());
    ++*count;
  }
  out.resize(out.size() + fmt::kMetadataTrailerSize, 0);
  return std::string(out.begin(), out.end());
}

// Explicit flags replace the computed ones entirely, kind bits included.
std::uint32_t EntryFlags(const EntrySpec& e) {
  if (e.flags) return *e.flags;
  std::uint32_t flags = e.directory ? fmt::kKindDirectory : fmt::kKindFile;
  if (e.delivered) flags |= fmt::kEntryDelivered | fmt::kEntryClassDelivered;
  return flags;
}

// Rebuilds the data area in a zeroed buffer by replaying the pieces in plan order, so overlaps
// resolve as in the written file. Pieces starting outside the area, such as the head, are skipped,
// and pieces running past its end are cut.
bool HashDataArea(const Plan& plan, std::uint64_t dataOffset, std::uint64_t dataSize, std::uint8_t digest[20],
                  std::string* error) {
  if (dataSize > kMaxInMemory) return Fail(error, "a data digest needs the data area in memory (at most 1 GiB)");
  std::string area(static_cast<std::size_t>(dataSize), '\0');
  for (const Piece& p : plan.pieces) {
    if (p.offset < dataOffset || p.offset >= dataOffset + dataSize) continue;
    const std::size_t at = static_cast<std::size_t>(p.offset - dataOffset);
    std::memcpy(area.data() + at, p.bytes.data(), std::min(p.bytes.size(), area.size() - at));
  }
  platform::Sha1Digest sha;
  if (FAILED(sha.Start()) || FAILED(sha.Update(area.data(), area.size())) || FAILED(sha.Finish(digest))) {
    return Fail(error, "SHA-1 failed");
  }
  return true;
}

// File order: headers up to headRegionEnd, a regionSize gap, the metadata, another regionSize gap,
// then the data area at a 16-byte boundary. With regionSize 16 and metadata ending at 300, the
// data starts at Align16(316) = 320.
bool MakePlan(const PackageSpec& spec, Plan* plan, std::string* error) {
  PackageLayout& layout = plan->layout;
  std::uint32_t itemCount = 0;
  const std::string metadata = Metadata(spec, &itemCount);

  const std::uint32_t headRegionEnd = static_cast<std::uint32_t>(fmt::kExtendedHeaderOffset) + kExtensionSize;
  const std::uint64_t metadataOffset = std::uint64_t{headRegionEnd} + spec.regionSize;
  const std::uint64_t metadataEnd = metadataOffset + metadata.size();
  // The metadata and the gap after them must stay inside the fixed head size.
  if (metadataEnd + spec.regionSize > fmt::kHeadSize) return Fail(error, "metadata do not fit into the head");
  layout.metadataOffset = metadataOffset;
  layout.dataOffset = Align16(metadataEnd + spec.regionSize);
  // A digest offset of 0 means the package carries no digest.
  layout.digestOffset = spec.withDigest ? headRegionEnd : 0;

  // The data area: table, then names, then the data placed in order.
  std::vector<Piece> area;
  // Names follow the table at Align16(tableSize), each one starting on a 16-byte boundary.
  const std::uint64_t tableSize = spec.entries.size() * fmt::kEntrySize;
  std::uint64_t next = Align16(tableSize);
  for (const EntrySpec& e : spec.entries) {
    layout.namePositions.push_back(next);
    area.push_back({next, e.name});
    next = Align16(next + e.name.size());
  }
  // An entry with an explicit data offset is put there without advancing next, so it may overlap
  // other data or leave a hole. The others are packed in order, 16-byte aligned.
  for (const EntrySpec& e : spec.entries) {
    std::uint64_t at = next;
    if (e.dataOffset) {
      at = *e.dataOffset;
    } else {
      next = Align16(next + e.data.size());
    }
    layout.dataPositions.push_back(at);
    if (!e.data.empty()) area.push_back({at, e.data});
  }
  std::uint64_t dataSize = next;
  // The area also covers explicitly placed data. With next at 96 and 10 bytes placed at 200,
  // dataSize becomes Align16(210) = 224.
  for (const Piece& p : area) dataSize = std::max(dataSize, Align16(p.offset + p.bytes.size()));
  layout.dataSize = dataSize;

  std::string table(static_cast<std::size_t>(tableSize), '\0');
  for (std::size_t i = 0; i < spec.entries.size(); ++i) {
    const EntrySpec& e = spec.entries[i];
    auto* t = reinterpret_cast<std::uint8_t*>(table.data()) + i * fmt::kEntrySize;
    // Name offset, name size and data size may be overridden to describe something other than what
    // was laid out. The data offset field always holds the real position.
    StoreBe32(t + fmt::entry::kNameOffset, e.nameOffset.value_or(static_cast<std::uint32_t>(layout.namePositions[i])));
    StoreBe32(t + fmt::entry::kNameSize, e.nameSize.value_or(static_cast<std::uint32_t>(e.name.size())));
    StoreBe64(t + fmt::entry::kDataOffset, layout.dataPositions[i]);
    StoreBe64(t + fmt::entry::kDataSize, e.dataSize.value_or(e.data.size()));
    StoreBe32(t + fmt::entry::kFlags, EntryFlags(e));
  }
  // The table goes in at area offset 0 so that it is enciphered like the names and the data.
  area.insert(area.begin(), Piece{0, table});

  // Each piece is enciphered at its own offset in the data area, so the keystream matches its
  // position. Gaps that no piece covers stay plain zeros.
  if (spec.encipher) {
    PackageCipher cipher;
    if (FAILED(cipher.Init(kPackageKey, spec.counterBlock.data()))) return Fail(error, "cipher not available");
    for (Piece& p : area) {
      if (FAILED(cipher.Apply(p.offset, reinterpret_cast<std::uint8_t*>(p.bytes.data()), p.bytes.size()))) {
        return Fail(error, "cipher failed");
      }
    }
  }

  fmt::MainHeader main;
  main.magic = fmt::kMagic;
  main.typeWord = spec.typeWord;
  main.metadataOffset = static_cast<std::uint32_t>(metadataOffset);
  main.metadataCount = itemCount;
  main.metadataSize = static_cast<std::uint32_t>(metadata.size());
  main.entryCount = static_cast<std::uint32_t>(spec.entries.size());
  main.dataOffset = layout.dataOffset;
  main.dataSize = dataSize;
  // A content id longer than the field is cut; a shorter one fills only its own length.
  std::memcpy(main.contentId, spec.contentId.data(), std::min(spec.contentId.size(), sizeof(main.contentId)));
  std::memcpy(main.counterBlock, spec.counterBlock.data(), sizeof(main.counterBlock));

  fmt::ExtendedHeader ext;
  ext.magic = fmt::kExtendedMagic;
  ext.extensionSize = kExtensionSize;
  ext.regionSize = spec.regionSize;
  ext.headRegionEnd = headRegionEnd;
  ext.metadataRegionEnd = static_cast<std::uint32_t>(metadataEnd);
  ext.digestOffset = layout.digestOffset;
  ext.extensionType = fmt::kExtensionTypeValue;
  const std::uint64_t dataEnd = layout.dataOffset + dataSize;
  // With a digest, the trailer offset points back at the metadata end and the file ends with the
  // data. Without one, regionSize plus kTrailerSlack bytes of trailer room follow the data.
  if (spec.withDigest) {
    ext.trailerOffset = metadataEnd;
    main.totalSize = dataEnd;
  } else {
    ext.trailerOffset = dataEnd;
    main.totalSize = dataEnd + spec.regionSize + fmt::kTrailerSlack;
  }
  layout.totalSize = main.totalSize;

  // The head spans bytes 0 up to dataOffset: both headers, the metadata and zero-filled gaps.
  std::string head(static_cast<std::size_t>(layout.dataOffset), '\0');
  auto* h = reinterpret_cast<std::uint8_t*>(head.data());
  fmt::StoreMainHeader(main, h);
  fmt::StoreExtendedHeader(ext, h + fmt::kExtendedHeaderOffset);
  std::memcpy(h + metadataOffset, metadata.data(), metadata.size());

  // Later pieces win where they overlap. First the last byte: the file
  // ends at its total size even where the data leave a hole before it.
  plan->pieces.push_back({main.totalSize - 1, std::string(1, '\0')});
  // The head must stay at index 1, because the digest is written into pieces[1] below.
  plan->pieces.push_back({0, head});
  // Offsets relative to the area become absolute file offsets here.
  for (Piece& p : area) plan->pieces.push_back({layout.dataOffset + p.offset, std::move(p.bytes)});
  if (!spec.withDigest) {
    plan->pieces.push_back({dataEnd, std::string(static_cast<std::size_t>(main.totalSize - dataEnd), '\0')});
  }

  if (spec.withDigest) {
    std::uint8_t digest[fmt::kDigestSize];
    // Hashed only after every piece is in place. The digest lands inside the head, since
    // digestOffset (headRegionEnd) lies before dataOffset.
    if (!HashDataArea(*plan, layout.dataOffset, dataSize, digest, error)) return false;
    std::memcpy(plan->pieces[1].bytes.data() + layout.digestOffset, digest, sizeof(digest));
  }
  return true;
}

}  // namespace

// Copies the pieces in order into totalSize zero bytes; every piece ends at or before totalSize.
// *bytes is left untouched on any failure.
bool BuildPackage(const PackageSpec& spec, std::string* bytes, PackageLayout* layout, std::string* error) {
  Plan plan;
  if (!MakePlan(spec, &plan, error)) return false;
  if (plan.layout.totalSize > kMaxInMemory) return Fail(error, "package too large for memory; write a file");
  std::string out(static_cast<std::size_t>(plan.layout.totalSize), '\0');
  for (const Piece& p : plan.pieces) {
    std::memcpy(out.data() + p.offset, p.bytes.data(), p.bytes.size());
  }
  bytes->swap(out);
  if (layout != nullptr) *layout = plan.layout;
  return true;
}

bool WritePackageFile(const PackageSpec& spec, const std::filesystem::path& path, PackageLayout* layout,
                      std::string* error) {
  namespace p = orb::platform;
  Plan plan;
  if (!MakePlan(spec, &plan, error)) return false;
  p::File file;
  // By way of UTF-8: path::wstring() throws for a non-ASCII name under the
  // C locale on Linux.
  if (file.Open(orb::Utf8ToWide(path.u8string()), p::file_access::kWrite, p::file_share::kNone, p::file_disposition::kCreateAlways,
                p::file_attribute::kNormal) != 0) {
    return Fail(error, "cannot create the package file");
  }
  for (const Piece& piece : plan.pieces) {
    std::uint32_t done = 0;
    if (file.Seek(static_cast<std::int64_t>(piece.offset), p::SeekOrigin::kBegin, nullptr) != 0 ||
        file.Write(piece.bytes.data(), static_cast<std::uint32_t>(piece.bytes.size()), &done) != 0 ||
        done != piece.bytes.size()) {
      file.Close();
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
      return Fail(error, "cannot write the package file");
    }
  }
  if (file.Close() != 0) return Fail(error, "cannot write the package file");
  if (layout != nullptr) *layout = plan.layout;
  return true;
}

EntrySpec FileEntry(std::string name, std::string data) {
  EntrySpec e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}

EntrySpec DirectoryEntry(std::string name) {
  EntrySpec e;
  e.name = std::move(name);
  e.directory = true;
  return e;
}

// Puts two undelivered directories, USRDIR and USRDIR/CONTENT, in front and prefixes each given
// name, so "a.bin" becomes "USRDIR/CONTENT/a.bin".
std::vector<EntrySpec> ContentEntries(std::vector<EntrySpec> entries) {
  std::vector<EntrySpec> all;
  EntrySpec usrdir;
  usrdir.name = "USRDIR";
  usrdir.directory = true;
  usrdir.delivered = false;
  all.push_back(usrdir);
  usrdir.name = "USRDIR/CONTENT";
  all.push_back(usrdir);
  for (EntrySpec& e : entries) {
    e.name = "USRDIR/CONTENT/" + e.name;
    all.push_back(std::move(e));
  }
  return all;
}

// Patches a built package in place; offset plus 4 must lie within *bytes.
void PutBe32(std::string* bytes, std::size_t offset, std::uint32_t value) {
  StoreBe32(reinterpret_cast<std::uint8_t*>(bytes->data()) + offset, value);
}

void PutBe64(std::string* bytes, std::size_t offset, std::uint64_t value) {
  StoreBe64(reinterpret_cast<std::uint8_t*>(bytes->data()) + offset, value);
}

}  // namespace orb::package_builder
