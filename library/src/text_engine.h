// The shared writers of the line formats and the normalisation of message
// texts.  Every fixed text is written with a fixed format string, so the
// output is the same byte for byte on every run.
#pragma once

#include <cstdint>

#include "records.h"
#include "run_context.h"

namespace kavrin {

// Month names by the month byte (0 "000", 1 "Jan" .. 12 "Dec").
extern const char *const kMonthNames[13];

// margin, label and value; the value cut so that label and value stay below L.
void writeLabelLine(RunContext &ctx, const char *label, const char *value);
// "%-11s: %-26s  %s", wrapped onto a second line when the address is long.
void writeTwoColumnLine(RunContext &ctx, const char *label, const char *name, const char *address);
// margin, label, long date ("05-Mar-1995 , 14:03:09") or "(undefined)", suffix.
void writeDateLine(RunContext &ctx, const char *label, const CimDate &date, const char *suffix);
// Separator before (atStart) and after a file's output.
void writeFileSeparator(RunContext &ctx, uint16_t flags, bool atStart);

// Normalises the text in place (six passes: line ends, markup and soft breaks,
// wrap, tabs, quote doubling, empty lines; format_body_markup.h and the
// headers beside it state their rules).  Returns false when it stopped
// because the buffer was full; the text is then as far as it got.  Runs in
// time linear in the text, on the fastest scan back end this processor
// runs (format_body.h).
bool formatBody(BodyBuffer &body, uint16_t flags, bool reflow, uint16_t lineLength, uint16_t tabSize);

// formatBody with the run's L and T, then the rule line and the text.
void writeBodyBlock(RunContext &ctx, BodyBuffer &body, uint16_t flags, bool reflow);

}  // namespace kavrin
