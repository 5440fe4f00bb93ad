// The demo cabinet: a hobbyist's CIM filing cabinet of the 1990s, built with
// the CIM writer.  The same call always gives the same bytes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "testing/cim_writer.h"

namespace kavrin::samples {

// The whole cabinet: CABINET/CABINET.DAT, its folders, BASKET.IN, BASKET.OUT.
writer::Cabinet sampleCabinet();

// Writes sampleCabinet() below root.
writer::CabinetPaths writeSampleCabinet(const std::filesystem::path &root);

// UTF-8 text (as the sources are written) in Windows-1252, with every line
// feed turned into CR LF when crlf is set.  Throws std::invalid_argument for
// a character that Windows-1252 cannot hold.
std::string ansi(std::string_view utf8, bool crlf = false);

}  // namespace kavrin::samples
