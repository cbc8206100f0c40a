// Text conversions the test engines share; no COM here, so a source that
// uses COM's C++ view (the forwarding engine's page window) can include it.
#pragma once

#include <string>

namespace zelvor::engine {

// UTF-16 to UTF-8; "(null)" for a null pointer, unpaired surrogates replaced.
std::string utf8(const wchar_t* text);
std::string utf8(const std::wstring& text);
std::wstring wide(const std::string& text);

}  // namespace zelvor::engine
