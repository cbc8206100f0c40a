// Extraction writes through the folder writer, which walks each entry's
// folders from a handle on the unpack folder and never follows a link, so a
// link planted in the folder by anyone else can never redirect a write
// outside it.
#include "updater/unpack.hpp"

#include <sodium.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "shell/folder_writer.hpp"
#include "shell/utf8_path.hpp"
#include "text/utf8.hpp"

namespace zelvor::updater {
namespace {

constexpr std::string_view kNameAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomNameLength = 6;
constexpr std::size_t kBufferSize = 16384;

// An archive may unpack to this much whatever its own size, and beyond that
// to kMaxExpansion times its size. Installers are compressed already and
// shrink far less; an archive of zeros (a zip bomb) shrinks a thousandfold and
// would fill the disk. The package is signed, so this guards against a
// mistake or a stolen key, not against every download.
constexpr std::uint64_t kUnpackFloorBytes = std::uint64_t{256} << 20;
constexpr std::uint64_t kMaxExpansion = 64;

std::uint64_t unpackLimit(std::size_t archiveSize) {
  return std::max<std::uint64_t>(kUnpackFloorBytes, std::uint64_t{archiveSize} * kMaxExpansion);
}

std::string overLimitText(std::uint64_t limit) {
  return "the archive unpacks to more than " + std::to_string(limit) + " bytes, the most a package of its size may";
}

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

std::unexpected<UpdateError> extractionFault(std::string description) {
  return std::unexpected(hostApiError(description));
}

std::vector<std::string_view> nameComponents(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// The innermost folder of a chain entered from the unpack folder; the
// folders between are closed once their child is open.
struct FolderChain {
  std::unique_ptr<FolderWriter> owned;
  FolderWriter* folder = nullptr;
};

// Enters (creating where missing) each folder of `parts` below `root`.
Result<FolderChain> openFolderChain(FolderWriter& root, const std::vector<std::string_view>& parts) {
  FolderChain chain{nullptr, &root};
  for (const auto part : parts) {
    if (part.empty() || part == ".") {
      continue;
    }
    auto next = chain.folder->enter(part);
    if (!next) {
      return fail(std::string(part) + ": " + next.error().text);
    }
    chain.owned = std::move(*next);
    chain.folder = chain.owned.get();
  }
  return chain;
}

// Permission bits recorded by a Unix archiver, limited to read and execute for
// others so an archive can never hand out write access or set-id bits.
unsigned fileMode(zip_t* archive, zip_uint64_t index) {
  // The Unix mode's file-type field and its regular-file value, and the
  // owner's read and write bits.
  constexpr unsigned kTypeMask = 0170000, kRegularFile = 0100000, kOwnerReadWrite = 0600;
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX) {
    const unsigned mode = attributes >> 16;
    const unsigned type = mode & kTypeMask;
    if ((type == 0 || type == kRegularFile) && (mode & 0777) != 0) {
      return (mode & 0755) | kOwnerReadWrite;
    }
  }
  return 0644;
}

// `budget`: the bytes all entries may still unpack to. Counted as they are
// read, since the sizes an archive declares may lie.
Result<void> writeEntry(zip_t* archive, zip_uint64_t index, FolderWriter& root, const std::string& name,
                        std::uint64_t& budget, std::uint64_t limit) {
  auto parts = nameComponents(name);
  const std::string fileName(parts.back());
  parts.pop_back();
  if (fileName.empty() || fileName == ".") {
    return fail("entry " + name + " has no file name");
  }
  auto folder = openFolderChain(root, parts);
  if (!folder) {
    return std::unexpected(folder.error());
  }
  Entry entry(zip_fopen_index(archive, index, 0));
  if (!entry) {
    return fail("entry " + name + ": " + zip_strerror(archive));
  }
  auto out = folder->folder->create(fileName);
  if (!out) {
    return fail(name + ": " + out.error().text);
  }
  // The archive reader inflates to the end of the compressed data whatever
  // size the entry declares; data longer or shorter than declared is corrupt.
  zip_stat_t stat;
  zip_stat_init(&stat);
  const bool haveSize = zip_stat_index(archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0;
  std::uint64_t total = 0;
  std::array<char, kBufferSize> buffer{};
  for (;;) {
    // The CRC is compared when the last byte has been read: -1 then.
    const zip_int64_t n = zip_fread(entry.get(), buffer.data(), buffer.size());
    if (n < 0) {
      return fail("entry " + name + ": " + zip_file_strerror(entry.get()));
    }
    if (n == 0) {
      break;
    }
    if (static_cast<std::uint64_t>(n) > budget) {
      return fail(overLimitText(limit));
    }
    budget -= static_cast<std::uint64_t>(n);
    total += static_cast<std::uint64_t>(n);
    if (haveSize && total > stat.size) {
      return fail("entry " + name + ": more data than its declared size of " + std::to_string(stat.size) + " bytes");
    }
    if (auto written = (*out)->write(buffer.data(), static_cast<std::size_t>(n)); !written) {
      return fail(name + ": " + written.error().text);
    }
  }
  if (haveSize && total != stat.size) {
    return fail("entry " + name + ": less data than its declared size of " + std::to_string(stat.size) + " bytes");
  }
  if (auto permitted = (*out)->setPermissions(fileMode(archive, index)); !permitted) {
    return fail(name + ": " + permitted.error().text);
  }
  return {};
}

}  // namespace

UpdateResult<std::string> createUnpackFolder(const std::string& parent, AccessControl& access) {
  if (sodium_init() < 0) {
    return std::unexpected(ioError("the random source could not be initialised"));
  }
  for (;;) {
    std::string name = ".tmp";
    for (std::size_t i = 0; i < kRandomNameLength; ++i) {
      name.push_back(kNameAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kNameAlphabet.size()))]);
    }
    const std::string path = joinUtf8Path(parent, name);
    auto created = createPrivateFolder(path, access);
    if (!created) {
      return std::unexpected(ioError(created.error().text + " (" + path + ")"));
    }
    if (*created) {
      return path;
    }
  }
}

std::optional<std::string> unsafeEntryNameReason(std::string_view name) {
  if (name.empty()) {
    return "empty entry name";
  }
  if (name.front() == '/' || name.front() == '\\') {
    return "absolute entry name " + std::string(name);
  }
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    return "entry name with a drive " + std::string(name);
  }
  for (const auto part : nameComponents(name)) {
    if (part == "..") {
      return "entry name with a parent-folder part " + std::string(name);
    }
  }
  return std::nullopt;
}

UpdateResult<void> extractArchive(std::string_view archiveBytes, const std::string& folder) {
  // The archive reader would take zero bytes for an archive without entries.
  if (archiveBytes.empty()) {
    return extractionFault("Not a zip archive");
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(archiveBytes.data(), archiveBytes.size(), 0, &error);
  if (source == nullptr) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return extractionFault(text);
  }
  Archive archive(zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!archive) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    zip_source_free(source);
    return extractionFault(text);
  }
  zip_error_fini(&error);

  auto root = openFolderWriter(folder);
  if (!root) {
    return extractionFault(folder + ": " + root.error().text);
  }

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  // Refused before anything is written when the declared sizes already say so.
  const std::uint64_t limit = unpackLimit(archiveBytes.size());
  std::uint64_t budget = limit;
  std::uint64_t declared = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) == 0 &&
        (stat.valid & ZIP_STAT_SIZE) != 0) {
      if (stat.size > limit - declared) {
        return extractionFault(overLimitText(limit));
      }
      declared += stat.size;
    }
  }

  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* rawName = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
    if (rawName == nullptr) {
      return extractionFault(zip_strerror(archive.get()));
    }
    const std::string name(rawName);
    if (!text::isValidUtf8(name)) {
      return extractionFault("entry name is not valid UTF-8");
    }
    if (auto reason = unsafeEntryNameReason(name)) {
      return extractionFault(*reason);
    }
    if (name.back() == '/') {
      auto made = openFolderChain(**root, nameComponents(name));
      if (!made) {
        return extractionFault(made.error().text);
      }
      continue;
    }
    if (auto written = writeEntry(archive.get(), index, **root, name, budget, limit); !written) {
      return extractionFault(written.error().text);
    }
  }
  return {};
}

}  // namespace zelvor::updater
