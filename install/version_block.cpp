/*
 * Reads and writes the version record of a library as plain bytes, without parsing the file around
 * it. Reading searches for the signature and decodes the two version fields behind it; for a file
 * this is done over a sliding window. Writing builds a text line, a version resource and zero
 * padding in one string. Both directions use the offsets in fixed_info, so a record written here
 * is found again by the search.
 */
#include "install/version_block.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kvinstall {

namespace {

uint32_t readLe32(std::string_view bytes, size_t at) {
    uint32_t value = 0;
    // The cast to uint8_t comes first because char may be signed: 0xBD would otherwise widen to
    // 0xFFFFFFBD and spoil the higher bytes.
    for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return value;
}

void appendLe16(std::string &out, uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Overwrites bytes in place, so out must already reach at + 4.
void putLe32(std::string &out, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// fixed_info::kSignature, 0xFEEF04BD, in the order a little-endian file stores it. The two must be
// changed together.
constexpr char kSignatureBytes[] = {'\xBD', '\x04', '\xEF', '\xFE'};

// The caller must make sure that a whole record lies at this place. A first field of 0x00020003
// gives major 2 and minor 3.
FileVersion versionAt(std::string_view bytes, size_t at) {
    const uint32_t ms = readLe32(bytes, at + fixed_info::kFileVersionMsOffset);
    const uint32_t ls = readLe32(bytes, at + fixed_info::kFileVersionLsOffset);
    return {static_cast<uint16_t>(ms >> 16), static_cast<uint16_t>(ms & 0xFFFF), static_cast<uint16_t>(ls >> 16),
            static_cast<uint16_t>(ls & 0xFFFF)};
}

}  // namespace

std::optional<FileVersion> findFileVersion(std::string_view bytes) {
    const std::string_view signature(kSignatureBytes, sizeof kSignatureBytes);
    for (size_t at = bytes.find(signature); at != std::string_view::npos; at = bytes.find(signature, at + 1)) {
        // The signature alone is not enough: a record cut off by the end of bytes would be read
        // past its end.
        if (bytes.size() - at >= fixed_info::kSize) return versionAt(bytes, at);
    }
    return std::nullopt;
}

std::optional<FileVersion> readFileVersion(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // A window that keeps the last record's length from the previous piece,
    // so a record split between two reads is still found.
    constexpr size_t kPiece = 64 * 1024;
    std::string window;
    char buffer[kPiece];
    std::optional<FileVersion> found;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // The end of the file and a read error both stop here with found still empty.
        if (n <= 0) break;
        window.append(buffer, static_cast<size_t>(n));
        if ((found = findFileVersion(window))) break;
        // 51 bytes are enough, as a whole record of 52 would have been found already. If a piece
        // ends 20 bytes into a record, those 20 stay and the next read supplies the other 32.
        if (window.size() > fixed_info::kSize) window.erase(0, window.size() - (fixed_info::kSize - 1));
    }
    ::close(fd);
    return found;
}

std::string makeStandInLibrary(std::string_view name, const FileVersion &version, size_t size) {
    std::string out = "Kavrin for Windows: stand-in for ";
    out += name;
    out += ", which has no use on this system; only its version block counts.\n";
    // Rounds up to a multiple of 4, 97 to 100 for example, so that padding counted from the start
    // of the string also aligns the fields inside the block.
    out.resize((out.size() + 3) & ~size_t{3}, '\0');

    // VS_VERSIONINFO: length, value length, type, the key in UTF-16, padding
    // to 32 bits, then the fixed file information.
    const size_t block = out.size();
    // A placeholder for the block's length, which is known only once the record is in place.
    appendLe16(out, 0);
    appendLe16(out, fixed_info::kSize);
    appendLe16(out, 0);
    for (const char c : std::string_view("VS_VERSION_INFO")) appendLe16(out, static_cast<uint8_t>(c));
    appendLe16(out, 0);
    out.resize((out.size() + 3) & ~size_t{3}, '\0');
    const size_t info = out.size();
    // The fields not set below, such as the one at offset 28, stay zero.
    out.resize(info + fixed_info::kSize, '\0');
    const uint32_t ms = static_cast<uint32_t>(version.major) << 16 | version.minor;
    const uint32_t ls = static_cast<uint32_t>(version.third) << 16 | version.fourth;
    putLe32(out, info + fixed_info::kSignatureOffset, fixed_info::kSignature);
    putLe32(out, info + fixed_info::kStructVersionOffset, fixed_info::kStructVersion);
    putLe32(out, info + fixed_info::kFileVersionMsOffset, ms);
    putLe32(out, info + fixed_info::kFileVersionLsOffset, ls);
    putLe32(out, info + fixed_info::kProductVersionMsOffset, ms);
    putLe32(out, info + fixed_info::kProductVersionLsOffset, ls);
    putLe32(out, info + fixed_info::kFileFlagsMaskOffset, 0x3F);
    putLe32(out, info + fixed_info::kFileOsOffset, fixed_info::kOsWindows16);
    putLe32(out, info + fixed_info::kFileTypeOffset, fixed_info::kTypeDll);
    // 6 bytes of header, 32 of key with its terminator, 2 of padding and 52 of record make 92,
    // stored as 0x5C and 0x00.
    const size_t blockLength = out.size() - block;
    out[block] = static_cast<char>(blockLength & 0xFF);
    out[block + 1] = static_cast<char>(blockLength >> 8);
    // Only ever lengthens: a size too small for the text and the block gives a longer result, not
    // a damaged block.
    if (out.size() < size) out.resize(size, '\0');
    return out;
}

}  // namespace kvinstall
