// TapCIS message format: one record per message, in the layout TapCIS reads.
#pragma once

#include <cstdint>

#include "records.h"
#include "run_context.h"

namespace kavrin {

// "    %02d-%3s-%02d  %02d:%02d:%02d\n"
void writeTapcisDateLine(RunContext &ctx, const CimDate &date);

void writeTapcisEmail(RunContext &ctx, const RecordSet &rec, const char *text);
void writeTapcisForumMessage(RunContext &ctx, const RecordSet &rec, const char *text);
// The thread message in rec.threadMessage, under rec.thread and rec.common.
void writeTapcisThreadMessage(RunContext &ctx, const RecordSet &rec, const char *text);
void writeTapcisDisplayArticle(RunContext &ctx, const RecordSet &rec, const char *text);
void writeTapcisNewsStory(RunContext &ctx, const RecordSet &rec, const char *text);

}  // namespace kavrin
