// The client's resources as the system's own resource and version readers
// see them in the built zelvor-dealer.exe, or in the copy of it that
// ZELVOR_RESOURCES_EXE names (an ASCII Linux path), such as a signed one.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "windows/system/support/windows_test_support.hpp"

namespace zelvor {
namespace {

using test::wide;

std::string programPath() {
  const char* other = std::getenv("ZELVOR_RESOURCES_EXE");
  return other != nullptr && *other != '\0' ? std::string(other) : std::string(ZELVOR_DEALER_EXE);
}

#pragma pack(push, 2)
struct GroupIconEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
struct IconFileEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  DWORD offset;
};
#pragma pack(pop)

class ClientResources : public ::testing::Test {
 protected:
  void SetUp() override {
    // Mapped as data: the resources can be read, but none of the client's code runs.
    module_ = LoadLibraryExW(exe_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << GetLastError();
  }
  void TearDown() override {
    // TearDown also runs after the assertion in SetUp has failed, when there is no module to free.
    if (module_ != nullptr) FreeLibrary(module_);
  }

  // The resource's bytes, found in the neutral language only.
  std::string resource(LPCWSTR type, LPCWSTR name) {
    HRSRC found = FindResourceExW(module_, type, name, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    // A missing resource comes back as an empty string, which the tests' size and emptiness checks
    // catch.
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module_, found);
    // Copied with its explicit size, since icon data contains zero bytes. The locked memory
    // belongs to the module and needs no release of its own.
    return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(module_, found));
  }

  std::wstring exe_ = wide(test::winePath(programPath()));
  HMODULE module_ = nullptr;
};

TEST_F(ClientResources, IconGroupHoldsTheSixImagesOfTheIconFileInTheirOrder) {
  const std::string group = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(32512));
  ASSERT_GE(group.size(), 6u);
  WORD header[3];
  std::memcpy(header, group.data(), sizeof(header));
  ASSERT_EQ(header[1], 1) << "an icon group";
  ASSERT_EQ(header[2], 6);
  // A header of three WORDs, then the entries: 6 + 6 * 14 = 90 bytes.
  ASSERT_EQ(group.size(), 6 + 6 * sizeof(GroupIconEntry));

  const auto icon = test::readWholeFile(test::winePath(std::string(ZELVOR_SOURCE_DIR) + "/icons/icon.ico"));
  ASSERT_TRUE(icon.has_value());
  const int expectedSizes[] = {32, 16, 24, 48, 64, 256};
  for (int i = 0; i < 6; ++i) {
    GroupIconEntry entry;
    std::memcpy(&entry, group.data() + 6 + i * sizeof(entry), sizeof(entry));
    IconFileEntry fileEntry;
    // Both directories begin with a 6-byte header, but their entries differ in length: image 2 is
    // at 6 + 2 * 14 = 34 in the group and at 6 + 2 * 16 = 38 in the file.
    std::memcpy(&fileEntry, icon->data() + 6 + i * sizeof(fileEntry), sizeof(fileEntry));
    // The width is a single byte, which cannot hold 256; zero stands for it.
    const int size = entry.width == 0 ? 256 : entry.width;
    EXPECT_EQ(size, expectedSizes[i]) << "image " << i;
    EXPECT_EQ(entry.height, entry.width) << "image " << i;
    EXPECT_EQ(entry.bitCount, 32) << "image " << i;
    EXPECT_EQ(resource(RT_ICON, MAKEINTRESOURCEW(entry.id)), icon->substr(fileEntry.offset, fileEntry.bytes))
        << "image " << i << " is the icon file's own";
  }
}

TEST_F(ClientResources, VersionRecordNamesTheProductAndTheBuildsVersionInTheNeutralLanguage) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe_.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> record(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe_.c_str(), 0, size, record.data()));

  // VerQueryValueW hands out pointers into record, so record must outlive fixed, translation and
  // the strings below.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 0));
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, 1));
  EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 0));
  EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(0, 1));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  WORD* translation = nullptr;
  ASSERT_TRUE(
      VerQueryValueW(record.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
  // The length is in bytes here: exactly one pair of language and code page, two WORDs.
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0) << "language neutral";
  EXPECT_EQ(translation[1], 1200) << "Unicode";

  const std::pair<const wchar_t*, std::wstring> strings[] = {
      {L"ProductName", wide("ZELVOR经销商端")},
      {L"FileDescription", wide("ZELVOR经销商端")},
      {L"FileVersion", L"0.0.1"},
      {L"ProductVersion", L"0.0.1"},
  };
  for (const auto& [key, expected] : strings) {
    wchar_t* value = nullptr;
    // The block's name is that pair in hexadecimal: language 0 is 0000 and code page 1200 is 04b0.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\000004b0\\") + key;
    ASSERT_TRUE(VerQueryValueW(record.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) << query;
    EXPECT_EQ(std::wstring(value), expected);
  }
}

TEST_F(ClientResources, ManifestAsksForCommonControlsSixAndNothingElse) {
  const std::string manifest = resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
  ASSERT_FALSE(manifest.empty());
  // A plain text search, so the two attributes must stand in this order with one space between
  // them.
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos)
      << manifest;
  EXPECT_NE(manifest.find("publicKeyToken=\"6595b64144ccf1df\""), std::string::npos);
  // These names may not occur anywhere in the manifest's text, not even inside a comment.
  for (const char* undeclared :
       {"dpiAware", "dpiAwareness", "requestedExecutionLevel", "trustInfo", "compatibility", "supportedOS"})
    EXPECT_EQ(manifest.find(undeclared), std::string::npos) << undeclared;
}

}  // namespace
}  // namespace zelvor
