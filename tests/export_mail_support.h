// Mail read back by a mail parser we did not write: Python's email package
// with its default policy, and mailbox.mbox for the mbox form.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kavrin::mailtest {

// What tests/export_mail_parse.py finds in the files: one object per
// message (see the script).  Fails the test and returns an empty array when
// the parser does not run or says nothing.
nlohmann::json parseMbox(const std::vector<std::string> &files);
nlohmann::json parseEml(const std::vector<std::string> &files);

// The value of the first header field of that name in a parsed message, ""
// when it has none.
std::string fieldOf(const nlohmann::json &message, const std::string &name);
// The names of its header fields, in order.
std::vector<std::string> fieldNames(const nlohmann::json &message);

}  // namespace kavrin::mailtest
