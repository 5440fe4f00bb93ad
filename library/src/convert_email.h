// The parts of the e-mail converter that reading a file's messages shares:
// its headers and the walk over its contents items.
#pragma once

#include <cstdint>

#include "converters.h"
#include "file_reader.h"
#include "records.h"

namespace kavrin {

// CommonHeader, MessageHeader and EMailHeader into the record set.
bool readEmailHeaders(Reader &in, RecordSet &rec, bool convert);

// Text messages and text objects: items whose text follows the headers.
bool isTextItem(const ContentsItem &item);
// Soft line breaks are joined in everything but plain text messages.
bool reflowFor(const ContentsItem &item);

// Puts the text of one contents item into the body buffer.  Text items are
// read from the current file position, so the texts come in file order; the
// only item of a message takes the rest of the file whatever its size says.
// A file item gets the line that names it.  Returns false when a text item
// cannot be read.
bool readItemText(ConvertContext &cx, InputFile &file, const ContentsItem &item, uint32_t itemCount,
                  bool convert);

// Each contents item in order, its text in the body buffer, handed to
// visit(item); ResultTextUnreadable at the first text item that cannot be
// read (the items before it stay visited), else ResultConverted.
template <typename Visit>
uint16_t forEachItemText(ConvertContext &cx, InputFile &file, bool convert, Visit visit) {
    const auto items = contentsItems(cx.records.emailLists, cx.records.email.contents);
    for (const ContentsItem &item : items) {
        if (!readItemText(cx, file, item, static_cast<uint32_t>(items.size()), convert)) return ResultTextUnreadable;
        visit(item);
    }
    return ResultConverted;
}

}  // namespace kavrin
