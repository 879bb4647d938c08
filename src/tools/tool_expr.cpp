// vobetool expr: the operation list the compiler makes of a text, and evaluation in a fresh store.
#include <cstdio>
#include <string>
#include <vector>

#include "archive/stream.h"
#include "core/error.h"
#include "data/db_functions.h"
#include "data/db_table.h"
#include "platform/cp932.h"
#include "tools/commands.h"
#include "values/build_vobe_parser.h"
#include "values/param_collection.h"
#include "values/sys_func_man.h"
#include "values/vobe_parser.h"

namespace vobe::tool {

namespace {

// One output line: Shift-JIS in, UTF-8 out; line breaks inside a message become spaces.
void PrintLine(const std::string& sjis) {
    // Converts first and handles line breaks afterwards, so a CR LF pair becomes a single space:
    // the CR is skipped and the LF turns into the space. For example "a\r\nb" prints as "a b", and
    // a lone CR or LF also becomes a space.
    std::string line = SjisToUtf8(sjis);
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n') continue;
        out += (line[i] == '\r' || line[i] == '\n') ? ' ' : line[i];
    }
    // Each message ends in exactly one newline, because any breaks inside it were already turned
    // into spaces.
    std::fputs(out.c_str(), stdout);
    std::fputc('\n', stdout);
}

void PrintError(const EVobeError& e) {
    // Errors print as "error", a tab, then the message, so they can be told apart from the
    // "TYPE\tVALUE" lines of results.
    PrintLine("error\t" + e.Message());
}

// Compiles a text into a loaded expression; false (the error printed) when it does not compile or
// cannot be written.
bool CompileText(const std::string& sjisText, TVobeParser& parser) {
    try {
        CompileExpression(sjisText, parser);
        return true;
    } catch (const EVobeError& e) {
        PrintError(e);
        return false;
    }
}

const char* TypeName(TParamType t) {
    switch (t) {
    case PT_INT: return "int";
    case PT_FLOAT: return "float";
    case PT_BOOL: return "bool";
    case PT_STR: return "str";
    // Any type other than the four scalar ones, PT_NONE included, prints as "ref".
    default: return "ref";
    }
}

int Ops(const Args& args) {
    if (args.size() != 2) return Fail("usage: vobetool expr ops TEXT");
    TVobeParser parser;
    // The command line gives UTF-8 and the compiler takes Shift-JIS. A text that does not compile
    // prints one error line, and the exit status is still 0.
    if (CompileText(Utf8ToSjis(args[1]), parser))
        for (int32_t i = 0; i < parser.Count(); ++i) PrintLine(FormatOperation(parser, i));
    return 0;
}

int Eval(const Args& args) {
    std::vector<std::string> texts;
    struct TVarArgument {
        TParamType Type;
        std::string Name, Value;
    };
    std::vector<TVarArgument> vars;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--var") {
            if (i + 1 >= args.size()) return Fail("usage: --var TYPE:NAME=VALUE");
            const std::string decl = args[++i];
            // The '=' is searched only from the colon onward, so the name holds no '=' but the
            // value may. For example "str:s=a=b" gives the name "s" and the value "a=b".
            const size_t colon = decl.find(':'), eq = decl.find('=', colon == std::string::npos ? 0 : colon);
            if (colon == std::string::npos || eq == std::string::npos)
                return Fail("--var expects TYPE:NAME=VALUE, not " + decl);
            const std::string type = decl.substr(0, colon);
            // Only these four exact lowercase words are accepted; anything else maps to PT_NONE
            // and is rejected on the next line.
            TParamType t = type == "int"     ? PT_INT
                           : type == "float" ? PT_FLOAT
                           : type == "bool"  ? PT_BOOL
                           : type == "str"   ? PT_STR
                                             : PT_NONE;
            if (t == PT_NONE) return Fail("--var: unknown type " + type);
            // The name is the text between the colon and the '='. For "int:n=5", colon is 3 and eq
            // is 5, so the length is 5-3-1 = 1 and the name is "n".
            vars.push_back(
                {t, Utf8ToSjis(decl.substr(colon + 1, eq - colon - 1)), Utf8ToSjis(decl.substr(eq + 1))});
        } else {
            texts.push_back(Utf8ToSjis(args[i]));
        }
    }

    // The store and the function manager are process-wide. The TFree guard below frees both, the
    // function manager first, on every return after it is declared, including the failure return
    // inside the variable loop.
    TParamCollection& store = *CreateParamCollection();
    // The functions that need no running game: the data tables live in memory; no scene or game files
    // are handed in.
    TDBManager tables;
    TDBFunctions tableFunctions(tables, nullptr);
    CreateSysFuncMan({nullptr, nullptr, &tableFunctions});
    struct TFree {
        ~TFree() {
            FreeSysFuncMan();
            FreeParamCollection();
        }
    } freeStore;
    for (const TVarArgument& v : vars) {
        try {
            // All variables are created before any text runs, so the texts can read and change
            // them. An error while adding or setting one stops the command with status 1.
            TParamCollectionItem* item = store.AddNamedParam(v.Type, v.Name);
            // A boolean is true only for "TRUE" in any letter case or for "1", so "yes" is false.
            // Every other type receives the text and leaves the conversion to the item.
            if (v.Type == PT_BOOL)
                item->SetAsBool(AnsiSameText(v.Value, "TRUE") || v.Value == "1");
            else
                item->SetAsStr(v.Value);
        } catch (const EVobeError& e) {
            return Fail(e.Message());
        }
    }
    for (const std::string& text : texts) {
        TVobeParser parser;
        // Each text gets its own parser but shares the store, so a later text sees what an earlier
        // one assigned. A text that fails prints its error, and the remaining texts still run.
        if (!CompileText(text, parser)) continue;
        try {
            parser.Execute();
        } catch (const EVobeError& e) {
            PrintError(e);
            continue;
        }
        const TCustomParam* result = parser.Result();
        if (!result)
            PrintLine("none");
        else
            PrintLine(std::string(TypeName(result->GetParamType())) + "\t" + result->GetAsStr());
    }
    // After all texts have run, each declared variable is reported with its final value, in the
    // order it was declared.
    for (const TVarArgument& v : vars) {
        const TParamCollectionItem* item = store.FindItem(v.Name);
        if (!item)
            PrintLine(v.Name + "\tnone");
        else
            PrintLine(v.Name + "\t" + TypeName(item->GetParamType()) + "\t" + item->GetAsStr());
    }
    // Returns 0 even when some texts failed; their failures show only as error lines.
    return 0;
}

} // namespace

int ExprCommand(const Args& args) {
    // args[0] stays in the list, which is why Ops expects exactly two arguments and Eval starts
    // reading at index 1.
    if (!args.empty() && args[0] == "ops") return Ops(args);
    if (!args.empty() && args[0] == "eval") return Eval(args);
    return Fail("usage: vobetool expr ops TEXT | expr eval [--var TYPE:NAME=VALUE]... TEXT...");
}

} // namespace vobe::tool
