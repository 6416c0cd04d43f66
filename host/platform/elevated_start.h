#pragma once

namespace corvalin::host::platform {

// The elevated copy's side of the start-up handshake. The program's main calls it first,
// before it starts threads or reads the environment.
//
// For a normal start it changes nothing and returns false. In a copy started by an elevation
// it removes the handshake arguments from argv (so they never reach the app), takes over the
// invoking user's display, session and folders, does its file work as that user (the copy
// runs as root but must not create root-owned files in the user's folders or follow links
// the user planted there), confirms its start to the invoking process and returns true.
// A failed confirmation is logged; the copy still runs, since it holds the rights asked for.
bool acceptElevatedStart(int& argc, char** argv);

} // namespace corvalin::host::platform
