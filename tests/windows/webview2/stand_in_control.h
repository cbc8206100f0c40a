// The stand-in web engine's test controls: plain C functions that the
// stand-in DLL exports beside the entry the WebView2 loader calls. A test
// loads the DLL from the stand-in runtime folder (the same file the loader
// then loads, so both share one copy) and finds these with GetProcAddress.
// Every function runs on the UI thread, like the engine's own objects.
#pragma once

#include <windows.h>

#include <cstddef>

extern "C" {

// Which creation step to fail, and how.
enum StandInStep { kStandInEnvironment = 0, kStandInController = 1 };
enum StandInFailure {
  kStandInSucceed = 0,
  kStandInRefuse = 1,             // the call returns an error and never calls its handler
  kStandInCompleteWithError = 2,  // the call is accepted and its handler gets an error later
};

// Forgets the recorded calls and the failures asked for.
typedef void(__cdecl* StandInResetFn)();
// The recorded calls, in order, each ended by the record separator 0x1E
// (scripts have line breaks of their own), in UTF-8; returns the length
// needed, so a caller can ask again with a larger buffer.
typedef std::size_t(__cdecl* StandInCallsFn)(char* out, std::size_t capacity);
typedef void(__cdecl* StandInFailStepFn)(int step, int failure);

// Raise the engine's events on the newest live web view. Each returns the
// number of handlers called (0 when none is registered or there is no web view).
typedef int(__cdecl* StandInNavigationStartingFn)(const wchar_t* uri);
// The top-level document's load ended, `success` 0: with a failure.
typedef int(__cdecl* StandInNavigationCompletedFn)(int success);
// `asString` 0: the page posted a JSON value that is no string, `text` being its JSON.
typedef int(__cdecl* StandInWebMessageFn)(const wchar_t* source, const wchar_t* text, int asString);
// A request to `uri`; `answered` is set to 1 when a handler set a response.
typedef int(__cdecl* StandInResourceRequestFn)(const wchar_t* uri, int* answered);
typedef int(__cdecl* StandInWindowCloseRequestedFn)();
// The server's certificate for `uri` was refused with `errorStatus`
// (COREWEBVIEW2_WEB_ERROR_STATUS); `issuerChainPem` is the rest of the chain,
// PEM texts separated by 0x1E. `action` gets the action the handlers left
// (COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION).
typedef int(__cdecl* StandInServerCertificateErrorFn)(const wchar_t* uri, int errorStatus,
                                                      const wchar_t* certificatePem, const wchar_t* issuerChainPem,
                                                      int* action);

// Stand-in objects still alive (every reference released brings it to 0).
typedef int(__cdecl* StandInLiveObjectsFn)();
// The child window the newest controller shows as its page area, or null.
typedef HWND(__cdecl* StandInPageWindowFn)();

// The commands stand_in_driver.exe sends to the page window (WM_COPYDATA's
// dwData), for a client that runs on its own.
enum StandInDriverCommand {
  kStandInDriverNavigationStarting = 1,
  kStandInDriverNavigationCompleted = 2,
  kStandInDriverWindowCloseRequested = 3,
  kStandInDriverWebMessage = 4,
};
}
