// One converter per file kind.  Each opens the file itself, reads its records
// through the record layer, writes the run's output format and returns a
// ResultCode.
#pragma once

#include <cstdint>
#include <string>

#include "file_reader.h"
#include "records.h"
#include "run_context.h"

namespace kavrin {

struct WorkBuffers;

// What a converter gets from the driver: the run context, the record set, the
// body buffer (work buffer 1), the table storage of work buffer 2, and the
// input file it opens the file with.  The file stays open after the
// converter returns: the driver asks it what the reading found of the file
// and then closes it.
struct ConvertContext {
    RunContext &run;
    RecordSet &records;
    BodyBuffer &body;
    WorkBuffers &work;
    InputFile &file;
};

uint16_t convertEmail(ConvertContext &cx, const std::string &path, uint16_t flags);
uint16_t convertForumMessage(ConvertContext &cx, const std::string &path, uint16_t flags);
uint16_t convertForumThread(ConvertContext &cx, const std::string &path, uint16_t flags);
uint16_t convertDisplayArticle(ConvertContext &cx, const std::string &path, uint16_t flags);
uint16_t convertNewsStory(ConvertContext &cx, const std::string &path, uint16_t flags);

}  // namespace kavrin
