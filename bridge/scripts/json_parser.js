// Main script: the document's JSON parser as it was before any page script
// ran, under a per-process name that can be neither replaced nor removed.
// Replies and events too long to be written as a literal reach the page
// through it, so page code that later replaces JSON.parse never sees them.
;(function () {
  Object.defineProperty(window, "__HOST_TEMPLATE_JSON_PARSER__", { value: JSON.parse })
})()
