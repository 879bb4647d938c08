/*
 * Writes and parses the part of gettext PO that the translation commands use: single entries with
 * msgctxt, msgid and msgstr, and no plural forms. Writing escapes each field and splits multi-line
 * text into one quoted string per line. Reading goes line by line. It builds the current entry in
 * `cur`, keeps a pointer `field` to the string that continuation lines extend, and closes the
 * entry when the next msgctxt or msgid starts or the text ends. Format errors raise through
 * RaiseFile, naming the file and line.
 */
#include "tools/po_file.h"

#include "tools/commands.h"

namespace vobe::tool {

namespace {

// These five escapes are exactly the ones `quoted` in ReadPo accepts, so a text that is written
// reads back unchanged. All other bytes, UTF-8 included, pass through as they are.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out;
}

// KEYWORD "..." with the text split after each line feed, as PO editors show it.
std::string Field(const char* keyword, const std::string& s) {
    // "a\nb" gives `msgid ""` followed by the lines "a\n" and "b". A single line, or one whose
    // only line feed is at the end, stays on the keyword line.
    std::string out = keyword;
    size_t nl = s.find('\n');
    if (nl == std::string::npos || nl + 1 == s.size()) return out + " \"" + Escape(s) + "\"\n";
    out += " \"\"\n";
    size_t start = 0;
    while (start < s.size()) {
        size_t end = s.find('\n', start);
        // end + 1 keeps each line feed with its own line, so joining the pieces gives back the
        // text.
        end = end == std::string::npos ? s.size() : end + 1;
        out += "\"" + Escape(s.substr(start, end - start)) + "\"\n";
        start = end;
    }
    return out;
}

} // namespace

std::string WritePo(const std::vector<TPoEntry>& entries, const std::string& comment) {
    // The header is an entry with an empty msgid, which ReadPo drops, so writing and then reading
    // gives back only `entries`.
    std::string out = "# " + comment + "\n";
    // The header fields translation tools look for; the translator fills in the empty ones.
    out += "msgid \"\"\nmsgstr \"\"\n"
           "\"Project-Id-Version: \\n\"\n"
           "\"PO-Revision-Date: \\n\"\n"
           "\"Last-Translator: \\n\"\n"
           "\"Language-Team: \\n\"\n"
           "\"Language: \\n\"\n"
           "\"MIME-Version: 1.0\\n\"\n"
           "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
           "\"Content-Transfer-Encoding: 8bit\\n\"\n";
    // A blank line goes before each entry; the reader skips blank lines.
    for (const TPoEntry& e : entries) {
        out += "\n";
        out += Field("msgctxt", e.Context);
        out += Field("msgid", e.Id);
        out += Field("msgstr", e.Str);
    }
    return out;
}

std::vector<TPoEntry> ReadPo(const std::string& text, const std::string& shown) {
    std::vector<TPoEntry> entries;
    TPoEntry cur;
    std::string* field = nullptr;
    bool haveId = false, haveStr = false;
    int32_t no = 0;
    // `no` is the number of the line being read, so a failure names it, for example "x.po:12". For
    // the final finish() it is the last line.
    auto fail = [&](const std::string& what) { RaiseFile(shown + ":" + std::to_string(no), what); };
    auto finish = [&]() {
        // Only entries with a msgid are kept, and an empty msgid (the header) is dropped. Context
        // and Line are kept along with the texts.
        if (haveId) {
            if (!haveStr) fail("an entry without msgstr");
            if (!cur.Id.empty()) entries.push_back(cur);
        } else if (!cur.Context.empty()) {
            fail("msgctxt without msgid");
        }
        cur = TPoEntry();
        field = nullptr;
        haveId = haveStr = false;
    };
    // `at` is just past the keyword. After blanks, exactly one quoted string must fill the rest of
    // the line. Because `fail` raises, the code after it never sees bad input.
    auto quoted = [&](const std::string& s, size_t at) {
        size_t a = s.find_first_not_of(" \t", at);
        if (a == std::string::npos || s[a] != '"') fail("expected a string in double quotes");
        std::string out;
        size_t i = a + 1;
        for (; i < s.size() && s[i] != '"'; ++i) {
            if (s[i] != '\\') {
                out += s[i];
                continue;
            }
            // The ++i moves from the backslash to the escaped character.
            if (++i >= s.size()) fail("a backslash at the end of a line");
            switch (s[i]) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            default: fail(std::string("unknown escape \\") + s[i]);
            }
        }
        // The loop stops at the closing quote or at the end of the line; reaching the end means
        // the quote was never closed.
        if (i >= s.size()) fail("an unterminated string");
        if (s.find_first_not_of(" \t", i + 1) != std::string::npos) fail("text after the closing quote");
        return out;
    };
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Moving start past the '\n' also lets a last line without a line feed be read.
        start = end + 1;
        ++no;
        // The trailing '\r' is dropped so CRLF files parse like LF files.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A UTF-8 byte order mark is removed from the first line only.
        if (no == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        const size_t first = line.find_first_not_of(" \t");
        // Blank lines and comment lines, "#:" and "#," included, are skipped and do not end an
        // entry.
        if (first == std::string::npos || line[first] == '#') continue;
        // A blank or a quote must follow the keyword, so "msgid_plural" and "msgstr[0]" match
        // nothing and reach the error below.
        auto keyword = [&](const char* k) {
            const size_t n = std::string(k).size();
            return line.compare(first, n, k) == 0 && first + n < line.size() &&
                   (line[first + n] == ' ' || line[first + n] == '\t' || line[first + n] == '"');
        };
        if (line[first] == '"') {
            // A continuation string extends whichever field was started last.
            if (!field) fail("a string that continues nothing");
            *field += quoted(line, first);
        } else if (keyword("msgctxt")) {
            // A msgctxt starts a new entry. The previous one is closed when it has a msgid, or
            // when a context already stands, in which case finish() fails with "msgctxt without
            // msgid".
            if (haveId || !cur.Context.empty()) finish();
            // Line marks where the entry starts: the msgctxt line when there is one, since msgid
            // sets it only while it is still 0.
            cur.Line = no;
            cur.Context = quoted(line, first + 7);
            field = &cur.Context;
        } else if (keyword("msgid")) {
            // A second msgid closes the previous entry, which must already have its msgstr.
            if (haveId) finish();
            if (cur.Line == 0) cur.Line = no;
            haveId = true;
            cur.Id = quoted(line, first + 5);
            field = &cur.Id;
        } else if (keyword("msgstr")) {
            // Exactly one msgstr may follow each msgid.
            if (!haveId || haveStr) fail("msgstr without its msgid");
            haveStr = true;
            cur.Str = quoted(line, first + 6);
            field = &cur.Str;
        } else {
            fail("not a line of a PO file (plural forms are not used here)");
        }
    }
    // The last entry has no following keyword to close it.
    finish();
    return entries;
}

} // namespace vobe::tool
