#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace corvalin::host {

// The debug log (debug.log in the host data folder) that the app shows as its service log.
// Format, binding for the app's reader: lines end with CR LF; each entry is
// "[YYYY-MM-DD HH:MM:SS] text" in local time; the log starts with the lines
// "[T] App version: <version number>" (such as 1.0.0) and "[T] Log file initialized"; a write that
// finds the file above 8,388,608 bytes empties it and first writes
// "[log rotated: previous 8388608 bytes discarded]".
// The file is opened and closed for every write, so other processes always see whole lines.
// One log lock serialises all of this; it is the innermost lock of the host.

// Starts the log once per process: empties the file and writes the header. Until a path is
// found (the user's data folder is known) every call tries again.
void initDebugLog();

// Appends one text, which may hold several lines: TRACE and DEBUG texts are dropped unless
// ORVENDEL_VERBOSE_LOG is set; colour escapes are stripped; each non-blank line becomes one
// entry with the time stamp of this call. Failures are silent (the text is dropped).
void writeDebugLog(std::string_view text);

// In the tunnel service the window's host keeps the log: from this call on every text goes to
// `forward` unchanged (the window's side filters, stamps and rotates it), no file is touched
// and initDebugLog does nothing. `forward` may run on any thread, outside the log lock.
void forwardDebugLog(std::function<void(std::string_view)> forward);

// Removes every control sequence (ESC "[" parameters and one final byte: colours end in "m",
// others such as erasing a line in another letter) and one cut off at the end; the text after
// a sequence is kept. A broken sequence loses only its ESC.
std::string stripAnsiSequences(std::string_view text);

} // namespace corvalin::host
