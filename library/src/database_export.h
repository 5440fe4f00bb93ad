// The database export: a header line per output file (written by the
// driver), then one row of 14 quoted, comma-separated fields per message (per
// recipient for an e-mail).
#pragma once

#include <cstdint>

#include "records.h"
#include "run_context.h"

namespace kavrin {

// "\"File\",\"Type\",...,\"Message Body\"\n"
extern const char kDatabaseHeaderLine[];

// One quoted field and its comma; at most 255 characters after quote
// doubling, never ending between the two quotes of a doubled pair.
void writeCsvField(RunContext &ctx, const char *text);

// How the quotes of a row's message text stand: already doubled (by the quote
// pass of formatBody), or single and doubled as the field is written.  Single
// is the safe form: doubling inside the body buffer can run out of room and
// leave a text with lone quotes, which would end the field early.
enum class TextQuotes { Doubled, Single };

// One row.  withIds: the Message ID and Parent ID fields hold the numbers
// (forum kinds); otherwise both are empty.  text is the prepared message text,
// never cut.
void writeCsvRow(RunContext &ctx, const char *filePath, const char *typeName, const char *forum,
                 const char *section, bool withIds, uint32_t messageId, uint32_t parentId,
                 const char *subject, const char *to, const char *toId, const char *from,
                 const char *fromId, const CimDate &date, const char *text,
                 TextQuotes quotes = TextQuotes::Doubled);

}  // namespace kavrin
