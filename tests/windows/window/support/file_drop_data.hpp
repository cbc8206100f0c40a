// Drag data as Explorer offers it: an IDataObject holding a CF_HDROP list
// (DROPFILES with wide names), or one without any files.
#pragma once

#include <objidl.h>
#include <windows.h>

#include <string>
#include <vector>

namespace zelvor::windows::testing {

// Reference count one, owned by the caller (Release it).
IDataObject* makeFileDropData(const std::vector<std::wstring>& paths);
IDataObject* makeDataWithoutFiles();

}  // namespace zelvor::windows::testing
