// zelvor-page-api-reference: prints the page API reference, writes it to a
// file (--output FILE) or checks that a file holds it (--check FILE).
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "bridge/reference/page_api_reference.hpp"

namespace {

constexpr std::string_view kRegenerate = "regenerate it with: cmake --build --preset ci --target page-api-reference";

int check(const std::string& path, const std::string& page) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << path << ": cannot be read; " << kRegenerate << "\n";
    return 1;
  }
  std::ostringstream committed;
  committed << in.rdbuf();
  if (committed.str() == page) return 0;
  std::istringstream a(committed.str()), b(page);
  std::string lineA, lineB;
  int number = 0;
  for (;;) {
    bool moreA = static_cast<bool>(std::getline(a, lineA));
    bool moreB = static_cast<bool>(std::getline(b, lineB));
    ++number;
    if (moreA != moreB || lineA != lineB) {
      std::cerr << path << " is stale: it differs from the client's tables at line " << number << "\n"
                << "  committed: " << (moreA ? lineA : "(end of file)") << "\n"
                << "  generated: " << (moreB ? lineB : "(end of file)") << "\n"
                << kRegenerate << "\n";
      return 1;
    }
    if (!moreA) break;
  }
  std::cerr << path << " is stale (line endings differ); " << kRegenerate << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (argc != 1 && !(argc == 3 && (mode == "--output" || mode == "--check"))) {
    std::cerr << "usage: zelvor-page-api-reference [--output FILE | --check FILE]\n";
    return 2;
  }
  auto page = zelvor::bridge::pageApiReference();
  if (!page) {
    std::cerr << "zelvor-page-api-reference: " << page.error().text << "\n";
    return 1;
  }
  if (argc == 1) {
    std::cout << *page;
    return 0;
  }
  if (mode == "--check") return check(argv[2], *page);
  std::ofstream out(argv[2], std::ios::binary);
  out << *page;
  if (!out.flush()) {
    std::cerr << argv[2] << ": cannot be written\n";
    return 1;
  }
  return 0;
}
