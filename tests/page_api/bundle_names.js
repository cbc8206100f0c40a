// A function the page test runs in the real page: every name the injected
// scripts give `window.__HOST__` and the window's own `__HOST*` properties,
// each with its kind, in the form declared_names.js lists the declarations.
// A key beginning with a capital letter holding a function is a class: its
// instances' methods (its prototype chain's, up to Object.prototype) are
// listed as "Class#method", its static members as "Class.member".
function () {
  function isPlainObject(value) {
    var proto = Object.getPrototypeOf(value)
    return proto === Object.prototype || proto === null
  }
  function walk(value, path, out) {
    var key = path.slice(path.lastIndexOf('.') + 1)
    if (typeof value === 'function' && /^[A-Z]/.test(key)) {
      out[path] = 'class'
      for (var proto = value.prototype; proto && proto !== Object.prototype; proto = Object.getPrototypeOf(proto)) {
        Object.getOwnPropertyNames(proto).forEach(function (name) {
          var descriptor = Object.getOwnPropertyDescriptor(proto, name)
          if (name !== 'constructor' && typeof descriptor.value === 'function') out[path + '#' + name] = 'function'
        })
      }
      walkMembers(value, path, out)
    } else if (typeof value === 'function') {
      out[path] = 'function'
    } else if (value !== null && typeof value === 'object') {
      if (!isPlainObject(value)) {
        out[path] = 'instance'
        return
      }
      out[path] = 'object'
      walkMembers(value, path, out)
    } else {
      out[path] = 'value'
    }
  }
  function walkMembers(value, path, out) {
    Object.keys(value).forEach(function (name) {
      walk(value[name], path ? path + '.' + name : name, out)
    })
  }
  var api = {}
  walkMembers(window.__HOST__, '', api)
  var globals = {}
  Object.getOwnPropertyNames(window).forEach(function (name) {
    if (/^__HOST/.test(name) || name === 'ipc') globals[name] = typeof window[name] === 'function' ? 'function' : 'object'
  })
  return { __HOST__: api, globals: globals, HostEventName: window.__HOST__.event.HostEventName }
}
