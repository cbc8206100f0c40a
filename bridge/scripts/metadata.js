// Script 2: which windows exist and which one this document lives in. The
// host fills in the labels; the object stays mutable so the host can keep
// `__windows` current when a window goes away.
Object.defineProperty(window, '__HOST_METADATA__', {
  value: {
    __windows: "__HOST_TEMPLATE_WINDOWS__",
    __currentWindow: { label: "__HOST_TEMPLATE_LABEL__" }
  }
})
