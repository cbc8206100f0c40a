#include "engine_certificate.hpp"

#include <wincrypt.h>

#include <utility>

namespace zelvor::engine {
namespace {

struct StringCollection : Object<ICoreWebView2StringCollectionVtbl> {
  using VtblType = ICoreWebView2StringCollectionVtbl;
  std::vector<std::wstring> values;
};
const std::vector<const IID*> kStringCollectionInterfaces{&IID_ICoreWebView2StringCollection};

ICoreWebView2StringCollectionVtbl* stringCollectionVtable() {
  static ICoreWebView2StringCollectionVtbl vtbl = [] {
    ICoreWebView2StringCollectionVtbl v{};
    v.get_Count = [](ICoreWebView2StringCollection* self, UINT32* count) {
      *count = static_cast<UINT32>(reinterpret_cast<StringCollection*>(self)->values.size());
      return S_OK;
    };
    v.GetValueAtIndex = [](ICoreWebView2StringCollection* self, UINT32 index, LPWSTR* value) {
      const auto& values = reinterpret_cast<StringCollection*>(self)->values;
      if (index >= values.size()) return E_INVALIDARG;
      return giveString(values[index], value);
    };
    return v;
  }();
  return finishVtable(vtbl);
}

struct Certificate : Object<ICoreWebView2CertificateVtbl> {
  using VtblType = ICoreWebView2CertificateVtbl;
  std::wstring pem;
  std::vector<std::wstring> issuerChain;
  PCCERT_CONTEXT parsed = nullptr;  // null when the PEM does not parse
};
const std::vector<const IID*> kCertificateInterfaces{&IID_ICoreWebView2Certificate};

PCCERT_CONTEXT parseCertificate(const std::string& pem) {
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr, &size,
                            nullptr, nullptr))
    return nullptr;
  std::vector<BYTE> der(size);
  if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(), &size,
                            nullptr, nullptr))
    return nullptr;
  return CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size);
}

HRESULT giveName(Certificate* certificate, bool issuer, LPWSTR* out) {
  if (certificate->parsed == nullptr) return E_FAIL;
  CERT_NAME_BLOB* name = issuer ? &certificate->parsed->pCertInfo->Issuer : &certificate->parsed->pCertInfo->Subject;
  const DWORD size = CertNameToStrW(X509_ASN_ENCODING, name, CERT_X500_NAME_STR, nullptr, 0);
  std::wstring text(size, L'\0');
  CertNameToStrW(X509_ASN_ENCODING, name, CERT_X500_NAME_STR, text.data(), size);
  text.resize(size > 0 ? size - 1 : 0);
  return giveString(text, out);
}

// Seconds since 1970, as the engine gives a certificate's dates.
double unixSeconds(const FILETIME& time) {
  const ULONGLONG ticks = (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return (static_cast<double>(ticks) - 116444736000000000.0) / 10000000.0;
}

ICoreWebView2CertificateVtbl* certificateVtable() {
  static ICoreWebView2CertificateVtbl vtbl = [] {
    ICoreWebView2CertificateVtbl v{};
    v.get_Subject = [](ICoreWebView2Certificate* self, LPWSTR* out) {
      return giveName(reinterpret_cast<Certificate*>(self), false, out);
    };
    v.get_Issuer = [](ICoreWebView2Certificate* self, LPWSTR* out) {
      return giveName(reinterpret_cast<Certificate*>(self), true, out);
    };
    v.get_ValidFrom = [](ICoreWebView2Certificate* self, double* out) {
      auto* c = reinterpret_cast<Certificate*>(self);
      if (c->parsed == nullptr) return E_FAIL;
      *out = unixSeconds(c->parsed->pCertInfo->NotBefore);
      return S_OK;
    };
    v.get_ValidTo = [](ICoreWebView2Certificate* self, double* out) {
      auto* c = reinterpret_cast<Certificate*>(self);
      if (c->parsed == nullptr) return E_FAIL;
      *out = unixSeconds(c->parsed->pCertInfo->NotAfter);
      return S_OK;
    };
    v.get_DerEncodedSerialNumber = [](ICoreWebView2Certificate* self, LPWSTR* out) {
      auto* c = reinterpret_cast<Certificate*>(self);
      if (c->parsed == nullptr) return E_FAIL;
      // Stored least significant byte first; given as its bytes, each a character.
      const CRYPT_INTEGER_BLOB& serial = c->parsed->pCertInfo->SerialNumber;
      std::wstring text;
      for (DWORD i = serial.cbData; i > 0; --i) text += static_cast<wchar_t>(serial.pbData[i - 1]);
      return giveString(text, out);
    };
    v.get_DisplayName = [](ICoreWebView2Certificate* self, LPWSTR* out) {
      auto* c = reinterpret_cast<Certificate*>(self);
      if (c->parsed == nullptr) return E_FAIL;
      wchar_t name[512] = {};
      CertGetNameStringW(c->parsed, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 512);
      return giveString(name, out);
    };
    v.ToPemEncoding = [](ICoreWebView2Certificate* self, LPWSTR* out) {
      return giveString(reinterpret_cast<Certificate*>(self)->pem, out);
    };
    v.get_PemEncodedIssuerCertificateChain = [](ICoreWebView2Certificate* self, ICoreWebView2StringCollection** out) {
      if (out == nullptr) return E_POINTER;
      *out = makeStringCollection(reinterpret_cast<Certificate*>(self)->issuerChain);
      return S_OK;
    };
    return v;
  }();
  return finishVtable(vtbl);
}

}  // namespace

ICoreWebView2StringCollection* makeStringCollection(std::vector<std::wstring> values) {
  auto* collection = makeObject<StringCollection>("ICoreWebView2StringCollection", &kStringCollectionInterfaces,
                                                  stringCollectionVtable());
  collection->values = std::move(values);
  return as<ICoreWebView2StringCollection>(collection);
}

ICoreWebView2Certificate* makeCertificate(std::wstring pem, std::vector<std::wstring> issuerChain) {
  auto* certificate = makeObject<Certificate>("ICoreWebView2Certificate", &kCertificateInterfaces, certificateVtable());
  certificate->parsed = parseCertificate(utf8(pem));
  certificate->pem = std::move(pem);
  certificate->issuerChain = std::move(issuerChain);
  certificate->base.destroy = [](void* self) {
    auto* c = static_cast<Certificate*>(self);
    if (c->parsed != nullptr) CertFreeCertificateContext(c->parsed);
    delete c;
  };
  return as<ICoreWebView2Certificate>(certificate);
}

}  // namespace zelvor::engine
