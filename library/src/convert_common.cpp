/*
 * Produces the output shared by the converters and runs the full conversion of a file that holds
 * one message. convertSingleMessage opens the file and lets the kind's function pointers fill
 * cx.records, then takes one of two paths: a TapCIS or database record built from the text in
 * cx.body, or the line format, framed by writeLeadIn and finishLineFormat. Headers must be read
 * before any writer runs, because the writers take their fields from cx.records. Result codes
 * travel back as return values, and output goes through the run context.
 */
#include "convert_common.h"

#include <kavrinw.h>

#include "text_engine.h"

namespace kavrin {

void writeLeadIn(RunContext &ctx, uint16_t flags, const std::string &path, FileType type) {
    writeFileSeparator(ctx, flags, true);
    const char *m = ctx.margin.c_str();
    // The minimum header leaves here, after the separator, so it gets neither the File and Type
    // lines nor the empty line below.
    if (flags & MinimumHeader) return;
    ctx.out->printf("%sFile       : '%s'\n", m, path.c_str());
    switch (type) {
    case FileType::EMail: ctx.out->printf("%sType       : E-Mail message file\n", m); break;
    case FileType::ForumMessage: ctx.out->printf("%sType       : Forum message file\n", m); break;
    case FileType::ForumThread: ctx.out->printf("%sType       : Forum thread file\n", m); break;
    case FileType::DisplayArticle: ctx.out->printf("%sType       : Display article file\n", m); break;
    case FileType::NewsStory: ctx.out->printf("%sType       : News story file\n", m); break;
    }
    if (flags & Header) ctx.out->printf("\n");
}

uint16_t finishLineFormat(RunContext &ctx, uint16_t flags, uint16_t result) {
    writeFileSeparator(ctx, flags, false);
    return result;
}

void writeCommonHeaderDump(RunContext &ctx, const CommonHeader &common, CommonDumpTitle title) {
    const char *m = ctx.margin.c_str();
    if (title == CommonDumpTitle::Joined)
        ctx.out->printf("%sCommonHeader info:\n", m);
    else
        ctx.out->printf("%sCommon Header info:\n", m);
    // The precision in %.3s stops each part after three characters, so neither needs a terminating
    // null.
    ctx.out->printf("%sFile Header        = %.3s%.3s\n", m, common.markPart1, common.markPart2);
    writeDateLine(ctx, "Creation Date      = ", common.created, "\n");
    writeDateLine(ctx, "Receipt  Date      = ", common.received, "\n");
    ctx.out->printf("%sPresentation Size  = %lu\n", m, ul(common.presentationSize()));
    ctx.out->printf("%s'Not read'Bit      = %d\n", m, common.notRead() ? 1 : 0);
    writeLabelLine(ctx, "Subject            = ", common.subject.c_str());
    writeLabelLine(ctx, "Creator Name       = ", common.creatorName.c_str());
    writeLabelLine(ctx, "Creator Address    = ", common.creatorAddress.c_str());
    writeLabelLine(ctx, "Service Name       = ", common.serviceName.c_str());
}

void writeMessageIdLines(RunContext &ctx, uint32_t messageId, uint32_t parentId, uint32_t nextSiblingId,
                         uint32_t firstChildId) {
    const char *m = ctx.margin.c_str();
    // The hexadecimal form is padded to eight digits: 255 prints as 000000FF = 255.
    ctx.out->printf("%sThis Message ID    = %08lX = %lu\n", m, ul(messageId), ul(messageId));
    ctx.out->printf("%sParent ID          = %08lX = %lu\n", m, ul(parentId), ul(parentId));
    ctx.out->printf("%sNext Sibling ID    = %08lX = %lu\n", m, ul(nextSiblingId), ul(nextSiblingId));
    ctx.out->printf("%sFirst Child ID     = %08lX = %lu\n", m, ul(firstChildId), ul(firstChildId));
}

uint32_t readMessageText(ConvertContext &cx, InputFile &file, uint32_t size, bool convert, uint32_t declared) {
    // With a buffer of 65504 bytes, 65503 is the largest size accepted. This exit leaves cx.body
    // as it was, perhaps with an earlier text, so callers must test for 0 before using it.
    if (size >= cx.run.bufferSize) return 0;
    const uint32_t count = readBody(cx.body.data, size, file, convert, declared);
    cx.body.measure();
    return count;
}

uint16_t prepareText(ConvertContext &cx, bool read, uint16_t flags, bool reflow) {
    // The replacement text lets the caller still write a complete record for the message, while
    // the result code reports the failure.
    if (!read) {
        cx.body.assign(kReadErrorText);
        return ResultTextUnreadable;
    }
    // A database row doubles the text's quotes as it writes the field.
    uint16_t formatFlags = flags;
    // Without this, formatBody would see DatabaseExport and the quotes could be doubled twice.
    // Flags 0x0082 become 0x0002; 0x00C2 stays whole, since TapCIS wins there.
    if (!(flags & TapcisFormat)) formatFlags &= static_cast<uint16_t>(~DatabaseExport);
    formatBody(cx.body, formatFlags, reflow, cx.run.lineLength, cx.run.tabSize);
    return ResultConverted;
}

uint16_t openSingleMessage(ConvertContext &cx, InputFile &file, const std::string &path, bool convert,
                           const SingleMessageKind &kind) {
    if (!file.open(path)) return ResultCannotOpen;
    Reader in(file);
    return kind.readHeaders(in, cx.records, convert) ? ResultConverted : ResultHeaderUnreadable;
}

uint16_t convertSingleMessage(ConvertContext &cx, const std::string &path, uint16_t flags,
                              const SingleMessageKind &kind) {
    const bool convert = (flags & AnsiCharset) == 0;
    InputFile &file = cx.file;
    // A failure here returns before any separator or record is written, so the file leaves no
    // trace in the output.
    if (const uint16_t opened = openSingleMessage(cx, file, path, convert, kind); opened != ResultConverted)
        return opened;
    // These formats read the text whether or not MessageText is set. With both bits set (0x00C0),
    // the TapCIS test below comes first and wins.
    if (flags & (TapcisFormat | DatabaseExport)) {
        const uint16_t result = prepareText(cx, kind.readText(cx, file, convert) != 0, flags, true);
        if (flags & TapcisFormat)
            kind.writeTapcis(cx.run, cx.records, cx.body.text());
        else
            kind.writeDatabaseRow(cx.run, cx.records, path, cx.body.text());
        return result;
    }

    RunContext &ctx = cx.run;
    writeLeadIn(ctx, flags, path, kind.type);
    if (flags & Header) {
        if (flags & MaximumHeader)
            kind.maximumHeader(ctx, cx.records);
        else
            kind.standardHeader(ctx, cx.records, flags);
    }
    // An unreadable text changes only the result: the header already written stays, and the end
    // separator still follows.
    uint16_t result = ResultConverted;
    if (flags & MessageText) {
        if (kind.readText(cx, file, convert) != 0)
            writeBodyBlock(ctx, cx.body, flags, true);
        else
            result = ResultTextUnreadable;
    }
    return finishLineFormat(ctx, flags, result);
}

}  // namespace kavrin
