/*
 * Writes the rows of a quoted, comma-separated export to the run's output. A row passes its short
 * fields one by one through a stack copy that doubles quotes and may cut the field, then sends the
 * message text straight to the output at full length. The fields go out in the order of the names
 * in the header line, so the two must change together. Nothing is kept between calls, and a row
 * ends its own line.
 */
#include "database_export.h"

#include <cstring>

#include "convert_common.h"

namespace kavrin {

const char kDatabaseHeaderLine[] =
    "\"File\",\"Type\",\"Forum\",\"Section\",\"Message ID\",\"Parent ID\",\"Subject\",\"To\","
    "\"To ID\",\"From\",\"From ID\",\"Creation Date\",\"Creation Time\",\"Message Body\"\n";

namespace {

// A field holds at most this many characters after quote doubling.
constexpr size_t kMaxFieldLength = 255;

}  // namespace

// With 254 places used, a quote ends the field at 254 characters, while a plain character still
// fits as the 255th. The first character that does not fit stops the copy, and the rest is
// dropped.
void writeCsvField(RunContext &ctx, const char *text) {
    char copy[kMaxFieldLength + 1];
    size_t used = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p == '"') {
            // A doubled quote is never split: a lone quote would end the field.
            if (used + 2 > kMaxFieldLength) break;
            copy[used++] = '"';
            copy[used++] = '"';
        } else {
            if (used + 1 > kMaxFieldLength) break;
            copy[used++] = *p;
        }
    }
    copy[used] = '\0';
    ctx.out->printf("\"%s\",", copy);
}

void writeCsvRow(RunContext &ctx, const char *filePath, const char *typeName, const char *forum,
                 const char *section, bool withIds, uint32_t messageId, uint32_t parentId,
                 const char *subject, const char *to, const char *toId, const char *from,
                 const char *fromId, const CimDate &date, const char *text, TextQuotes quotes) {
    writeCsvField(ctx, filePath);
    writeCsvField(ctx, typeName);
    writeCsvField(ctx, forum);
    writeCsvField(ctx, section);
    // Both columns are written even without ids, as a missing field would shift all those after
    // it.
    if (withIds)
        ctx.out->printf("\"%lu\",\"%lu\",", ul(messageId), ul(parentId));
    else
        ctx.out->printf("\"\",\"\",");
    writeCsvField(ctx, subject);
    writeCsvField(ctx, to);
    writeCsvField(ctx, toId);
    writeCsvField(ctx, from);
    writeCsvField(ctx, fromId);
    ctx.out->printf("\"%02d/%02d/%02d\",", date.month, date.day, shortYear(date));
    ctx.out->printf("\"%02d:%02d:%02d\",", date.hour, date.minute, date.second);
    if (quotes == TextQuotes::Doubled) {
        ctx.out->printf("\"%s\"\n", text);
        return;
    }
    ctx.out->put('"');
    // Each pass writes up to and including the next quote, then a second one: say "hi" goes out as
    // the five characters up to the first quote, a quote, then hi and its quote, and a quote
    // again.
    for (const char *p = text; *p != '\0';) {
        const char *quote = std::strchr(p, '"');
        const size_t run = quote ? static_cast<size_t>(quote - p) + 1 : std::strlen(p);
        ctx.out->write(p, run);
        if (!quote) break;
        ctx.out->put('"');
        p = quote + 1;
    }
    ctx.out->printf("\"\n");
}

}  // namespace kavrin
