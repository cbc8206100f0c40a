namespace zelvor::gtk {}
