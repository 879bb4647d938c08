// Data tables: named in-memory tables of typed records that a game creates, fills, loads from
// tab-separated files, searches, sorts and copies, and that are saved with the game (status 0) or with
// the status data (status 1). No operation raises: failures answer false, -1, 0 or "".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vobe {

class TStream;
class TCustomParam;

// Field types: the variable type codes.
inline constexpr uint8_t DB_INT = 1, DB_FLOAT = 2, DB_BOOL = 3, DB_STR = 4;

struct TDBField {
    int32_t Size = 0; // bytes in a record; a string field holds at most Size - 1 bytes of text
    std::string Name;
    uint8_t Type = 0;
};

// The fields of a table in order; a field's offset is the sum of the sizes before it.
class TDBFieldList {
public:
    int32_t Count() const { return static_cast<int32_t>(FFields.size()); }
    const TDBField& Items(int32_t i) const { return FFields[static_cast<size_t>(i)]; }
    int32_t Offset(int32_t i) const { return FOffsets[static_cast<size_t>(i)]; }
    int32_t Total() const { return FTotal; }
    // The first field of that name (ignoring case), or -1.
    int32_t IndexOf(const std::string& name) const;
    void Add(TDBField field);
    void Clear();
    // Same count and, per field, the same name (exactly), type and size.
    bool Equals(const TDBFieldList& other) const;

private:
    std::vector<TDBField> FFields;
    std::vector<int32_t> FOffsets;
    int32_t FTotal = 0;
};

class TDBCustomTable {
public:
    virtual ~TDBCustomTable() = default;
    TDBFieldList Fields;
    std::string Name;
    uint8_t Status = 0; // 1: belongs to the status data
};

class TDBTable : public TDBCustomTable {
public:
    // Limits that keep a damaged file or a runaway script from taking all memory: the declared size
    // of one string field, the bytes of one record and of all records of a table.
    static constexpr int32_t MaxStringSize = 65535;
    static constexpr int32_t MaxRecordSize = 1 << 20;
    static constexpr int64_t MaxTableBytes = int64_t{64} << 20;
    // And the records of a table, however small (a table without fields has records of no bytes).
    static constexpr int32_t MaxRecords = 1 << 20;

    int32_t RecordCount() const { return static_cast<int32_t>(FRecords.size()); }
    int32_t RecNo() const { return FRecNo; }
    // n >= count fails; a negative n leaves no current record and succeeds.
    bool SetRecNo(int32_t n);
    bool First();
    bool Last();
    bool Next();
    bool Prior();

    // The new field's index, or -1 for an unknown type or a field beyond the limits. Existing records
    // grow by the field's zero bytes.
    int32_t AddField(const std::string& name, uint8_t type, int32_t size);
    // A zero-filled record at the end, made current; false beyond the table limit.
    bool Append();
    // Removes the current record (nothing without one); the current number stays, or becomes the last.
    void Delete();

    // Typed access by record and field index; false for an index out of range.
    bool GetInt(int32_t rec, int32_t field, int32_t& v) const;
    bool GetFloat(int32_t rec, int32_t field, long double& v) const;
    bool GetBool(int32_t rec, int32_t field, bool& v) const;
    bool GetStr(int32_t rec, int32_t field, std::string& v) const;
    bool SetInt(int32_t rec, int32_t field, int32_t v);
    bool SetFloat(int32_t rec, int32_t field, long double v);
    bool SetBool(int32_t rec, int32_t field, bool v);
    bool SetStr(int32_t rec, int32_t field, const std::string& v);
    // Typed access to the current record by field name.
    bool GetInt(const std::string& name, int32_t& v) const { return GetInt(FRecNo, Fields.IndexOf(name), v); }
    bool GetFloat(const std::string& name, long double& v) const {
        return GetFloat(FRecNo, Fields.IndexOf(name), v);
    }
    bool GetBool(const std::string& name, bool& v) const { return GetBool(FRecNo, Fields.IndexOf(name), v); }
    bool GetStr(const std::string& name, std::string& v) const {
        return GetStr(FRecNo, Fields.IndexOf(name), v);
    }
    bool SetInt(const std::string& name, int32_t v) { return SetInt(FRecNo, Fields.IndexOf(name), v); }
    bool SetFloat(const std::string& name, long double v) {
        return SetFloat(FRecNo, Fields.IndexOf(name), v);
    }
    bool SetBool(const std::string& name, bool v) { return SetBool(FRecNo, Fields.IndexOf(name), v); }
    bool SetStr(const std::string& name, const std::string& v) {
        return SetStr(FRecNo, Fields.IndexOf(name), v);
    }

    // The numbers of the records whose fields named by `names` equal (or, partial, contain) `values`,
    // compared in the type of `values`; every record without names or values.
    std::vector<int32_t> Find(const TCustomParam* names, const TCustomParam* values, bool ignoreCase,
                              bool partial) const;
    // Reorders the records by the named fields (descending where the flag is set).
    void Sort(const TCustomParam& names, const TCustomParam& descending);
    // Fields from the header line, one record per further non-empty line.
    void LoadFromStrings(const std::vector<std::string>& lines);
    void ClearAll();
    void ClearRecords();

    // Copies of whole records (the field lists must be equal; see the manager).
    const std::vector<uint8_t>& Record(int32_t i) const { return FRecords[static_cast<size_t>(i)]; }
    bool AppendRecord(const std::vector<uint8_t>& bytes);

    // The table's part of a saved record, after its kind byte.
    void SaveToStream(TStream& s) const;
    // Raises EStreamError for damaged data (the table is left empty then).
    void LoadFromStream(TStream& s);

private:
    uint8_t* FieldBytes(int32_t rec, int32_t field, uint8_t type);
    const uint8_t* FieldBytes(int32_t rec, int32_t field) const;

    std::vector<std::vector<uint8_t>> FRecords;
    int32_t FRecNo = -1;
};

class TDBManager {
public:
    TDBManager();
    ~TDBManager();

    int32_t Count() const { return static_cast<int32_t>(FTables.size()); }
    TDBTable& Items(int32_t i) const { return *FTables[static_cast<size_t>(i)]; }
    int32_t ActiveIndex() const { return FActive; }

    // The new table's index (it becomes active), or -1 for an empty name or one in use.
    int32_t AddTable(const std::string& name, uint8_t status);
    int32_t IndexOf(const std::string& name) const;
    TDBTable* Find(const std::string& name) const;
    bool SetActive(const std::string& name);
    TDBTable* Active() const;
    // The active table stays active when it was another one.
    void DeleteTable(const std::string& name);
    void Clear();
    // Deletes the game's tables (status 0); nothing is active afterwards.
    void ClearGame();
    // DBCopyTable: dest (not the active table) becomes a copy of the active table's fields and of the
    // listed records.
    bool CopyRecordsTo(const std::string& dest, const std::vector<int32_t>& list);
    // DBInsertTable: the listed records of source appended to the active table (equal field lists).
    bool InsertRecordsFrom(const std::string& source, const std::vector<int32_t>& list);

    // The tables of one status, in the saved form (version 100).
    void Save(TStream& s, uint8_t status) const;
    // Raises EStreamError for damaged data; the tables read before the damage stay.
    void Load(TStream& s, uint8_t status);

private:
    std::vector<std::unique_ptr<TDBTable>> FTables;
    int32_t FActive = -1;
};

// The process-wide manager: created at program start, freed at exit.
extern TDBManager* DBManager;
TDBManager* CreateDBManager();
void FreeDBManager();

} // namespace vobe
