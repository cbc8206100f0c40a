// Asks the system's own trust provider about a file's Authenticode
// signature, as Windows does before it runs a download or an installer:
//   trust-probe.exe FILE
// Prints WinVerifyTrust's status and, when the provider found a signer, its
// certificate's subject, then exits 0 whatever the answer was: the caller
// decides what the status means.
#include <windows.h>
// After windows.h, which they need.
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>
#include <string>

namespace {

std::string signerSubject(HANDLE state) {
  CRYPT_PROVIDER_DATA* data = WTHelperProvDataFromStateData(state);
  CRYPT_PROVIDER_SGNR* signer = data == nullptr ? nullptr : WTHelperGetProvSignerFromChain(data, 0, FALSE, 0);
  CRYPT_PROVIDER_CERT* cert = signer == nullptr ? nullptr : WTHelperGetProvCertFromChain(signer, 0);
  if (cert == nullptr || cert->pCert == nullptr) return {};
  char name[512] = {};
  CertGetNameStringA(cert->pCert, CERT_NAME_RDN_TYPE, 0, nullptr, name, sizeof(name));
  return name;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: trust-probe FILE\n");
    return 2;
  }
  WINTRUST_FILE_INFO file = {};
  file.cbStruct = sizeof(file);
  file.pcwszFilePath = argv[1];
  WINTRUST_DATA request = {};
  request.cbStruct = sizeof(request);
  request.dwUIChoice = WTD_UI_NONE;
  request.fdwRevocationChecks = WTD_REVOKE_NONE;
  request.dwUnionChoice = WTD_CHOICE_FILE;
  request.pFile = &file;
  request.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &request);
  std::printf("status 0x%08lx signer \"%s\"\n", static_cast<unsigned long>(status),
              signerSubject(request.hWVTStateData).c_str());
  request.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &request);
  return 0;
}
