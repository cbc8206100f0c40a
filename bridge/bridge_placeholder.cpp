namespace zelvor::bridge {}
