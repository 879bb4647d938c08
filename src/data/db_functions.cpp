/*
 * Carries out the data-table system functions on a TDBManager, selected by the number k, and
 * writes each result into D. Most functions act on the active table. A fixed set of them leaves D
 * untouched, or sets it false when it is boolean, while no table is active. hasCurrent guards the
 * functions that write the current record. Functions 108 to 115 bypass the active table: they
 * search a named table and address the first matching record and a named field directly.
 */
#include "data/db_functions.h"

#include "archive/stream.h"
#include "data/db_table.h"
#include "values/param.h"
#include "values/sjis_text.h"

namespace vobe {

namespace {

bool Has(const TParamList& a, size_t i) {
    return i < a.size();
}
std::string Str(const TParamList& a, size_t i) {
    return a[i]->GetAsStr();
}
// A missing optional flag counts as false.
bool OptBool(const TParamList& a, size_t i) {
    return Has(a, i) && a[i]->GetAsBool();
}
// A missing argument yields null, which TDBTable::Find reads as "match every record".
const TCustomParam* Opt(const TParamList& a, size_t i) {
    return Has(a, i) ? a[i].get() : nullptr;
}

// The direct functions (108..115): the first record of the table that matches, and the field.
bool DirectTarget(TDBManager& m, const TParamList& a, TDBTable*& table, int32_t& rec, int32_t& field) {
    // Arguments: 0 table name, 1 field names, 2 values, 3 ignore case, 4 partial match, 5 the
    // field to address. Only the first matching record is used.
    table = m.Find(Str(a, 0));
    if (!table) return false;
    const std::vector<int32_t> found =
        table->Find(a[1].get(), a[2].get(), a[3]->GetAsBool(), a[4]->GetAsBool());
    if (found.empty()) return false;
    rec = found.front();
    field = table->Fields.IndexOf(Str(a, 5));
    return field >= 0;
}

} // namespace

void TDBFunctions::CallTableFunction(TCustomParam& D, int32_t k, const TParamList& a) {
    TDBTable* active = FManager.Active();
    // Readers answer their "no value" when no table is active, as D was created.
    const bool needsActive =
        (k >= 89 && k <= 100) || (k >= 102 && k <= 107) || k == 116 || k == 118 || k == 119 || k == 121;
    if (needsActive && !active) {
        if (D.GetParamType() == PT_BOOL) D.SetAsBool(false);
        return;
    }
    // A current record exists only when RecNo lies in 0..RecordCount-1. An empty table, or RecNo
    // -1, has none.
    const bool hasCurrent = active && active->RecNo() >= 0 && active->RecNo() < active->RecordCount();
    switch (k) {
    // The second argument chooses status 1 or 0. AddTable refuses an empty name or one already
    // used (compared case-insensitively), and makes the new table active.
    case 87: D.SetAsBool(FManager.AddTable(Str(a, 0), a[1]->GetAsBool() ? 1 : 0) >= 0); break;
    case 88: D.SetAsBool(FManager.SetActive(Str(a, 0))); break;
    case 89: {
        const int32_t type = a[1]->GetAsInt();
        const int32_t size = Has(a, 2) ? a[2]->GetAsInt() : 0;
        // Only types 1 to 4 are accepted. The optional third argument is the size and defaults to
        // 0.
        D.SetAsBool(type >= 1 && type <= 4 &&
                    active->AddField(Str(a, 0), static_cast<uint8_t>(type), size) >= 0);
        break;
    }
    case 90: D.SetAsBool(active->SetRecNo(a[0]->GetAsInt())); break;
    case 91: { // DBInsert
        // Append adds a zero-filled record and makes it current. On failure nothing is written.
        if (!active->Append()) {
            D.SetAsBool(false);
            break;
        }
        const int32_t rec = active->RecNo();
        // Arguments go to fields by position, each converted according to the argument's own
        // parameter type. Arguments beyond the last field are ignored, and fields beyond the last
        // argument stay zero.
        for (size_t i = 0; i < a.size() && static_cast<int32_t>(i) < active->Fields.Count(); ++i) {
            const int32_t f = static_cast<int32_t>(i);
            switch (a[i]->GetParamType()) {
            case PT_INT: active->SetInt(rec, f, a[i]->GetAsInt()); break;
            case PT_FLOAT: active->SetFloat(rec, f, a[i]->GetAsFloat()); break;
            case PT_BOOL: active->SetBool(rec, f, a[i]->GetAsBool()); break;
            default: active->SetStr(rec, f, a[i]->GetAsStr()); break;
            }
        }
        D.SetAsBool(true);
        break;
    }
    case 92: // DBDelete: the script is told false, whatever happened
        // Only an existing current record is deleted.
        if (hasCurrent) active->Delete();
        D.SetAsBool(false);
        break;
    case 93: {
        int32_t v = 0;
        // When the read fails D becomes 0 rather than keeping its value. Cases 95, 97 and 99
        // likewise give 0, false and the empty text.
        D.SetAsInt(active->GetInt(Str(a, 0), v) ? v : 0);
        break;
    }
    case 95: {
        long double v = 0;
        D.SetAsFloat(active->GetFloat(Str(a, 0), v) ? v : 0);
        break;
    }
    case 97: {
        bool v = false;
        D.SetAsBool(active->GetBool(Str(a, 0), v) && v);
        break;
    }
    case 99: {
        std::string v;
        D.SetAsStr(active->GetStr(Str(a, 0), v) ? v : std::string());
        break;
    }
    // Each of these writes needs a current record. Without one D is false and nothing changes.
    case 94: D.SetAsBool(hasCurrent && active->SetInt(Str(a, 0), a[1]->GetAsInt())); break;
    case 96: D.SetAsBool(hasCurrent && active->SetFloat(Str(a, 0), a[1]->GetAsFloat())); break;
    case 98: D.SetAsBool(hasCurrent && active->SetBool(Str(a, 0), a[1]->GetAsBool())); break;
    case 100: D.SetAsBool(hasCurrent && active->SetStr(Str(a, 0), a[1]->GetAsStr())); break;
    case 101: {
        // This case is outside the active-only set. With a name, the named table is counted,
        // otherwise the active one; -1 means there is no such table.
        const TDBTable* t = Has(a, 0) ? FManager.Find(Str(a, 0)) : active;
        D.SetAsInt(t ? t->RecordCount() : -1);
        break;
    }
    case 102: D.SetAsBool(active->First()); break;
    case 103: D.SetAsBool(active->Last()); break;
    case 104: D.SetAsBool(active->Next()); break;
    case 105: D.SetAsBool(active->Prior()); break;
    case 106: { // DBLocate
        // On a match the first matching record becomes current. Without one the current record
        // stays where it was.
        const std::vector<int32_t> found = active->Find(a[0].get(), a[1].get(), OptBool(a, 2), OptBool(a, 3));
        if (!found.empty()) active->SetRecNo(found.front());
        D.SetAsBool(!found.empty());
        break;
    }
    case 107: { // DBLoadTsvFile: the script is told false, whatever happened
        const std::string name = Str(a, 0);
        TMemoryStream file;
        // The file is read only when a game is attached and the name is non-empty, available and
        // loadable. Its lines then replace both the fields and the records of the active table.
        if (FGame && !name.empty() && FGame->FileAvailable(name) && FGame->LoadFile(name, file))
            active->LoadFromStrings(SplitTextLines(std::string(file.Bytes().begin(), file.Bytes().end())));
        D.SetAsBool(false);
        break;
    }
    case 108:
    case 110:
    case 112:
    case 114: { // direct reads: the default unless everything is found
        TDBTable* t;
        int32_t rec = -1, field = -1;
        const bool found = DirectTarget(FManager, a, t, rec, field);
        // Argument 6 is the default returned when the table, a matching record or the field is
        // missing, or the read fails.
        const TCustomParam& def = *a[6];
        if (k == 108) {
            int32_t v = 0;
            D.SetAsInt(found && t->GetInt(rec, field, v) ? v : def.GetAsInt());
        } else if (k == 110) {
            long double v = 0;
            D.SetAsFloat(found && t->GetFloat(rec, field, v) ? v : def.GetAsFloat());
        } else if (k == 112) {
            bool v = false;
            D.SetAsBool(found && t->GetBool(rec, field, v) ? v : def.GetAsBool());
        } else {
            std::string v;
            D.SetAsStr(found && t->GetStr(rec, field, v) ? v : def.GetAsStr());
        }
        break;
    }
    case 109:
    case 111:
    case 113:
    case 115: { // direct writes
        TDBTable* t;
        int32_t rec = -1, field = -1;
        bool ok = DirectTarget(FManager, a, t, rec, field);
        if (ok) {
            // Argument 6 is the value to store, converted to the field's type by the setter.
            const TCustomParam& v = *a[6];
            ok = k == 109   ? t->SetInt(rec, field, v.GetAsInt())
                 : k == 111 ? t->SetFloat(rec, field, v.GetAsFloat())
                 : k == 113 ? t->SetBool(rec, field, v.GetAsBool())
                            : t->SetStr(rec, field, v.GetAsStr());
        }
        D.SetAsBool(ok);
        break;
    }
    case 116: { // DBCopyTable
        // Missing criteria match every record, so the whole active table is copied. The named
        // table is cleared and takes the active table's fields.
        const std::vector<int32_t> found = active->Find(Opt(a, 1), Opt(a, 2), OptBool(a, 3), OptBool(a, 4));
        D.SetAsBool(FManager.CopyRecordsTo(Str(a, 0), found));
        break;
    }
    case 117: // DBDeleteTable: the script is told false, whatever happened
        if (Has(a, 0))
            FManager.DeleteTable(Str(a, 0));
        else if (active)
            FManager.DeleteTable(active->Name);
        D.SetAsBool(false);
        break;
    case 118: { // DBInsertTable
        const TDBTable* source = FManager.Find(Str(a, 0));
        if (!source) {
            D.SetAsBool(false);
            break;
        }
        // The matching records of the named table are appended to the active table, whose fields
        // must equal the source's.
        const std::vector<int32_t> found = source->Find(Opt(a, 1), Opt(a, 2), OptBool(a, 3), OptBool(a, 4));
        D.SetAsBool(FManager.InsertRecordsFrom(Str(a, 0), found));
        break;
    }
    case 119: { // DBCopy
        TDBTable* dest = FManager.Find(Str(a, 0));
        // The destination must have the same fields (name, type and size, in order) so the raw
        // record bytes fit its layout.
        bool ok = hasCurrent && dest && dest->Fields.Equals(active->Fields);
        if (ok) {
            const std::vector<uint8_t> record = active->Record(active->RecNo());
            ok = dest->AppendRecord(record);
        }
        D.SetAsBool(ok);
        break;
    }
    // Removes every table. D is left as it was.
    case 120: FManager.Clear(); break;
    case 121: {
        // Arguments 0 and 1 are the field names and their descending flags, paired by position.
        active->Sort(*a[0], *a[1]);
        D.SetAsBool(true);
        break;
    }
    case 122: D.SetAsStr(active ? active->Name : std::string()); break;
    case 123: D.SetAsInt(active ? active->RecNo() : -1); break;
    case 124: {
        TDBTable* t = Has(a, 0) ? FManager.Find(Str(a, 0)) : active;
        // Clears only the records; the fields stay.
        if (t) t->ClearRecords();
        D.SetAsBool(t != nullptr);
        break;
    }
    default: break;
    }
}

} // namespace vobe
