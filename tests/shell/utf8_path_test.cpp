// Paths made from UTF-8 and read back, and the path scope's folder rule, with
// non-ASCII and CJK names.
#include "shell/utf8_path.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "shell/scopes.hpp"

namespace zelvor {
namespace {

namespace fs = std::filesystem;

TEST(Utf8Path, CjkAndAccentedNamesSurviveTheFileSystem) {
  const fs::path root =
      fs::temp_directory_path() / ("zelvor-utf8-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(root);
  const std::string folder = joinUtf8Path(utf8FromPath(root), "张三-Zoë");
  const std::string file = joinUtf8Path(folder, "更新包.msi");
  ASSERT_TRUE(fs::create_directories(pathFromUtf8(folder)));
  std::ofstream(pathFromUtf8(file)) << "x";
  EXPECT_TRUE(fs::is_regular_file(pathFromUtf8(file)));
  EXPECT_EQ(utf8FileName(file), "更新包.msi");
  EXPECT_EQ(utf8FromPath(pathFromUtf8(file).parent_path()), folder);
  // Read back from the system, the names are the same UTF-8 bytes.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(pathFromUtf8(folder))) names.push_back(utf8FromPath(entry.path()));
  EXPECT_EQ(names, std::vector<std::string>{file});
  fs::remove_all(root);
}

TEST(PathScope, FoldersAllowTheirFilesAndRecursiveFoldersTheirTrees) {
  PathScope scope(FileSystemScopeDefinition{});
  scope.allowFolder("/home/张三/下载", false);
  scope.allowFolder("/srv/共享/", true);
  scope.allowFile("/tmp/报告.pdf");
  struct Case {
    std::string path;
    bool allowed;
  };
  for (const Case& c :
       {Case{"/home/张三/下载/a.txt", true}, Case{"/home/张三/下载/子/a.txt", false}, Case{"/home/张三/下载", false},
        Case{"/home/张三/下载其他/a.txt", false}, Case{"/srv/共享/a/b/c.txt", true}, Case{"/srv/共享", false},
        Case{"/tmp/报告.pdf", true}, Case{"/tmp/报告.pdfx", false}}) {
    EXPECT_EQ(scope.isAllowed(c.path), c.allowed) << c.path;
  }
  // A backslash separates folders only where the system's separator is one.
  constexpr bool kBackslashSeparates = fs::path::preferred_separator == '\\';
  EXPECT_EQ(scope.isAllowed("/home/张三/下载\\a.txt"), kBackslashSeparates);
  EXPECT_EQ(scope.isAllowed("/home/张三/下载/子\\a.txt"), !kBackslashSeparates);
  EXPECT_EQ(scope.isAllowed("/srv\\共享\\a\\b.txt"), kBackslashSeparates);
}

}  // namespace
}  // namespace zelvor
