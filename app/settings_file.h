// wkavrin.ini in the start-up directory: read once when the main dialog is set
// up, written once when the program ends.
#pragma once

namespace wkavrin {

class WKVDlgMain;

// Reads the file and applies its values to the main dialog field by field,
// then the enabling rules.  True when the whole file was read and accepted;
// on false the caller applies the defaults (a file that cannot be opened gets
// no enabling rules either).
bool loadSettings(WKVDlgMain &dialog);

// Writes the settings unless the settings-saved flag is set, and sets it.
// The file is replaced through a temporary file beside it; when it cannot be
// written nothing is said.
void saveSettings(WKVDlgMain &dialog);

}  // namespace wkavrin
