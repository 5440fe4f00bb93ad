/*
 * Hands written mail files to a Python parser and returns its JSON answer for the tests to
 * inspect. Both public parse functions go through parse, which reports a failure to gtest and
 * returns an empty array, so callers must check the size before indexing. The field helpers then
 * read the name and value pairs of one message.
 */
#include "export_mail_support.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace kavrin::mailtest {

namespace {

std::string shellQuoted(const std::string &text) {
    std::string out = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out.push_back(c);
    }
    return out + "'";
}

nlohmann::json parse(const std::string &mode, const std::vector<std::string> &files) {
    std::string command = "python3 " + shellQuoted(KAVRIN_MAIL_PARSER) + " " + mode;
    for (const std::string &f : files) command += " " + shellQuoted(f);
    std::FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return nlohmann::json::array();
    }
    std::string out;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = ::pclose(pipe);
    // With exceptions off, bad JSON yields a discarded value, reported below together with the
    // output.
    const nlohmann::json parsed = nlohmann::json::parse(out, nullptr, false);
    if (status != 0 || parsed.is_discarded()) {
        ADD_FAILURE() << command << " answered " << status << ":\n" << out;
        return nlohmann::json::array();
    }
    return parsed;
}

}  // namespace

nlohmann::json parseMbox(const std::vector<std::string> &files) { return parse("--mbox", files); }
nlohmann::json parseEml(const std::vector<std::string> &files) { return parse("--eml", files); }

std::string fieldOf(const nlohmann::json &message, const std::string &name) {
    for (const auto &field : message.at("fields"))
        if (field.at(0) == name) return field.at(1);
    return {};
}

std::vector<std::string> fieldNames(const nlohmann::json &message) {
    std::vector<std::string> names;
    for (const auto &field : message.at("fields")) names.push_back(field.at(0));
    return names;
}

}  // namespace kavrin::mailtest
