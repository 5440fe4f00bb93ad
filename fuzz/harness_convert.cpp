// Kind probe and conversion run of one file, options taken from a prefix.
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/harness.h"
#include "document.h"

namespace kavrin::fuzz {

namespace {

constexpr char kDatabaseHeaderStart[] = "\"File\",\"Type\",";
constexpr char kEarlierOutput[] = "earlier output\r\n";
constexpr size_t kNameWidth = 12;
constexpr size_t kMarkSize = 3;
constexpr size_t kProbeSize = 10;
constexpr size_t kKindOffset = 9;

// What the probe must answer for these bytes.
uint8_t expectedKind(const uint8_t *file, size_t size) {
    // The kind is the byte at offset 9, so a file of nine bytes cannot hold one, even with the
    // right start.
    if (size < kProbeSize) return KindNotCim;
    // Bytes 0-2 must be VIS and bytes 3-5 three zero digits; bytes 6-8 do not matter.
    if (std::memcmp(file, "VIS", kMarkSize) != 0 || std::memcmp(file + kMarkSize, "000", kMarkSize) != 0)
        return KindNotCim;
    // Returned whatever its value, so kinds that no converter handles come through as they are.
    return file[kKindOffset];
}

bool handledKind(uint8_t kind) {
    return kind == KindEMail || kind == KindForumMessage || kind == KindForumThread ||
           kind == KindDisplayArticle || kind == KindNewsStory;
}

}  // namespace

// Writes the file part of the input to disk and takes it through the kind probe, a conversion run
// and a separate read of the document. The kind computed from the bytes decides which result codes
// are acceptable, and the output file is checked last.
void convertOneInput(const uint8_t *data, size_t size) {
    // An input of exactly six bytes goes on and tests an empty file.
    if (size < kConvertPrefixSize) return;
    const uint8_t *file = data + kConvertPrefixSize;
    const size_t fileSize = size - kConvertPrefixSize;
    const uint8_t options = data[5];

    static const std::filesystem::path dir = [] {
        std::filesystem::path d = scratchDirectory() / "convert";
        std::filesystem::create_directories(d / "in");
        return d;
    }();
    // The input has a directory to itself, so the wildcard below matches this one file and not
    // OUT.TXT.
    const std::filesystem::path input = dir / "in" / "INPUT.DAT";
    const std::filesystem::path output = dir / "OUT.TXT";
    writeFile(input, file, fileSize);

    const uint8_t kind = probeKind(input.string());
    check(kind == expectedKind(file, fileSize), "probeKind differs from the file's first ten bytes");

    std::error_code ignored;
    // The path is the same in each call, so output left by the previous input must go first;
    // otherwise the checks at the end would judge the wrong run.
    std::filesystem::remove(output, ignored);
    const bool earlier = (options & kRunOutputHoldsData) != 0;
    // The minus one leaves out the literal's terminating zero: 16 bytes are written, not 17.
    if (earlier) writeFile(output, kEarlierOutput, sizeof kEarlierOutput - 1);

    ConvertRequest request;
    // The low byte comes first: 0x34, 0x12 gives 0x1234.
    request.flags = static_cast<uint16_t>(data[0] | (data[1] << 8));
    request.lineLength = static_cast<int16_t>(kLineLengthBase + data[2]);
    // The cast brings in negative sizes: byte 0xFF becomes -1.
    request.tabSize = static_cast<int8_t>(data[3]);
    request.leftMargin = static_cast<int8_t>(data[4]);
    request.outputPath = output.string();
    request.encoding = (options & kRunUtf8Output) ? OutputEncoding::Utf8 : OutputEncoding::Native;
    const std::string spec = (options & kRunWildcard) ? (dir / "in" / "*.*").string() : input.string();
    request.fileSpecs.push_back(spec);
    // Naming the file twice must give two reports, which the count after the run checks.
    if (options & kRunTwice) request.fileSpecs.push_back(spec);

    size_t reports = 0;
    const uint16_t rc = library(options & kRunFallbackBuffers).convert(request, [&](const FileReport &r) {
        ++reports;
        check(r.name12.size() == kNameWidth, "report name is not 12 characters");
        // This holds for the wildcard too: the report must carry the full path of the matched
        // file, not the pattern.
        check(r.path == input.string(), "report names another file");
        if (handledKind(kind))
            check(r.resultCode == ResultConverted || r.resultCode == ResultHeaderUnreadable ||
                      r.resultCode == ResultTextUnreadable,
                  "result code outside the converter's set");
        else if (kind == KindCannotOpen)  // a kind byte of 255 reads as the probe's "cannot open"
            check(r.resultCode == ResultFileNotFound, "a probe result of 255 is not reported as 101");
        else
            check(r.resultCode == ResultInvalidFormat, "a file no converter handles is not reported as 102");
        const bool read = r.resultCode == ResultConverted || r.resultCode == ResultHeaderUnreadable ||
                          r.resultCode == ResultTextUnreadable;
        // Together these two say that complete is true exactly when the file was read and
        // missingBytes is 0. A file that was read with 12 bytes missing must not be reported
        // complete.
        check(read || !r.complete, "a report of a file that was not read counts it whole");
        check(!read || r.complete == (r.missingBytes == 0), "a report says whole exactly when no byte is missing");
        return true;
    });
    check(rc == KAVRIN_OK, "conversion run did not return 0");
    check(reports == request.fileSpecs.size(), "not one report per file");

    // Every message of the file, with the same kinds of settings.
    ReadOptions read;
    // The settings repeat those of the conversion so that both paths run under the same options;
    // the left margin and output encoding have no counterpart here.
    read.charset = (request.flags & AnsiCharset) ? Charset::Ansi : Charset::Oem;
    read.lineWrap = (request.flags & LineWrap) != 0;
    read.expandTabs = (request.flags & ExpandTabs) != 0;
    read.stripEmptyLines = (request.flags & StripEmptyLines) != 0;
    read.lineLength = request.lineLength;
    read.tabSize = request.tabSize;
    // The same library instance as in the conversion, so this read also covers the choice of
    // buffer size.
    const CimDocument doc = readDocument(library(options & kRunFallbackBuffers), input.string(), read);
    if (handledKind(kind))
        check(doc.result == ResultConverted || doc.result == ResultHeaderUnreadable ||
                  doc.result == ResultTextUnreadable,
              "read result outside the converter's set");
    // The kind must agree even for files that no converter handles.
    check(doc.kind == kind, "read disagrees with the kind probe");
    const bool readAsCim = doc.result == ResultConverted || doc.result == ResultHeaderUnreadable ||
                           doc.result == ResultTextUnreadable;
    check(!doc.complete || doc.missingBytes == 0, "a whole file misses bytes");
    check(!readAsCim || doc.complete == (doc.missingBytes == 0), "a file is whole exactly when no byte is missing");
    check(readAsCim || !doc.complete, "a file that was not read counts as whole");
    // One direction only: a result other than ResultConverted may come with or without messages.
    check(doc.result != ResultConverted || !doc.messages.empty(), "a file read whole has no message");

    // A run may end without an output file, for instance when nothing was converted. Only
    // appending to earlier data requires the file to be there still.
    const bool exists = std::filesystem::exists(output);
    if (!exists) {
        check(!(earlier && (request.flags & AppendOutput)), "appending deleted the earlier output");
        return;
    }
    const std::string out = readFile(output);
    check(!out.empty(), "an empty output was left behind");
    // A line feed at offset 0 has nothing before it, so i > 0 both fails the check and keeps out[i
    // - 1] inside the string.
    for (size_t i = out.find('\n'); i != std::string::npos; i = out.find('\n', i + 1))
        check(i > 0 && out[i - 1] == '\r', "a line feed reached the file without its carriage return");
    // Without AppendOutput the earlier data may be replaced, so it is not looked for.
    const bool appended = earlier && (request.flags & AppendOutput);
    if (appended) check(out.starts_with(kEarlierOutput), "appending changed the earlier output");
    // When appending, the file begins with the earlier output, so a header line could not come
    // first.
    if ((request.flags & DatabaseExport) && !appended)
        check(out.starts_with(kDatabaseHeaderStart), "database export without its header line");
}

}  // namespace kavrin::fuzz
