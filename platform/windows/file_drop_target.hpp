// File drops on the window: an OLE drop target of our own, registered with
// RegisterDragDrop. Files dragged over, dropped on or dragged out of the
// window become window events with their paths and the cursor position in
// client coordinates (physical pixels); data without files is refused and
// raises nothing. UI thread only (OLE calls a registered target on the thread
// that registered it).
#pragma once

#include <oleidl.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/windows/com_object.hpp"
#include "shell/window_events.hpp"

namespace zelvor::windows {

// The file-system paths in `data` (its CF_HDROP list), in order; items whose
// names are not valid Unicode are skipped.
std::vector<std::string> droppedFilePaths(IDataObject* data);

class FileDropTarget final : public ComObject<IDropTarget> {
 public:
  using Raise = std::function<void(WindowEvent&)>;
  // Reference count starts at one, owned by the caller (Release to let go).
  FileDropTarget(HWND window, Raise raise);

  // The window is going: later calls from OLE raise nothing.
  void detach();

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;

 private:
  [[nodiscard]] PhysicalPosition clientPosition(POINTL screen) const;
  void raise(WindowEvent event);

  HWND window_;
  Raise raise_;
  bool hovering_ = false;  // files are being dragged over the window
};

}  // namespace zelvor::windows
