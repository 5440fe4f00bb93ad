// News story files (*.nws): CommonHeader, EnsStoryHeader, a dword text length
// and the text.
#include <kavrinw.h>

#include "convert_common.h"
#include "converters.h"
#include "database_export.h"
#include "tapcis.h"
#include "text_engine.h"

namespace kavrin {

namespace {

// The story size bounds the text length that follows it.
uint32_t readStoryText(ConvertContext &cx, InputFile &file, bool convert) {
    // A size equal to the buffer's is refused too, so an accepted story leaves at least one byte
    // over. The 0 returned here means that no text was read; readSingle in document.cpp turns it
    // into ResultTextUnreadable.
    const uint32_t limit = cx.records.story.storySize;
    if (limit >= cx.run.bufferSize) return 0;
    const uint32_t count = readNewsBody(cx.body.data, limit, file, convert);
    cx.body.measure();
    return count;
}

void writeMaximumHeader(RunContext &ctx, const RecordSet &rec) {
    const char *m = ctx.margin.c_str();
    const EnsStoryHeader &story = rec.story;
    writeCommonHeaderDump(ctx, rec.common, CommonDumpTitle::Joined);
    ctx.out->printf("\n%sEnsStoryHeader info:\n", m);
    ctx.out->printf("%sStory Number       = %lu\n", m, ul(story.storyNumber));
    writeDateLine(ctx, "Creation Date      = ", story.created, "\n");
    writeLabelLine(ctx, "Wire ID            = ", story.wireId.c_str());
    writeLabelLine(ctx, "Title              = ", story.title.c_str());
    ctx.out->printf("%sStory Size         = %lu\n", m, ul(story.storySize));
}

void writeStandardHeader(RunContext &ctx, const RecordSet &rec, uint16_t) {
    writeLabelLine(ctx, "News source: ", rec.story.wireId.c_str());
    writeLabelLine(ctx, "Creator    : ", rec.common.creatorName.c_str());
    writeLabelLine(ctx, "Subject    : ", rec.story.title.c_str());
    writeDateLine(ctx, "Created    : ", rec.story.created, "\n");
}

// A story has no forum, section or recipient, so those fields stay empty, and withIds false keeps
// the two zeros from being printed. The text is handed over with its quotes single, and
// writeCsvRow doubles them on the way out.
void writeDatabaseRow(RunContext &ctx, const RecordSet &rec, const std::string &path, const char *text) {
    writeCsvRow(ctx, path.c_str(), "News story", "", "", false, 0, 0, rec.story.title.c_str(), "", "",
                rec.common.creatorName.c_str(), "", rec.story.created, text, TextQuotes::Single);
}

// The story record follows the common one in the file, so the order of the calls matters; when the
// first fails, the second is not tried.
bool readHeaders(Reader &in, RecordSet &rec, bool convert) {
    return readCommonHeader(in, rec.common, convert) && readEnsStoryHeader(in, rec.story, convert);
}

}  // namespace

// readSingle in document.cpp takes this object as a template argument and tells the kinds apart by
// address, so it must stay one object with external linkage.
const SingleMessageKind kNewsStoryKind{FileType::NewsStory,  readHeaders,   writeMaximumHeader, writeStandardHeader,
                                      readStoryText,        writeTapcisNewsStory, writeDatabaseRow};

uint16_t convertNewsStory(ConvertContext &cx, const std::string &path, uint16_t flags) {
    return convertSingleMessage(cx, path, flags, kNewsStoryKind);
}

}  // namespace kavrin
