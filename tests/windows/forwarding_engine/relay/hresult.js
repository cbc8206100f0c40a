// The HRESULTs the relay's errors carry, as signed 32-bit numbers.
"use strict";

const signed = (value) => value | 0;

const HRESULT = {
  E_FAIL: signed(0x80004005),
  E_NOTIMPL: signed(0x80004001),
  E_INVALIDARG: signed(0x80070057),
  E_ACCESSDENIED: signed(0x80070005),
  NOT_FOUND: signed(0x80070490), // HRESULT_FROM_WIN32(ERROR_NOT_FOUND)
  INVALID_STATE: signed(0x8007139f), // HRESULT_FROM_WIN32(ERROR_INVALID_STATE): the browser is gone
};

class RelayError extends Error {
  constructor(hresult, message) {
    super(message);
    this.hresult = hresult;
  }
}

module.exports = { HRESULT, RelayError };
