// Why a conversion run could not write its output.  The library answers a
// refused or failed output with 1 alone; its callers find the reason here,
// without changing anything on disk, and say it with the same texts.
#pragma once

#include <string>
#include <vector>

namespace wkavrin {

// The rule by which the conversion library refuses an existing output: a
// regular file (a symbolic link is followed) whose first ten bytes, the bytes
// the library's kind probe reads, begin with the CIM mark "VIS" "000",
// whatever its kind byte says.  FIFOs and devices are never read.
bool isCimMessageFile(const std::string &path);

// The system's reason (an errno value) why path cannot be written as a run
// writes its output, created when missing.  An existing file is opened for
// writing without truncating it and closed again; a missing one is created
// exclusively and removed again (a dangling symbolic link is followed to
// where it points).  When the file can be opened, the run's failure was a
// write: ENOSPC on a full file system, EFBIG at the file size limit, else EIO.
int outputWriteError(const std::string &path);

// The text for a run whose output the library refused as a whole, with the
// specifications of that call, in this order: the output is one of the
// sources (string 2007), it is an existing CIM message file (2009), else
// string 2008 with the system's reason.
std::string outputFailureText(const std::string &output, const std::vector<std::string> &specs);

}  // namespace wkavrin
