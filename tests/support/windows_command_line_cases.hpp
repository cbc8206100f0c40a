// Argument lists that the Windows command-line convention gets wrong most
// easily: empty arguments, spaces and tabs, quotes, backslashes before quotes
// and at the end, line breaks, the installer handover's own PowerShell line
// and CJK text. One table for the builder's text check (against Python's
// reference) and for the round trip through CreateProcessW and
// CommandLineToArgvW under Wine.
#pragma once

#include <string>
#include <vector>

namespace zelvor::test {

inline std::vector<std::vector<std::string>> windowsCommandLineCases() {
  return {
      {},
      {""},
      {"", ""},
      {"a b"},
      {"a\tb"},
      {"a\"b"},
      {"a\\b"},
      {"a\\\\\"b"},
      {"a\\"},
      {"a b\\"},
      {"a b\\\\"},
      {"\""},
      {"\\\""},
      {"\\"},
      {"\\\\ "},
      {"a\nb", "x\ry"},
      {"C:\\Program Files\\Zelvor\\zelvor.exe"},
      {"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe", "-NoProfile", "-windowstyle", "hidden",
       "Start-Process", "-Wait", "-FilePath", "$env:SYSTEMROOT\\System32\\msiexec.exe", "-ArgumentList", "/i,",
       "\"\"\"C:\\Users\\Dealer Name\\AppData\\Local\\Temp\\.tmpAb12Cd\\app.msi\"\"\"", ", /passive, /promptrestart;",
       "Start-Process", "\"C:\\Program Files\\Zelvor\\zelvor.exe\""},
      {"名前 付き", "ünïcode"},
  };
}

}  // namespace zelvor::test
