// Prints, as one JSON object, every name the page API declarations give a
// page, each with its kind, in the form the page-side walk in
// tests/e2e/page_api_names_test.cpp lists the real objects:
//   "app.getName": "function", "window.WebviewWindow": "class",
//   "window.WebviewWindow#setTitle": "function" (a method of its instances),
//   "window.appWindow": "instance", "os.EOL": "value", "fs.BaseDirectory": "object",
// under "__HOST__" for `window.__HOST__` and "globals" for the window's
// `__HOST*` properties; and under "refusals" the text each function whose
// comment says 'Refused: rejects with "TEXT"' promises.
//   node declared_names.js TYPESCRIPT_FOLDER DECLARATIONS.d.ts
'use strict'
const ts = require(process.argv[2])
const file = process.argv[3]

const program = ts.createProgram([file], { strict: true, noEmit: true, lib: ['lib.es2020.d.ts', 'lib.dom.d.ts'], types: [] })
const problems = ts.getPreEmitDiagnostics(program)
if (problems.length > 0) {
  const host = { getCanonicalFileName: (f) => f, getCurrentDirectory: () => process.cwd(), getNewLine: () => '\n' }
  process.stderr.write(ts.formatDiagnostics(problems, host))
  process.exit(1)
}
const checker = program.getTypeChecker()
const source = program.getSourceFile(file)

function isClassInstance(type) {
  return Boolean(type.symbol && type.symbol.flags & ts.SymbolFlags.Class)
}

const refusals = {}
// The refusal a function's comment promises, if it promises one.
function noteRefusal(symbol, path) {
  const comment = ts.displayPartsToString(symbol.getDocumentationComment(checker))
  const promised = /Refused: rejects with "(.*)"/s.exec(comment)
  if (promised) refusals[path] = promised[1].replace(/\s+/g, ' ')
}

function isMethod(symbol) {
  return (symbol.declarations || []).some((d) => ts.isMethodDeclaration(d) || ts.isMethodSignature(d))
}

// The members of `type` (an object type) under `path`.
function walkMembers(type, path, out) {
  for (const member of checker.getPropertiesOfType(type)) {
    if (member.name === 'prototype') continue
    const memberPath = path ? path + '.' + member.name : member.name
    walk(checker.getTypeOfSymbolAtLocation(member, source), memberPath, out)
    noteRefusal(member, memberPath)
  }
}

function walk(type, path, out) {
  const constructs = type.getConstructSignatures()
  if (constructs.length > 0) {
    out[path] = 'class'
    const instance = constructs[0].getReturnType()
    for (const member of checker.getPropertiesOfType(instance)) {
      if (!isMethod(member)) continue
      out[path + '#' + member.name] = 'function'
      noteRefusal(member, path + '#' + member.name)
    }
    walkMembers(type, path, out) // static members
  } else if (type.getCallSignatures().length > 0) {
    out[path] = 'function'
  } else if (isClassInstance(type)) {
    out[path] = 'instance'
  } else if (type.flags & ts.TypeFlags.Object) {
    out[path] = 'object'
    walkMembers(type, path, out)
  } else {
    out[path] = 'value'
  }
}

function globalSymbol(name) {
  const found = checker.getSymbolsInScope(source, ts.SymbolFlags.Variable).find((s) => s.name === name)
  if (!found) throw new Error('the declarations have no global ' + name)
  return found
}

const api = {}
walkMembers(checker.getTypeOfSymbolAtLocation(globalSymbol('__HOST__'), source), '', api)

// The window's own `__HOST*` properties and `ipc`, as `window` sees them.
const windowType = checker.getTypeOfSymbolAtLocation(globalSymbol('window'), source)
const globals = {}
for (const member of checker.getPropertiesOfType(windowType)) {
  if (!/^__HOST/.test(member.name) && member.name !== 'ipc') continue
  const type = checker.getTypeOfSymbolAtLocation(member, source)
  globals[member.name] = type.getCallSignatures().length > 0 ? 'function' : 'object'
}

process.stdout.write(JSON.stringify({ __HOST__: api, globals: globals, refusals: refusals }) + '\n')
