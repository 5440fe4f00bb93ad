// The parts of the forum thread converter that reading a file's messages
// shares: its headers with the duplicate analysis, and the walk over the
// messages it converts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert_common.h"
#include "converters.h"
#include "engine.h"
#include "file_reader.h"
#include "records.h"

namespace kavrin {

// Opens the thread, reads its CommonHeader and ForumThreadHeader, decides
// which copy of each message is converted (the duplicate table in work
// buffer 2) and leaves the file at the first message.  ResultConverted, or
// ResultCannotOpen, ResultHeaderUnreadable, ResultTextUnreadable (no message
// record at all).
uint16_t openForumThread(ConvertContext &cx, InputFile &file, const std::string &path, bool convert);

// Reads every message record the duplicate table counted, header and text,
// and hands each converted one to visit(number), numbered from 1: the
// record set holds its header and the body buffer its text.  Returns
// ResultHeaderUnreadable or ResultTextUnreadable at the first record that
// cannot be read (the messages before it stay visited), else ResultConverted.
template <typename Visit>
uint16_t forEachThreadMessage(ConvertContext &cx, InputFile &file, bool convert, Visit visit) {
    ForumThreadMessageHeader &message = cx.records.threadMessage;
    Reader in(file);
    unsigned written = 0;
    for (const DuplicateEntry &entry : cx.work.duplicates) {
        if (!readForumThreadMessageHeader(in, message, convert)) return ResultHeaderUnreadable;
        if (readMessageText(cx, file, message.messageSize, convert) == 0) return ResultTextUnreadable;
        if (entry.skipped) continue;
        visit(++written);
    }
    return ResultConverted;
}

}  // namespace kavrin
