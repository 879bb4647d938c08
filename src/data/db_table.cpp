/*
 * Stores typed data tables as fixed-layout byte records and manages the named set of them.
 * TDBFieldList gives each field a byte offset and size. TDBTable keeps each record as one byte
 * vector of the list's total size, plus a current-record index (-1 for none), and converts between
 * the stored type and the type asked for on each read or write. Search, sort, text import and the
 * binary stream form all work on those raw bytes. TDBManager owns the tables, tracks the active
 * one, copies records between tables, and saves or loads the tables of one status at a time.
 */
#include "data/db_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "archive/stream.h"
#include "archive/string_lists.h"
#include "archive/utils.h"
#include "core/error.h"
#include "platform/cp932.h"
#include "platform/trace.h"
#include "values/param.h"

namespace vobe {

// Set by CreateDBManager and reset to null by FreeDBManager.
TDBManager* DBManager = nullptr;

namespace {

// Byte size of one field. A string takes its declared length plus one byte that SetStr always
// leaves zero. -1 marks an unknown type and makes AddField refuse it.
int32_t TypeSize(uint8_t type, int32_t size) {
    switch (type) {
    case DB_INT: return 4;
    case DB_FLOAT: return 10;
    case DB_BOOL: return 1;
    case DB_STR: return size + 1;
    default: return -1;
    }
}

int32_t RoundToInt(long double x) {
    // Example: 2.5 gives 2 and 3.5 gives 4.
    return FloatToInt(std::nearbyint(x)); // the default rounding: to nearest, ties to even
}

// Text cut to at most `limit` bytes without splitting a double-byte character.
std::string CutAtCharacter(const std::string& s, size_t limit) {
    if (s.size() <= limit) return s;
    size_t i = 0;
    while (i < limit) {
        // A lead byte counts as two bytes unless it is the text's last byte. Example: a limit of 3
        // on two double-byte characters keeps 2 bytes, because the second character would end at
        // byte 4.
        const size_t step = IsDBCSLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
        if (i + step > limit) break;
        i += step;
    }
    return s.substr(0, i);
}

std::string TrimBlanks(const std::string& s) {
    // Every byte at or below the space character, control characters included, counts as blank.
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

int CompareBytes(const std::string& a, const std::string& b) {
    // Bytes compare unsigned, and a text that is a prefix of the other sorts first: "ab" comes
    // before "abc".
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0) return c < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

[[noreturn]] void RaiseDamaged() {
    // Thrown as EStreamError, so LoadFromStream's EVobeError handler catches it together with the
    // errors of its own reads.
    throw EStreamError(SJ("データテーブルが壊れています"));
}

} // namespace

// ---- TDBFieldList ------------------------------------------------------------------------------------

int32_t TDBFieldList::IndexOf(const std::string& name) const {
    // Names match case-insensitively. When names repeat, the first one wins.
    for (size_t i = 0; i < FFields.size(); ++i)
        if (AnsiSameText(FFields[i].Name, name)) return static_cast<int32_t>(i);
    return -1;
}

void TDBFieldList::Add(TDBField field) {
    // Offsets are cumulative: fields of 4, 10 and 21 bytes start at 0, 4 and 14, and the total
    // becomes 35.
    FOffsets.push_back(FTotal);
    FTotal += field.Size;
    FFields.push_back(std::move(field));
}

void TDBFieldList::Clear() {
    FFields.clear();
    FOffsets.clear();
    FTotal = 0;
}

bool TDBFieldList::Equals(const TDBFieldList& other) const {
    if (FFields.size() != other.FFields.size()) return false;
    for (size_t i = 0; i < FFields.size(); ++i) {
        const TDBField &a = FFields[i], &b = other.FFields[i];
        // Names are compared case-sensitively here, unlike in IndexOf.
        if (a.Name != b.Name || a.Type != b.Type || a.Size != b.Size) return false;
    }
    return true;
}

// ---- TDBTable: records and the current record ---------------------------------------------------------

bool TDBTable::SetRecNo(int32_t n) {
    // A negative n clears the current record to -1 and still succeeds. An n past the last record
    // fails and leaves the current record unchanged.
    if (n >= RecordCount()) return false;
    FRecNo = n < 0 ? -1 : n;
    return true;
}

bool TDBTable::First() {
    if (FRecords.empty()) return false;
    FRecNo = 0;
    return true;
}

bool TDBTable::Last() {
    if (FRecords.empty()) return false;
    FRecNo = RecordCount() - 1;
    return true;
}

bool TDBTable::Next() {
    // Fails without a current record, or when the current record is the last one.
    if (FRecNo < 0 || FRecNo >= RecordCount() - 1) return false;
    ++FRecNo;
    return true;
}

bool TDBTable::Prior() {
    if (FRecNo <= 0) return false;
    --FRecNo;
    return true;
}

int32_t TDBTable::AddField(const std::string& name, uint8_t type, int32_t size) {
    // MaxStringSize bounds the declared length, before the extra zero byte is added.
    if (type == DB_STR && (size < 0 || size > MaxStringSize)) return -1;
    const int32_t bytes = TypeSize(type, size);
    if (bytes < 0 || Fields.Total() + bytes > MaxRecordSize) return -1;
    // The product is taken in 64 bits: the widened records of all existing rows must stay within
    // MaxTableBytes.
    if (static_cast<int64_t>(Fields.Total() + bytes) * RecordCount() > MaxTableBytes) return -1;
    // Existing records grow with zero bytes, so the new field starts as all zeros in each of them.
    for (auto& r : FRecords) r.resize(r.size() + static_cast<size_t>(bytes), 0);
    Fields.Add({bytes, name, type});
    return Fields.Count() - 1;
}

bool TDBTable::Append() {
    if (RecordCount() >= MaxRecords ||
        static_cast<int64_t>(Fields.Total()) * (RecordCount() + 1) > MaxTableBytes)
        return false;
    // The new record is zero-filled and becomes current.
    FRecords.emplace_back(static_cast<size_t>(Fields.Total()), 0);
    FRecNo = RecordCount() - 1;
    return true;
}

bool TDBTable::AppendRecord(const std::vector<uint8_t>& bytes) {
    // The byte count must equal the current layout's total, and Append's limits apply as well.
    if (static_cast<int32_t>(bytes.size()) != Fields.Total() || !Append()) return false;
    FRecords.back() = bytes;
    return true;
}

void TDBTable::Delete() {
    if (FRecNo < 0 || FRecNo >= RecordCount()) return;
    FRecords.erase(FRecords.begin() + FRecNo);
    // Example: deleting record 2 of 3 moves the current record to the new last one, 1. Deleting
    // the only record leaves -1.
    if (FRecNo >= RecordCount()) FRecNo = RecordCount() - 1;
}

void TDBTable::ClearAll() {
    Fields.Clear();
    ClearRecords();
}

void TDBTable::ClearRecords() {
    FRecords.clear();
    FRecNo = -1;
}

// ---- typed access --------------------------------------------------------------------------------------

const uint8_t* TDBTable::FieldBytes(int32_t rec, int32_t field) const {
    // Returns null for any out-of-range record or field; the typed accessors turn this into false.
    if (rec < 0 || rec >= RecordCount() || field < 0 || field >= Fields.Count()) return nullptr;
    return FRecords[static_cast<size_t>(rec)].data() + Fields.Offset(field);
}

uint8_t* TDBTable::FieldBytes(int32_t rec, int32_t field, uint8_t) {
    // The unused third parameter only selects this writable overload, which shares the const
    // version's checks.
    return const_cast<uint8_t*>(static_cast<const TDBTable*>(this)->FieldBytes(rec, field));
}

bool TDBTable::GetStr(int32_t rec, int32_t field, std::string& v) const {
    const uint8_t* p = FieldBytes(rec, field);
    if (!p) return false;
    const TDBField& f = Fields.Items(field);
    switch (f.Type) {
    case DB_INT: {
        int32_t i;
        std::memcpy(&i, p, 4);
        v = IntToStr(i);
        break;
    }
    case DB_FLOAT: v = FloatToStr(DecodeExtended(p)); break;
    case DB_BOOL: v = BoolToStr(*p != 0); break;
    default: {
        const size_t n = static_cast<size_t>(f.Size);
        const void* end = std::memchr(p, 0, n);
        // The text ends at the first zero byte, or at the field's full size when the field has
        // none.
        v.assign(reinterpret_cast<const char*>(p), end ? static_cast<const uint8_t*>(end) - p : n);
        break;
    }
    }
    return true;
}

bool TDBTable::GetInt(int32_t rec, int32_t field, int32_t& v) const {
    const uint8_t* p = FieldBytes(rec, field);
    if (!p) return false;
    switch (Fields.Items(field).Type) {
    case DB_INT: std::memcpy(&v, p, 4); break;
    // A float read as an int rounds to nearest, ties to even, through RoundToInt.
    case DB_FLOAT: v = RoundToInt(DecodeExtended(p)); break;
    case DB_BOOL: v = *p != 0 ? 1 : 0; break;
    default: {
        std::string s;
        GetStr(rec, field, s);
        // Text is parsed with 0 as the fallback value.
        v = StrToIntDef(s, 0);
        break;
    }
    }
    return true;
}

bool TDBTable::GetFloat(int32_t rec, int32_t field, long double& v) const {
    const uint8_t* p = FieldBytes(rec, field);
    if (!p) return false;
    switch (Fields.Items(field).Type) {
    case DB_INT: {
        int32_t i;
        std::memcpy(&i, p, 4);
        v = i;
        break;
    }
    case DB_FLOAT: v = DecodeExtended(p); break;
    case DB_BOOL: v = *p != 0 ? 1 : 0; break;
    default: {
        std::string s;
        GetStr(rec, field, s);
        v = StrToFloatDef(s, 0);
        break;
    }
    }
    return true;
}

bool TDBTable::GetBool(int32_t rec, int32_t field, bool& v) const {
    const uint8_t* p = FieldBytes(rec, field);
    if (!p) return false;
    switch (Fields.Items(field).Type) {
    case DB_INT: {
        int32_t i;
        std::memcpy(&i, p, 4);
        v = i != 0;
        break;
    }
    case DB_FLOAT: v = DecodeExtended(p) != 0; break;
    case DB_BOOL: v = *p != 0; break;
    default: {
        std::string s;
        GetStr(rec, field, s);
        v = StrToBool(s);
        break;
    }
    }
    return true;
}

bool TDBTable::SetStr(int32_t rec, int32_t field, const std::string& v) {
    uint8_t* p = FieldBytes(rec, field, 0);
    if (!p) return false;
    const TDBField& f = Fields.Items(field);
    switch (f.Type) {
    case DB_INT: {
        const int32_t i = StrToIntDef(v, 0);
        std::memcpy(p, &i, 4);
        break;
    }
    case DB_FLOAT: EncodeExtended(StrToFloatDef(v, 0), p); break;
    case DB_BOOL: *p = StrToBool(v) ? 1 : 0; break;
    default: {
        // Cut to the declared size at a character boundary: never half a double-byte character.
        const std::string cut = CutAtCharacter(v, static_cast<size_t>(f.Size - 1));
        // The whole field is zeroed first. The stored text therefore keeps a terminating zero, and
        // no bytes of a longer earlier value remain.
        std::memset(p, 0, static_cast<size_t>(f.Size));
        std::memcpy(p, cut.data(), cut.size());
        break;
    }
    }
    return true;
}

bool TDBTable::SetInt(int32_t rec, int32_t field, int32_t v) {
    uint8_t* p = FieldBytes(rec, field, 0);
    if (!p) return false;
    switch (Fields.Items(field).Type) {
    case DB_INT: std::memcpy(p, &v, 4); return true;
    case DB_FLOAT: EncodeExtended(v, p); return true;
    case DB_BOOL: *p = v != 0 ? 1 : 0; return true;
    // A string field stores the value's text form, cut to the field's size by SetStr.
    default: return SetStr(rec, field, IntToStr(v));
    }
}

bool TDBTable::SetFloat(int32_t rec, int32_t field, long double v) {
    uint8_t* p = FieldBytes(rec, field, 0);
    if (!p) return false;
    switch (Fields.Items(field).Type) {
    case DB_INT: {
        const int32_t i = RoundToInt(v);
        std::memcpy(p, &i, 4);
        return true;
    }
    case DB_FLOAT: EncodeExtended(v, p); return true;
    case DB_BOOL: *p = v != 0 ? 1 : 0; return true;
    default: return SetStr(rec, field, FloatToStr(v));
    }
}

bool TDBTable::SetBool(int32_t rec, int32_t field, bool v) {
    uint8_t* p = FieldBytes(rec, field, 0);
    if (!p) return false;
    switch (Fields.Items(field).Type) {
    case DB_INT: {
        const int32_t i = v ? 1 : 0;
        std::memcpy(p, &i, 4);
        return true;
    }
    case DB_FLOAT: EncodeExtended(v ? 1 : 0, p); return true;
    case DB_BOOL: *p = v ? 1 : 0; return true;
    default: return SetStr(rec, field, BoolToStr(v));
    }
}

// ---- search and sort -------------------------------------------------------------------------------

std::vector<int32_t> TDBTable::Find(const TCustomParam* names, const TCustomParam* values, bool ignoreCase,
                                    bool partial) const {
    std::vector<int32_t> list;
    const int32_t count = RecordCount();
    // Without criteria every record matches, in record order.
    if (!names || !values) {
        for (int32_t r = 0; r < count; ++r) list.push_back(r);
        return list;
    }
    // Names and values pair by position, and extra entries in the longer list are ignored. The
    // values' parameter type picks how each field is read and compared.
    const int32_t n = std::min(names->GetCount(), values->GetCount());
    const TParamType type = values->GetParamType();
    for (int32_t r = 0; r < count; ++r) {
        bool match = true;
        for (int32_t i = 0; i < n && match; ++i) {
            const int32_t field = Fields.IndexOf(names->GetStrAt(i));
            if (field < 0) return list; // an unknown name ends the whole search
            bool ok;
            switch (type) {
            case PT_INT: {
                int32_t v = 0;
                ok = GetInt(r, field, v);
                match = v == values->GetIntAt(i);
                break;
            }
            case PT_FLOAT: {
                long double v = 0;
                ok = GetFloat(r, field, v);
                match = v == values->GetFloatAt(i);
                break;
            }
            case PT_BOOL: {
                bool v = false;
                ok = GetBool(r, field, v);
                match = v == values->GetBoolAt(i);
                break;
            }
            default: {
                std::string v;
                ok = GetStr(r, field, v);
                std::string wanted = values->GetStrAt(i);
                if (partial) {
                    if (ignoreCase) {
                        v = AnsiUpperCase(v);
                        wanted = AnsiUpperCase(wanted);
                    }
                    // An empty wanted text is found in every value, so it matches every record. A
                    // partial match without ignoreCase is case-sensitive.
                    match = v.find(wanted) != std::string::npos;
                } else {
                    match = ignoreCase ? AnsiSameText(v, wanted) : v == wanted;
                }
                break;
            }
            }
            // A failed read stops the search and returns the matches found so far.
            if (!ok) return list;
        }
        // A record matches only when every criterion matches; the inner loop stops at the first
        // mismatch.
        if (match) list.push_back(r);
    }
    return list;
}

void TDBTable::Sort(const TCustomParam& names, const TCustomParam& descending) {
    struct TKey {
        int32_t Field;
        bool Descending;
    };
    std::vector<TKey> keys;
    const int32_t n = std::min(names.GetCount(), descending.GetCount());
    for (int32_t i = 0; i < n; ++i) {
        const int32_t field = Fields.IndexOf(names.GetStrAt(i));
        // Unknown field names are skipped. Without any known name the records keep their order.
        if (field >= 0) keys.push_back({field, descending.GetBoolAt(i)});
    }
    if (keys.empty()) return;
    auto compare = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        for (const TKey& key : keys) {
            const TDBField& f = Fields.Items(key.Field);
            const uint8_t* pa = a.data() + Fields.Offset(key.Field);
            const uint8_t* pb = b.data() + Fields.Offset(key.Field);
            int c = 0;
            switch (f.Type) {
            case DB_INT: {
                int32_t x, y;
                std::memcpy(&x, pa, 4);
                std::memcpy(&y, pb, 4);
                c = x < y ? -1 : x > y ? 1 : 0;
                break;
            }
            case DB_FLOAT: {
                const long double x = DecodeExtended(pa), y = DecodeExtended(pb);
                c = x < y ? -1 : x > y ? 1 : 0;
                break;
            }
            // Bool fields compare by their raw byte.
            case DB_BOOL: c = *pa < *pb ? -1 : *pa > *pb ? 1 : 0; break;
            default: {
                const size_t size = static_cast<size_t>(f.Size);
                const auto* ea = static_cast<const uint8_t*>(std::memchr(pa, 0, size));
                const auto* eb = static_cast<const uint8_t*>(std::memchr(pb, 0, size));
                // Strings compare their bytes up to the first zero, as GetStr reads them, using
                // CompareBytes.
                c = CompareBytes(std::string(pa, ea ? ea : pa + size), std::string(pb, eb ? eb : pb + size));
                break;
            }
            }
            // The first key that differs decides, and Descending inverts it. Records equal on
            // every key return false, as a strict ordering requires.
            if (c != 0) return key.Descending ? c > 0 : c < 0;
        }
        return false;
    };
    // The sort is stable, so records equal on every key keep their earlier relative order.
    std::stable_sort(FRecords.begin(), FRecords.end(), compare);
}

void TDBTable::LoadFromStrings(const std::vector<std::string>& lines) {
    // Loading replaces both fields and records, so an empty list leaves the table empty.
    ClearAll();
    if (lines.empty()) return;
    TTabStrings columns;
    columns.Split(lines[0]);
    for (int32_t i = 0; i < columns.Count(); ++i) {
        const std::string& column = columns.Field(i);
        // Each header column has the form name, a space, a type word, a space, a size. Example:
        // "title str 20" gives a string field of 20 characters (21 bytes), and "count int" gives
        // an int field.
        const size_t space = column.find(' ');
        const std::string name = TrimBlanks(column.substr(0, space));
        std::string rest = space == std::string::npos ? std::string() : column.substr(space + 1);
        const size_t space2 = rest.find(' ');
        const std::string word = TrimBlanks(rest.substr(0, space2));
        const std::string sizeText =
            space2 == std::string::npos ? std::string() : TrimBlanks(rest.substr(space2 + 1));
        if (name.empty()) {
            ClearAll();
            return;
        }
        // Any word other than int, float or bool makes a string field.
        const uint8_t type = word == "int"     ? DB_INT
                             : word == "float" ? DB_FLOAT
                             : word == "bool"  ? DB_BOOL
                                               : DB_STR;
        // Without a readable size, a string field gets 80. The size is not used for the other
        // types.
        AddField(name, type, StrToIntDef(sizeText, 80));
    }
    for (size_t l = 1; l < lines.size(); ++l) {
        // Empty lines are skipped and create no record.
        if (lines[l].empty()) continue;
        TTabStrings values;
        values.Split(Unescape(lines[l]));
        // Loading stops without error once Append refuses a record.
        if (!Append()) return;
        const int32_t n = std::min(values.Count(), Fields.Count());
        // Values go to fields by position through SetStr, so each is converted to its field's
        // type. Fields without a value stay zero.
        for (int32_t i = 0; i < n; ++i) SetStr(FRecNo, i, values.Field(i));
    }
}

// ---- stored form ---------------------------------------------------------------------------------------

void TDBTable::SaveToStream(TStream& s) const {
    // Layout: name, status, field count, then size, name and type for each field, then the record
    // count, the raw records and the current record number.
    WriteStr(s, Name);
    WriteByte(s, Status);
    WriteInt32(s, Fields.Count());
    for (int32_t i = 0; i < Fields.Count(); ++i) {
        const TDBField& f = Fields.Items(i);
        WriteInt32(s, f.Size);
        WriteStr(s, f.Name);
        WriteByte(s, f.Type);
    }
    WriteInt32(s, RecordCount());
    for (const auto& r : FRecords)
        if (!r.empty()) s.WriteBuffer(r.data(), static_cast<int64_t>(r.size()));
    WriteInt32(s, FRecNo);
}

void TDBTable::LoadFromStream(TStream& s) {
    ClearAll();
    try {
        Name = ReadStr(s);
        Status = ReadByte(s);
        const int32_t fieldCount = ReadInt32(s);
        // A field takes at least nine bytes.
        if (fieldCount < 0 || fieldCount > s.Remaining() / 9) RaiseDamaged();
        for (int32_t i = 0; i < fieldCount; ++i) {
            const int32_t size = ReadInt32(s);
            const std::string name = ReadStr(s);
            const uint8_t type = ReadByte(s);
            // Sizes are checked against what AddField derives: a string field is given its stored
            // size minus one, and other types must match TypeSize exactly.
            if (size < 1 || AddField(name, type, type == DB_STR ? size - 1 : 0) < 0 ||
                Fields.Items(i).Size != size)
                RaiseDamaged();
        }
        const int32_t count = ReadInt32(s);
        const int64_t total = Fields.Total();
        // The bounds are checked before any record is made. Append below therefore cannot fail,
        // and a damaged count cannot allocate records beyond what the stream holds.
        if (count < 0 || count > MaxRecords || (total > 0 && count > s.Remaining() / total) ||
            total * count > MaxTableBytes)
            RaiseDamaged();
        for (int32_t r = 0; r < count; ++r) {
            // The result can be ignored because the checks above keep the count within MaxRecords
            // and MaxTableBytes.
            Append();
            if (total > 0) s.ReadBuffer(FRecords.back().data(), total);
        }
        const int32_t recNo = ReadInt32(s);
        // A stored record number out of range loads as no current record.
        FRecNo = recNo >= 0 && recNo < count ? recNo : -1;
    } catch (const EVobeError&) {
        // A failed load leaves an empty table rather than a partial one.
        ClearAll();
        throw;
    }
}

// ---- TDBManager ------------------------------------------------------------------------------------------

TDBManager::TDBManager() {
    Trace("TDBManager.Create");
}

TDBManager::~TDBManager() = default;

int32_t TDBManager::AddTable(const std::string& name, uint8_t status) {
    // The name is required and must be unique, compared case-insensitively.
    if (name.empty() || IndexOf(name) >= 0) return -1;
    auto table = std::make_unique<TDBTable>();
    table->Name = name;
    table->Status = status;
    FTables.push_back(std::move(table));
    FActive = Count() - 1;
    return FActive;
}

int32_t TDBManager::IndexOf(const std::string& name) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (AnsiSameText(Items(i).Name, name)) return i;
    return -1;
}

TDBTable* TDBManager::Find(const std::string& name) const {
    const int32_t i = IndexOf(name);
    return i < 0 ? nullptr : &Items(i);
}

bool TDBManager::SetActive(const std::string& name) {
    const int32_t i = IndexOf(name);
    if (i < 0) return false;
    FActive = i;
    return true;
}

TDBTable* TDBManager::Active() const {
    return FActive >= 0 && FActive < Count() ? &Items(FActive) : nullptr;
}

void TDBManager::DeleteTable(const std::string& name) {
    const int32_t i = IndexOf(name);
    if (i < 0) return;
    // The active table's name is kept because erasing shifts the indexes. Deleting the active
    // table itself leaves no table active.
    const std::string active = Active() && i != FActive ? Active()->Name : std::string();
    FTables.erase(FTables.begin() + i);
    FActive = active.empty() ? -1 : IndexOf(active);
}

void TDBManager::Clear() {
    FTables.clear();
    FActive = -1;
}

void TDBManager::ClearGame() {
    // Removes the tables of status 0 and keeps the others; afterwards no table is active.
    std::erase_if(FTables, [](const std::unique_ptr<TDBTable>& t) { return t->Status == 0; });
    FActive = -1;
}

bool TDBManager::CopyRecordsTo(const std::string& dest, const std::vector<int32_t>& list) {
    TDBTable* active = Active();
    TDBTable* target = Find(dest);
    // Copying into the active table is refused, because clearing the target first would destroy
    // the source.
    if (!active || !target || target == active) return false;
    target->ClearAll();
    // The target takes the active table's layout, so the raw records fit it.
    for (int32_t i = 0; i < active->Fields.Count(); ++i) target->Fields.Add(active->Fields.Items(i));
    for (int32_t r : list)
        if (r >= 0 && r < active->RecordCount() && !target->AppendRecord(active->Record(r))) return false;
    return true;
}

bool TDBManager::InsertRecordsFrom(const std::string& source, const std::vector<int32_t>& list) {
    TDBTable* active = Active();
    TDBTable* from = Find(source);
    if (!active || !from || !active->Fields.Equals(from->Fields)) return false;
    // Copied first, so that a table inserted into itself takes only the records it had.
    std::vector<std::vector<uint8_t>> records;
    for (int32_t r : list)
        if (r >= 0 && r < from->RecordCount()) records.push_back(from->Record(r));
    for (const auto& bytes : records)
        if (!active->AppendRecord(bytes)) return false;
    return true;
}

void TDBManager::Save(TStream& s, uint8_t status) const {
    // The format version, which Load reads and skips.
    WriteInt32(s, 100);
    int32_t count = 0;
    for (const auto& t : FTables)
        if (t->Status == status) ++count;
    WriteInt32(s, count);
    for (const auto& t : FTables) {
        if (t->Status != status) continue;
        // A kind byte precedes each table; Load reads it and always makes a plain table.
        WriteByte(s, 0);
        t->SaveToStream(s);
    }
    // Only the status-0 save records which table was active.
    if (status == 0) WriteStr(s, Active() ? Active()->Name : std::string());
}

void TDBManager::Load(TStream& s, uint8_t status) {
    ReadInt32(s); // the version, 100
    // Only the tables of the loaded status are replaced; tables of other statuses stay.
    std::erase_if(FTables, [status](const std::unique_ptr<TDBTable>& t) { return t->Status == status; });
    FActive = -1;
    const int32_t count = ReadInt32(s);
    // A table takes at least 18 bytes.
    if (count < 0 || count > s.Remaining() / 18) RaiseDamaged();
    for (int32_t i = 0; i < count; ++i) {
        ReadByte(s); // the kind: always a plain table
        auto table = std::make_unique<TDBTable>();
        // LoadFromStream throws on damage. The table being read is then discarded, while the
        // tables already loaded stay in the list.
        table->LoadFromStream(s);
        FTables.push_back(std::move(table));
        FActive = Count() - 1;
    }
    // For status 0 the active table is the one saved by name, or none if no table has that name.
    // Otherwise the last table loaded stays active, or none when no table was loaded.
    if (status == 0) FActive = IndexOf(ReadStr(s));
}

TDBManager* CreateDBManager() {
    // Any earlier manager is deleted first, so this global never holds more than one.
    FreeDBManager();
    DBManager = new TDBManager();
    return DBManager;
}

void FreeDBManager() {
    // Deleting a null manager does nothing, so freeing twice is harmless.
    delete DBManager;
    DBManager = nullptr;
}

} // namespace vobe
