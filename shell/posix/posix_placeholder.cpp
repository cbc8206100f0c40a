namespace zelvor::posix {}
