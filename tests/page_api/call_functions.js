// A function the page test runs in the real page: calls each function named
// in `paths` (as declared_names.js names them; "Class#method" on a new
// instance made with `constructorArgs`) with the arguments `argsFor` gives
// it (none otherwise), and resolves to each one's outcome: { resolved,
// value }, an Error's value being "Error: " and its message.
function (paths, argsFor, constructorArgs) {
  function at(path) {
    var owner = window.__HOST__
    var parts = path.split('.')
    for (var i = 0; i < parts.length - 1; i++) owner = owner[parts[i]]
    return { owner: owner, value: owner[parts[parts.length - 1]] }
  }
  function call(path) {
    var hash = path.indexOf('#')
    var target
    if (hash >= 0) {
      var Class = at(path.slice(0, hash)).value
      var instance = Reflect.construct(Class, constructorArgs)
      target = { owner: instance, value: instance[path.slice(hash + 1)] }
    } else {
      target = at(path)
    }
    return target.value.apply(target.owner, argsFor[path] || [])
  }
  var outcomes = {}
  return Promise.all(paths.map(function (path) {
    return Promise.resolve().then(function () { return call(path) }).then(
      function (value) { outcomes[path] = { resolved: true, value: value === undefined ? null : value } },
      function (error) {
        outcomes[path] = { resolved: false, value: error instanceof Error ? 'Error: ' + error.message : error }
      })
  })).then(function () { return outcomes })
}
