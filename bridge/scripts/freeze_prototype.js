// Main script, part 1 (only when the app asks for it).
Object.freeze(Object.prototype)
