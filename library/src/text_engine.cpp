// The shared writers of the line formats: labelled lines, address lines, date
// lines, file separators and the message text block.

#include "text_engine.h"

#include <algorithm>
#include <cstring>

#include "kavrinw.h"

namespace kavrin {

const char *const kMonthNames[13] = {"000", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

constexpr char kFormfeed = '\f';
constexpr char kAnsiDoubleRule = '=';
constexpr char kOemDoubleRule = static_cast<char>(0xCD);
constexpr char kAnsiSingleRule = '-';
constexpr char kOemSingleRule = static_cast<char>(0xC4);

// Year bytes from here on are 2000 and later; they are written with the full
// year instead of "19" and three digits.
constexpr int kFirstYearByteOf2000 = 30;

int length(const char *s) { return static_cast<int>(std::strlen(s)); }

// L - 1 rule characters: the width of every separator and rule line.
void writeRule(RunContext &ctx, char c) {
    char run[256];
    std::memset(run, c, sizeof run);
    for (int left = ctx.lineLength - 1; left > 0; left -= static_cast<int>(sizeof run))
        ctx.out->write(run, static_cast<size_t>(std::min(left, static_cast<int>(sizeof run))));
}

}  // namespace

void writeLabelLine(RunContext &ctx, const char *label, const char *value) {
    const int labelLength = length(label);
    if (labelLength + length(value) < ctx.lineLength) {
        ctx.out->printf("%s%s%s\n", ctx.margin.c_str(), label, value);
    } else {
        // A label of L or more characters leaves no room: write none of the
        // value rather than all of it (a negative precision means no limit).
        const int room = std::max(ctx.lineLength - labelLength - 1, 0);
        ctx.out->printf("%s%s%.*s\n", ctx.margin.c_str(), label, room, value);
    }
}

void writeTwoColumnLine(RunContext &ctx, const char *label, const char *name, const char *address) {
    const int addressLength = length(address);
    if (addressLength < ctx.lineLength - 41) {
        ctx.out->printf("%s%-11s: %-26s  %s\n", ctx.margin.c_str(), label, name, address);
        return;
    }
    ctx.out->printf("%s%-11s: %-26s\n", ctx.margin.c_str(), label, name);
    if (addressLength < ctx.lineLength - 13)
        ctx.out->printf("%s             %s\n", ctx.margin.c_str(), address);
    else
        writeLabelLine(ctx, "", address);
}

void writeDateLine(RunContext &ctx, const char *label, const CimDate &date, const char *suffix) {
    if (!date.defined()) {
        ctx.out->printf("%s%s(undefined)%s", ctx.margin.c_str(), label, suffix);
    } else if (date.year < kFirstYearByteOf2000) {
        ctx.out->printf("%s%s%02d-%3s-19%02d , %02d:%02d:%02d%s", ctx.margin.c_str(), label, date.day,
                        kMonthNames[date.month], date.year + 70, date.hour, date.minute, date.second, suffix);
    } else {
        ctx.out->printf("%s%s%02d-%3s-%04d , %02d:%02d:%02d%s", ctx.margin.c_str(), label, date.day,
                        kMonthNames[date.month], date.year + 1970, date.hour, date.minute, date.second, suffix);
    }
}

void writeFileSeparator(RunContext &ctx, uint16_t flags, bool atStart) {
    if (flags & NoSeparators) return;
    if (flags & FormfeedSeparated) {
        if (!atStart) return;
        if (ctx.firstFile)
            ctx.firstFile = false;
        else
            ctx.out->put(kFormfeed);
        return;
    }
    if (!atStart) ctx.out->put('\n');
    ctx.out->write(ctx.margin);
    writeRule(ctx, (flags & AnsiCharset) ? kAnsiDoubleRule : kOemDoubleRule);
    ctx.out->put('\n');
    if (atStart) ctx.out->put('\n');
}

void writeBodyBlock(RunContext &ctx, BodyBuffer &body, uint16_t flags, bool reflow) {
    formatBody(body, flags, reflow, ctx.lineLength, ctx.tabSize);

    ctx.out->printf("\n%s", ctx.margin.c_str());
    writeRule(ctx, (flags & AnsiCharset) ? kAnsiSingleRule : kOemSingleRule);
    ctx.out->write("\n\n", 2);

    const char *text = body.text();
    const size_t size = body.length;
    if ((flags & LineWrap) && !ctx.margin.empty()) {
        for (size_t at = 0; at < size;) {
            const void *lf = std::memchr(text + at, '\n', size - at);
            const size_t end = lf ? static_cast<size_t>(static_cast<const char *>(lf) - text) + 1 : size;
            ctx.out->write(ctx.margin);
            ctx.out->write(text + at, end - at);
            at = end;
        }
    } else {
        ctx.out->write(text, size);
    }
    ctx.out->put('\n');
}

}  // namespace kavrin
