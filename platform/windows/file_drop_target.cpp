#include "platform/windows/file_drop_target.hpp"

#include <shellapi.h>

#include "platform/windows/utf16.hpp"

namespace zelvor::windows {

std::vector<std::string> droppedFilePaths(IDataObject* data) {
  std::vector<std::string> paths;
  if (data == nullptr) return paths;
  // Index -1 asks for the content as a whole, and the list is accepted only as a global memory
  // handle.
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(data->GetData(&format, &medium))) return paths;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr) {
    if (auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
      // Index 0xFFFFFFFF asks for the number of files instead of a name.
      const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(length, L'\0');
        // The length excludes the terminator but the buffer size includes it: for a 12-character
        // path 13 is passed, and the final null lands on the string's own terminator. An item that
        // yields another length is skipped.
        if (DragQueryFileW(drop, i, path.data(), length + 1) != length) continue;
        if (auto utf8 = utf8FromWide(path); utf8 && !utf8->empty()) paths.push_back(std::move(*utf8));
      }
      GlobalUnlock(medium.hGlobal);
    }
  }
  // GetData handed over ownership of the medium, so it is released on each path after a success,
  // even when nothing could be read.
  ReleaseStgMedium(&medium);
  return paths;
}

FileDropTarget::FileDropTarget(HWND window, Raise raise)
    : ComObject(IID_IDropTarget), window_(window), raise_(std::move(raise)) {}

// The object itself may live on while OLE still holds a reference; only its ties to the window are
// cut.
void FileDropTarget::detach() {
  raise_ = nullptr;
  window_ = nullptr;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::DragEnter(IDataObject* data, DWORD, POINTL point, DWORD* effect) {
  std::vector<std::string> paths = droppedFilePaths(data);
  hovering_ = !paths.empty();
  if (effect != nullptr) *effect = hovering_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  if (hovering_) raise(window_event::FileDropHovered{std::move(paths), clientPosition(point)});
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
  // This call carries no data object, so the answer given in DragEnter is repeated.
  if (effect != nullptr) *effect = hovering_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::DragLeave() {
  // Clears the flag as it tests it, so a drag that was refused on entry raises no cancel.
  if (std::exchange(hovering_, false)) raise(window_event::FileDropCancelled{});
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) {
  hovering_ = false;
  std::vector<std::string> paths = droppedFilePaths(data);
  if (effect != nullptr) *effect = paths.empty() ? DROPEFFECT_NONE : DROPEFFECT_COPY;
  // Taken here, the drop never reaches the engine (which would open the file).
  if (!paths.empty()) raise(window_event::FileDropped{std::move(paths), clientPosition(point)});
  return S_OK;
}

PhysicalPosition FileDropTarget::clientPosition(POINTL screen) const {
  POINT point{screen.x, screen.y};
  if (window_ != nullptr) ScreenToClient(window_, &point);
  return PhysicalPosition{point.x, point.y};
}

void FileDropTarget::raise(WindowEvent event) {
  // The callback takes a non-const reference and so gets this function's own copy.
  if (raise_) raise_(event);
}

}  // namespace zelvor::windows
