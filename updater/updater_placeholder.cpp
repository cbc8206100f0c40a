namespace zelvor::updater {}
