// Display article files (*.art): a CommonHeader, then presentation-size bytes
// of article text.
#include <kavrinw.h>

#include "convert_common.h"
#include "converters.h"
#include "database_export.h"
#include "tapcis.h"
#include "text_engine.h"

namespace kavrin {

namespace {

// Converts a display article by supplying the format's own functions in a SingleMessageKind and
// leaving the sequence of steps to convertSingleMessage. The header reader fills rec.common, which
// the header writers, the database row and this text reader then draw on. Headers must therefore
// be read before the text, whose length is the presentation size found there.
uint32_t readArticleText(ConvertContext &cx, InputFile &file, bool convert) {
    return readMessageText(cx, file, cx.records.common.presentationSize(), convert);
}

void writeMaximumHeader(RunContext &ctx, const RecordSet &rec) {
    writeCommonHeaderDump(ctx, rec.common, CommonDumpTitle::Joined);
}

// The flags parameter is unnamed because this header has no shorter form; it is kept so that the
// signature fits the table below.
void writeStandardHeader(RunContext &ctx, const RecordSet &rec, uint16_t) {
    const CommonHeader &common = rec.common;
    writeLabelLine(ctx, "Service    : ", common.serviceName.c_str());
    writeLabelLine(ctx, "Creator    : ", common.creatorName.c_str());
    writeLabelLine(ctx, "Subject    : ", common.subject.c_str());
    writeDateLine(ctx, "Created    : ", common.created, "\n");
}

// The service name goes where other message kinds pass the author's name. False with two zeros
// stands where forum messages pass true with their message and parent IDs.
void writeDatabaseRow(RunContext &ctx, const RecordSet &rec, const std::string &path, const char *text) {
    const CommonHeader &common = rec.common;
    writeCsvRow(ctx, path.c_str(), "Display article", "", "", false, 0, 0, common.subject.c_str(), "", "",
                common.serviceName.c_str(), "", common.created, text, TextQuotes::Single);
}

bool readHeaders(Reader &in, RecordSet &rec, bool convert) { return readCommonHeader(in, rec.common, convert); }

}  // namespace

const SingleMessageKind kDisplayArticleKind{FileType::DisplayArticle, readHeaders,     writeMaximumHeader,
                                           writeStandardHeader,      readArticleText, writeTapcisDisplayArticle,
                                           writeDatabaseRow};

uint16_t convertDisplayArticle(ConvertContext &cx, const std::string &path, uint16_t flags) {
    return convertSingleMessage(cx, path, flags, kDisplayArticleKind);
}

}  // namespace kavrin
