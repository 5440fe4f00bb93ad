// Reading every message of a CIM file as values (Library::read).
#pragma once

#include <string>

#include "engine.h"
#include "kavrin/library.h"
#include "records.h"

namespace kavrin {

// The six stored numbers and whether they name a real date and time.
StoredDate storedDate(const CimDate &date);

CimDocument readDocument(Engine &engine, const std::string &path, const ReadOptions &options);

}  // namespace kavrin
