#include "file_drop_data.hpp"

#include <shlobj.h>

#include <cstring>
#include <optional>

#include "platform/windows/com_object.hpp"

namespace zelvor::windows::testing {
namespace {

class DropData final : public ComObject<IDataObject> {
 public:
  explicit DropData(std::optional<std::vector<std::wstring>> paths)
      : ComObject(IID_IDataObject), paths_(std::move(paths)) {}

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    // This check also guards the uses of paths_ below: S_OK implies that a list is present.
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    // DROPFILES, then the names, each ending in a null, and one null more.
    std::size_t chars = 1;
    // Two paths of 4 characters give 1 + 5 + 5 = 11 characters, 22 bytes after the header.
    for (const auto& path : *paths_) chars += path.size() + 1;
    const std::size_t bytes = sizeof(DROPFILES) + chars * sizeof(wchar_t);
    // The zero fill supplies the list's closing null, which the copy loop does not write.
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* header = static_cast<DROPFILES*>(GlobalLock(global));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    auto* names = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(header) + sizeof(DROPFILES));
    for (const auto& path : *paths_) {
      std::memcpy(names, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
      names += path.size() + 1;
    }
    GlobalUnlock(global);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = global;
    // With no release object named, the receiver owns the block and ReleaseStgMedium frees it.
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    return paths_ && format != nullptr && format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) != 0
               ? S_OK
               : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  std::optional<std::vector<std::wstring>> paths_;  // none: data without files
};

}  // namespace

IDataObject* makeFileDropData(const std::vector<std::wstring>& paths) { return new DropData(paths); }
IDataObject* makeDataWithoutFiles() { return new DropData(std::nullopt); }

}  // namespace zelvor::windows::testing
