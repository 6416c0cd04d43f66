// Keeps a library non-empty before its folder has sources.
