// wkavrin.ini in the start-up directory: read once when the main dialog is set
// up, written once when the program ends.
#pragma once

namespace wkavrin {

class WKVDlgMain;

// Reads the file and applies its values to the main dialog field by field,
// then the enabling rules.  True when the whole file was read and accepted;
// on false the caller applies the defaults (a file that cannot be opened gets
// no enabling rules either).  A file that exists but cannot be read is noted
// in the application object, so that it is never replaced.
bool loadSettings(WKVDlgMain &dialog);

// Writes the settings unless the settings-saved flag is set, and sets it.
// The file is replaced through a temporary file beside it, or written in
// place when none can be made there; a symbolic link is followed.  A file
// that could not be read at start-up is left as it is.  When the settings
// cannot be saved, message 2010 says where and why.
void saveSettings(WKVDlgMain &dialog);

}  // namespace wkavrin
