// Main script: the callback registry that the page API bundle and the core
// part share. The host answers a call by calling window['_' + id]; such a
// property can be deleted but not replaced.

// Ids come from the page's cryptographic source a block at a time: one call
// into the source per 64 ids, and no new array per id.
var callbackIdBlock = new Uint32Array(64)
var callbackIdsLeft = 0
function drawCallbackId() {
  if (callbackIdsLeft === 0) {
    window.crypto.getRandomValues(callbackIdBlock)
    callbackIdsLeft = callbackIdBlock.length
  }
  return callbackIdBlock[--callbackIdsLeft]
}

function registerCallback(callback, once) {
  // An id still in use would take over that call's callback: with 100,000
  // calls in flight a random 32-bit id repeats a few times.
  var identifier, prop
  do {
    identifier = drawCallbackId()
    prop = '_' + identifier
  } while (Object.prototype.hasOwnProperty.call(window, prop))
  Object.defineProperty(window, prop, {
    value: function (result) {
      if (once) Reflect.deleteProperty(window, prop)
      return callback && callback(result)
    },
    writable: false,
    configurable: true
  })
  return identifier
}

// The two one-shot callbacks of one call; whichever runs removes the other.
function registerCallCallbacks(resolve, reject) {
  var callback = registerCallback(function (result) {
    resolve(result)
    Reflect.deleteProperty(window, '_' + error)
  }, true)
  var error = registerCallback(function (failure) {
    reject(failure)
    Reflect.deleteProperty(window, '_' + callback)
  }, true)
  return { callback: callback, error: error }
}
