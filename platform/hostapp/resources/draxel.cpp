// The host's resource module carries no code of its own: the host loads it for its instance,
// whose resources (the cursors tools ask for by number) it then hands out.
