/*
 * Reads and writes the player's archive format: a directory of scrambled names, offsets and
 * per-entry flag tables, followed by entry data stored raw or deflated with zlib. LoadFromFile,
 * LoadFromResource and LoadFromStream pick the source and find where the directory starts (at a
 * position given by a program's trailer, in a side ".ext" file, or at offset 0). They hand it to
 * ReadDirectory, which files one TVrFile per entry in the hash collection, plus a closing sentinel
 * that carries the end offset. ReadEntry serves an entry from its memory stream, from the archive
 * data through LoadEntryData and VfInflate, or from a file in the folder beside the archive.
 * WriteArchive writes entries back in the newest layout: it reserves the tables first and fills
 * them once every entry's offset, storage flag, time and checksum are known.
 */
#include "archive/vf_archive.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <zlib.h>

#include "archive/file_names.h"
#include "archive/tp_random.h"
#include "platform/cp932.h"
#include "platform/file.h"
#include "platform/file_info.h"
#include "platform/paths.h"

namespace vobe {

// The name of the sentinel that ReadDirectory appends after the last entry; FindEntry hides it and
// WriteArchive skips it.
const char* const VfEofName = "\\EOF\\";

namespace {

const std::string& NotFoundFormat() {
    static const std::string s = SJ(":ファイルがありません");
    return s;
}

[[noreturn]] void RaiseNotFound(const std::string& name) {
    throw EVobeError(name + NotFoundFormat());
}

int32_t GetLE32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

uint64_t GetLE64(const uint8_t* p) {
    uint64_t v = 0;
    // Assembles from the highest byte down, so p[0] ends up as the lowest byte.
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutLE64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool IsEofName(const std::string& name) {
    return name == VfEofName;
}

} // namespace

// ---- checksums and compression ----------------------------------------------------------------------

uint32_t VfCrc32(const void* data, size_t size, uint32_t crc) {
    // zlib's crc32 takes a uInt length, so the data is fed in pieces of at most 2^30 bytes. crc
    // chains the pieces, and passing a previous result continues that checksum.
    const auto* p = static_cast<const Bytef*>(data);
    uLong c = crc;
    while (size > 0) {
        uInt n = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
        c = ::crc32(c, p, n);
        p += n;
        size -= n;
    }
    return static_cast<uint32_t>(c);
}

namespace {

// Scratch memory kept between reads: whole-file reads then cost no fresh zero-filled pages. Buffers
// that grew past ScratchKeep are given back after use.
constexpr size_t ScratchKeep = 16u << 20;

std::vector<uint8_t>& InflateScratch() {
    thread_local std::vector<uint8_t> v;
    return v;
}

std::vector<uint8_t>& PackedScratch() {
    thread_local std::vector<uint8_t> v;
    return v;
}

void TrimScratch(std::vector<uint8_t>& v) {
    // A buffer larger than ScratchKeep (16 MiB) is freed by swapping it with an empty vector;
    // smaller buffers keep their capacity for the next read on this thread.
    if (v.size() > ScratchKeep) std::vector<uint8_t>().swap(v);
}

} // namespace

void VfInflate(const uint8_t* data, size_t size, TMemoryStream& dest, const std::string& what) {
    std::vector<uint8_t>& out = InflateScratch();
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw EVobeError(what + SJ(":展開できません"));
    // The first read on a thread starts with 64 KiB of output room.
    if (out.size() < 65536) out.resize(65536);
    size_t produced = 0;
    const uint8_t* in = data;
    size_t inLeft = size;
    int rc = Z_OK;
    for (;;) {
        // The output grows only as the data comes, so a damaged stream cannot ask for more memory
        // than it actually inflates to.
        if (produced == out.size()) out.resize(out.size() * 2);
        z.next_in = const_cast<Bytef*>(in);
        // avail_in and avail_out are uInt, so each call sees at most 2^30 bytes of input and of
        // output room; the loop carries on with the rest.
        z.avail_in = static_cast<uInt>(std::min<size_t>(inLeft, 1u << 30));
        z.next_out = out.data() + produced;
        z.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - produced, 1u << 30));
        const uInt availIn = z.avail_in, availOut = z.avail_out;
        rc = inflate(&z, Z_NO_FLUSH);
        in += availIn - z.avail_in;
        // Progress is measured from the counts before and after the call: consumed input advances
        // in and inLeft, and written output advances produced.
        inLeft -= availIn - z.avail_in;
        produced += availOut - z.avail_out;
        if (rc == Z_STREAM_END) break;
        // Input used up, with output room left and no stream end, means the data stops early; the
        // loop ends and the check below turns this into an error.
        if (rc == Z_BUF_ERROR && inLeft == 0 && z.avail_out > 0) break; // cut short
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    }
    inflateEnd(&z);
    // Any end other than Z_STREAM_END empties dest and raises, after the scratch buffer is
    // trimmed.
    if (rc != Z_STREAM_END) {
        TrimScratch(out);
        dest.Clear();
        throw EVobeError(what + SJ(":圧縮データが壊れています"));
    }
    std::vector<uint8_t>& bytes = dest.Bytes();
    bytes.clear();
    // Only the produced bytes are copied; the scratch vector keeps its larger size for the next
    // call.
    bytes.insert(bytes.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(produced));
    dest.SetPosition(0);
    TrimScratch(out);
}

void VfDeflate(const uint8_t* data, size_t size, TMemoryStream& dest) {
    z_stream z{};
    if (deflateInit(&z, Z_BEST_SPEED) != Z_OK) throw EVobeError(SJ("圧縮できません"));
    std::vector<uint8_t>& out = dest.Bytes();
    // deflateBound gives room for the whole output, so the single deflate call with Z_FINISH is
    // expected to reach Z_STREAM_END; any other result raises.
    out.resize(deflateBound(&z, static_cast<uLong>(size)));
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    size_t produced = out.size() - z.avail_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw EVobeError(SJ("圧縮できません"));
    out.resize(produced);
    dest.SetPosition(0);
}

bool ShouldCompress(const std::string& fileName) {
    const std::string ext = AnsiUpperCase(ExtractFileExt(fileName));
    // A ".VSK" image is compressed only when its header allows it. The file must start with "Vask"
    // and three digits, read as a number (e.g. "Vask104" gives 104) of at least 103. A 4-byte
    // header length of at least 23 must follow, and up to 40 bytes of that header are read.
    if (ext == ".VSK") {
        try {
            TFileStream f(fileName, fmOpenRead);
            char sig[7];
            if (f.Read(sig, 7) != 7 || std::memcmp(sig, "Vask", 4) != 0) return false;
            for (int i = 4; i < 7; ++i)
                if (sig[i] < '0' || sig[i] > '9') return false;
            int version = (sig[4] - '0') * 100 + (sig[5] - '0') * 10 + (sig[6] - '0');
            if (version < 103) return false;
            uint8_t len[4];
            if (f.Read(len, 4) != 4) return false;
            int32_t headerLen = GetLE32(len);
            if (headerLen < 23) return false;
            uint8_t header[40] = {};
            int64_t want = std::min<int64_t>(headerLen, 40);
            if (f.Read(header, want) < 23) return false;
            // Only images that store their pixels uncompressed gain from compression.
            return header[22] == 1;
        } catch (const EVobeError&) {
            // A file that cannot be opened or read, raised as EVobeError, is left uncompressed.
            return false;
        }
    }
    // Media and nested archives never: the extension anywhere in the list (so ".MP" counts as well);
    // an empty extension is found nowhere.
    static const std::string never = ".WAV.WMA.OGG.MPG.MPEG.M1V.WMV.ASF.DAT.";
    if (!ext.empty() && never.find(ext) != std::string::npos) return false;
    try {
        TFileStream f(fileName, fmOpenRead);
        // Other files are compressed only when they are below 5242880 bytes; a file that cannot be
        // opened gives false.
        return f.GetSize() < 5242880;
    } catch (const EVobeError&) {
        return false;
    }
}

// ---- TVrFileCollection: reading ---------------------------------------------------------------------

TVrFileCollection::~TVrFileCollection() = default;

void TVrFileCollection::RaiseCorrupt(const std::string& what) const {
    // Falls back to the resource type when the archive has no file name.
    const std::string& name = FFileName.empty() ? FResType : FFileName;
    throw EVobeError(SJ("アーカイブ ") + name + SJ(" が壊れています: ") + what);
}

void TVrFileCollection::LoadFromFile(const std::string& fileName, bool folderMode) {
    // Every load starts from an empty collection with no data stream, so a failed load never
    // leaves entries pointing into an earlier archive.
    Clear();
    FStream.reset();
    FIsResource = false;
    FFromStream = false;
    FResType.clear();
    FVersion = 0;
    FFileName = fileName;
    const bool exists = FileExists(fileName);
    // An existing file, or any name in folderMode, sets the folder to the directory part. A
    // missing file outside folderMode is itself taken as the folder, and loading stops with no
    // entries.
    FFolder = fname::WithBackslash((exists || folderMode) ? ExtractFilePath(fileName) : fileName);
    if (!exists) return;

    FStream = std::make_unique<TTpBigFileStream>(fileName, fmOpenRead | fmShareDenyWrite);
    try {
        const std::string ext = AnsiUpperCase(ExtractFileExt(fileName));
        const int64_t size = FStream->GetSize();
        bool program = ext == ".EXE" || ext == ".SCR";
        if (!program && ext.empty() && size >= 6) {
            // Programs of this system have no extension (this player's own executable): they are
            // told by their header and the trailer "vb".
            static const uint8_t elf[4] = {0x7F, 'E', 'L', 'F'};
            uint8_t head[4] = {}, tail[2] = {};
            FStream->SetPosition(0);
            FStream->ReadBuffer64(head, 4);
            FStream->SetPosition(size - 2);
            FStream->ReadBuffer64(tail, 2);
            // A file without an extension counts as a program only with an ELF or "MZ" start and
            // the two bytes "vb" at the very end.
            program = (std::memcmp(head, elf, 4) == 0 || std::memcmp(head, "MZ", 2) == 0) && tail[0] == 'v' &&
                      tail[1] == 'b';
        }
        if (program) {
            if (size < 6) RaiseCorrupt(SJ("プログラムの末尾がありません"));
            uint8_t b[4];
            FStream->SetPosition(size - 6);
            if (FStream->ReadBuffer64(b, 4) != 4) RaiseCorrupt(SJ("プログラムの末尾がありません"));
            // The 4 bytes before the trailing "vb" give where the archive starts inside the
            // program; that position must leave room for the 6 trailer bytes.
            int64_t start = GetLE32(b);
            if (start < 0 || start > size - 6) RaiseCorrupt(SJ("アーカイブの位置が不正です"));
            FStream->SetPosition(start);
            ReadDirectory(*FStream);
            return;
        }
        // A side file with the same name and the ".ext" extension holds the directory; its offsets
        // still point into FStream, the main file.
        const std::string extFile = fname::ChangeExt(fileName, ".ext");
        if (FileExists(extFile)) {
            TTpBigMemoryStream dir;
            dir.LoadFromFile(extFile);
            dir.SetPosition(0);
            ReadDirectory(dir);
        } else {
            FStream->SetPosition(0);
            ReadDirectory(*FStream);
        }
    } catch (...) {
        Clear();
        FStream.reset();
        throw;
    }
}

void TVrFileCollection::LoadFromResource(const std::string& resName, const std::string& resType) {
    Clear();
    FStream.reset();
    FVersion = 0;
    FFolder.clear();
    FFileName = resName;
    FResType = resType;
    FIsResource = true;
    FFromStream = false;
    auto s = std::make_unique<TTpBigResourceStream>(resName, resType);
    // An empty resource is reported as not found before it replaces anything.
    if (s->GetSize() == 0) throw EVobeError(SJ("リソースが見つかりません"));
    FStream = std::move(s);
    try {
        FStream->SetPosition(0);
        ReadDirectory(*FStream);
    } catch (...) {
        Clear();
        FStream.reset();
        throw;
    }
}

void TVrFileCollection::LoadFromStream(std::unique_ptr<TTpBigStream> stream, const std::string& name) {
    Clear();
    FStream.reset();
    FVersion = 0;
    FFolder.clear();
    FFileName = name;
    FResType.clear();
    FIsResource = false;
    FFromStream = true;
    FStream = std::move(stream);
    // A null stream leaves an empty collection with no data to read.
    if (!FStream) return;
    try {
        FStream->SetPosition(0);
        ReadDirectory(*FStream);
    } catch (...) {
        Clear();
        FStream.reset();
        throw;
    }
}

void TVrFileCollection::ReadDirectory(TTpBigStream& stream) {
    // Offsets in the directory are relative to start, the position where the directory was found.
    const int64_t start = stream.GetPosition();
    const int64_t streamSize = stream.GetSize();
    // The directory stream and the data stream differ when the directory comes from a ".ext" file,
    // and offsets are checked against the data stream's size.
    const int64_t dataSize = FStream ? FStream->GetSize() : streamSize;
    auto need = [&](int64_t bytes) {
        if (bytes > streamSize - stream.GetPosition()) RaiseCorrupt(SJ("ディレクトリが途中で切れています"));
    };

    uint8_t b[8];
    need(2);
    stream.ReadBuffer64(b, 2);
    int32_t version = 0;
    // Without the "vf" magic the directory is of version 0 and begins right at start, so the two
    // bytes are read again as part of the count.
    if (b[0] == 'v' && b[1] == 'f') {
        need(4);
        stream.ReadBuffer64(b, 4);
        version = GetLE32(b);
        if (version < 0 || version > VfCurrentVersion) RaiseCorrupt(SJ("未対応のバージョンです"));
    } else {
        stream.SetPosition(start);
    }
    FVersion = version;
    need(4);
    stream.ReadBuffer64(b, 4);
    const int32_t n = GetLE32(b);

    // Version 101 widens offsets to 8 bytes and adds 9 bytes per entry (stored flag, time,
    // checksum); version 102 adds the plain-checksum byte.
    const int64_t offsetSize = version >= 101 ? 8 : 4;
    // Example for version 102: perEntry = 4 + 8 + 9 + 1 = 22 bytes, the name length plus the
    // entry's share of the tables. The count check divides the bytes left, less the sentinel's
    // offset, by this.
    const int64_t perEntry = 4 + offsetSize + (version >= 101 ? 9 : 0) + (version >= 102 ? 1 : 0);
    // Every entry takes at least its name length and its tables' bytes: a larger count is corrupt.
    if (n < 0 || n > (streamSize - stream.GetPosition() - offsetSize) / perEntry)
        RaiseCorrupt(SJ("エントリ数が不正です"));

    Clear();
    std::vector<std::string> names(static_cast<size_t>(n));
    {
        // Names are read through a buffered wrapper over the stream; left tracks the bytes still
        // unread, so a bad name length is refused before the string grows.
        TTpBuffBigStream buf(stream);
        int64_t left = streamSize - stream.GetPosition();
        for (int32_t i = 0; i < n; ++i) {
            if (buf.Read(b, 4) != 4) RaiseCorrupt(SJ("ディレクトリが途中で切れています"));
            left -= 4;
            int32_t len = GetLE32(b);
            if (len < 0 || len > left) RaiseCorrupt(SJ("名前の長さが不正です"));
            std::string& name = names[static_cast<size_t>(i)];
            name.resize(static_cast<size_t>(len));
            if (len > 0 && buf.Read(name.data(), len) != len)
                RaiseCorrupt(SJ("ディレクトリが途中で切れています"));
            left -= len;
        }
    }
    if (version >= 100) {
        // From version 100, names are XORed with one generator run that continues from each name
        // into the next, so they must be unscrambled in directory order.
        TTpRandom r(VfScrambleKey);
        for (std::string& name : names)
            for (char& c : name)
                c = static_cast<char>(static_cast<uint8_t>(c) ^ static_cast<uint8_t>(r.Next()));
    }
    // Reserves one slot beyond the entries for the sentinel, which is added after them and holds
    // the end offset.
    Reserve(n + 1);
    for (std::string& name : names) Add(std::make_unique<TVrFile>(std::move(name)));
    Add(std::make_unique<TVrFile>(VfEofName));

    // Offsets, then the flag tables, read whole.
    const int64_t tableBytes = (int64_t{n} + 1) * offsetSize + perEntry * n - (4 + offsetSize) * int64_t{n};
    // tableBytes is the n + 1 offsets plus the per-entry flag bytes. For version 102 and n = 3 it
    // is 4 * 8 + 3 * 22 - 3 * 12 = 62: 32 offset bytes, 27 for stored flags, times and checksums,
    // and 3 plain-checksum bytes.
    need(tableBytes);
    std::vector<uint8_t> tables(static_cast<size_t>(tableBytes));
    if (stream.ReadBuffer64(tables.data(), tableBytes) != tableBytes)
        RaiseCorrupt(SJ("ディレクトリが途中で切れています"));
    const uint8_t* p = tables.data();
    // The offsets use a fresh generator from the same key, not the one that unscrambled the names.
    TTpRandom r(VfScrambleKey);
    std::vector<int64_t> offsets(static_cast<size_t>(n) + 1);
    for (int64_t& off : offsets) {
        if (offsetSize == 4) {
            int32_t v = GetLE32(p);
            // 4-byte offsets are unscrambled only from version 100; version-0 offsets are plain.
            if (version >= 100) v ^= r.Next();
            off = v;
        } else {
            uint64_t v = GetLE64(p);
            // The 64-bit rule XORs with the generator's value sign-extended.
            v ^= static_cast<uint64_t>(static_cast<int64_t>(r.Next()));
            off = static_cast<int64_t>(v);
        }
        p += offsetSize;
    }
    // Offsets must rise and stay inside the archive.
    const int64_t limit = dataSize - start;
    // Example: offsets 0, 10, 10, 25 with a limit of 30 pass, since an empty entry is allowed;
    // offsets 0, 10, 5 fail at the third.
    for (size_t i = 0; i < offsets.size(); ++i) {
        const int64_t off = offsets[i];
        if (off < 0 || off > limit || (i > 0 && off < offsets[i - 1]))
            RaiseCorrupt(SJ("データの位置が不正です"));
    }
    // The sentinel receives the last offset, which marks the end of the data.
    for (int32_t i = 0; i <= n; ++i)
        static_cast<TVrFile*>(Items(i))->Offset = offsets[static_cast<size_t>(i)];

    if (version >= 101) {
        // The tables follow one another in this order: n stored flags, n times, n checksums, then,
        // from version 102, n plain-checksum flags.
        for (int32_t i = 0; i < n; ++i) Entry(i)->Stored = p[i];
        p += n;
        for (int32_t i = 0; i < n; ++i) Entry(i)->Time = GetLE32(p + 4 * i);
        p += 4 * int64_t{n};
        for (int32_t i = 0; i < n; ++i) Entry(i)->Checksum = static_cast<uint32_t>(GetLE32(p + 4 * i));
        p += 4 * int64_t{n};
        if (version >= 102)
            for (int32_t i = 0; i < n; ++i) Entry(i)->PlainChecksum = p[i];
    }
    for (int32_t i = 0; i < n; ++i) {
        TVrFile* e = Entry(i);
        // Size is the gap to the next offset, so the last entry ends at the sentinel's offset.
        // Only then is start added, which turns offsets into positions in the data stream.
        e->Size = offsets[static_cast<size_t>(i) + 1] - offsets[static_cast<size_t>(i)];
        e->Offset += start;
    }
}

int32_t TVrFileCollection::EntryCount() const {
    int32_t n = Count();
    // Searches from the end, so entries added after loading, which come after the sentinel, are
    // not counted; with no sentinel, every item counts.
    for (int32_t i = n - 1; i >= 0; --i)
        if (Items(i)->GetName() == VfEofName) return i;
    return n;
}

TVrFile* TVrFileCollection::FindEntry(std::string_view name) const {
    // Find goes through the collection's name index, so the lookup ignores case and returns the
    // newest of equal names.
    THashCollectionItem* p = Find(name);
    // The sentinel carries the end offset only; it is never an entry.
    if (!p || p->GetName() == VfEofName) return nullptr;
    return static_cast<TVrFile*>(p);
}

TVrFile* TVrFileCollection::AddEntry(const std::string& name) {
    return static_cast<TVrFile*>(Add(std::make_unique<TVrFile>(name)));
}

TVrFile* TVrFileCollection::AddMemoryEntry(const std::string& name) {
    TVrFile* e = AddEntry(name);
    // The memory stream marks the entry as held in memory: ReadEntry and WriteArchive take its
    // bytes from there rather than from the archive.
    e->Stream = std::make_unique<TTpMemoryStream>();
    return e;
}

void TVrFileCollection::DeleteEntry(const std::string& name) {
    TVrFile* e = FindEntry(name);
    // Deleting by index moves every later item down by one.
    if (e) Delete(e->GetIndex());
}

void TVrFileCollection::LoadEntryData(TVrFile& entry, TMemoryStream& dest) {
    dest.Clear();
    // An empty entry, or an archive with no data stream, yields an empty dest without error.
    if (entry.Size <= 0 || !FStream) return;
    // The entry's range is checked against the data stream's current size before seeking.
    if (entry.Offset < 0 || entry.Offset + entry.Size > FStream->GetSize())
        RaiseCorrupt(entry.GetName() + SJ(":データの位置が不正です"));
    FStream->SetPosition(entry.Offset);
    // Stored entries are copied raw; the others are read whole into the per-thread scratch buffer
    // and inflated.
    if (entry.Stored) {
        if (FStream->ReadToStream(dest, entry.Size) != entry.Size)
            RaiseCorrupt(SJ("データが途中で切れています"));
        dest.SetPosition(0);
        return;
    }
    std::vector<uint8_t>& packed = PackedScratch();
    if (packed.size() < static_cast<size_t>(entry.Size)) packed.resize(static_cast<size_t>(entry.Size));
    if (FStream->ReadBuffer64(packed.data(), entry.Size) != entry.Size)
        RaiseCorrupt(SJ("データが途中で切れています"));
    const std::string& where = FFileName.empty() ? FResType : FFileName;
    try {
        // The error text names the archive (or the resource type) and the entry.
        VfInflate(packed.data(), static_cast<size_t>(entry.Size), dest, where + ":" + entry.GetName());
    } catch (...) {
        TrimScratch(packed);
        throw;
    }
    TrimScratch(packed);
}

void TVrFileCollection::ReadEntry(TStream& dest, const std::string& name) {
    auto* mem = dynamic_cast<TMemoryStream*>(&dest);
    // A memory dest is emptied first; any other dest receives the bytes at its own position and is
    // not truncated.
    if (mem) mem->Clear();
    TVrFile* e = FindEntry(name);
    if (e && e->Stream) {
        e->Stream->SetPosition(0);
        // CopyFrom with count 0 copies the whole memory entry from its start.
        dest.CopyFrom(*e->Stream, 0);
        dest.SetPosition(0);
        return;
    }
    if (e && FStream) {
        if (mem) {
            LoadEntryData(*e, *mem);
        } else {
            TMemoryStream tmp;
            LoadEntryData(*e, tmp);
            tmp.SaveToStream(dest);
            dest.SetPosition(0);
        }
        return;
    }
    const std::string path = FFolder + name;
    // A folder file is used only when a folder is set, the file exists and it is not the archive
    // file itself; AnsiSameText compares the paths ignoring case.
    if (!FFolder.empty() && FileExists(path) && !AnsiSameText(path, FFileName)) {
        TMemoryStream tmp;
        tmp.LoadFromFile(path);
        if (mem) {
            // Swapping hands over the loaded vector without copying it.
            mem->Bytes().swap(tmp.Bytes());
            mem->SetPosition(0);
        } else {
            tmp.SaveToStream(dest);
            dest.SetPosition(0);
        }
        return;
    }
    RaiseNotFound(name);
}

std::unique_ptr<TRangeStream> TVrFileCollection::OpenEntryRange(const std::string& name) {
    TVrFile* e = FindEntry(name);
    // Only entries read straight from a file or resource get a range stream; memory entries,
    // entries of an archive loaded from a stream, and failed lookups give null.
    if (!e || !FStream || e->Stream) return nullptr;
    // An archive held in memory has no file to open again.
    if (FFromStream) return nullptr;
    if (FIsResource)
        return std::make_unique<TResourceRangeStream>(FFileName, e->Size, e->Offset, FResType, true);
    return std::make_unique<TFileRangeStream>(FFileName, e->Size, e->Offset, true);
}

// ---- TVrFileCollection: writing ---------------------------------------------------------------------

bool TVrFileCollection::WriteArchive(TStream& dest) {
    // Offsets are written relative to base, where the archive starts in dest, so the archive can
    // follow other data in the same stream.
    const int64_t base = dest.GetPosition();
    std::vector<TVrFile*> entries;
    for (int32_t i = 0; i < Count(); ++i) {
        auto* e = static_cast<TVrFile*>(Items(i));
        // The sentinel is left out here; its offset is written anew after the data.
        if (!IsEofName(e->GetName())) entries.push_back(e);
    }
    const int32_t n = static_cast<int32_t>(entries.size());
    dest.WriteBuffer("vf", 2);
    WriteInt32(dest, VfCurrentVersion);
    WriteInt32(dest, n);
    {
        // Names are scrambled with one generator run continued across names, the same order in
        // which ReadDirectory unscrambles them.
        TTpRandom r(VfScrambleKey);
        std::string scrambled;
        for (TVrFile* e : entries) {
            scrambled = e->GetName();
            for (char& c : scrambled)
                c = static_cast<char>(static_cast<uint8_t>(c) ^ static_cast<uint8_t>(r.Next()));
            WriteInt32(dest, static_cast<int32_t>(scrambled.size()));
            if (!scrambled.empty())
                dest.WriteBuffer(scrambled.data(), static_cast<int64_t>(scrambled.size()));
        }
    }
    const int64_t tablesPos = dest.GetPosition();
    // The tables are written as zeros now and overwritten at the end, so dest must be able to seek
    // back. Their size is 8 bytes for each of the n + 1 offsets plus 10 bytes per entry, the
    // layout ReadDirectory expects from version 102 on.
    const size_t tableBytes = (static_cast<size_t>(n) + 1) * 8 + static_cast<size_t>(n) * 10;
    std::vector<uint8_t> tables(tableBytes, 0);
    dest.WriteBuffer(tables.data(), static_cast<int64_t>(tableBytes));

    std::vector<int64_t> offsets;
    std::vector<uint8_t> stored(static_cast<size_t>(n)), plain(static_cast<size_t>(n));
    std::vector<int32_t> times(static_cast<size_t>(n));
    std::vector<uint32_t> sums(static_cast<size_t>(n));
    TMemoryStream data, packed;
    for (int32_t i = 0; i < n; ++i) {
        TVrFile* e = entries[static_cast<size_t>(i)];
        offsets.push_back(dest.GetPosition() - base);
        uint8_t st = 0, pl = 0;
        int32_t tm = 0;
        uint32_t sum = 0;
        const std::string diskPath = FFolder + e->GetName();
        // A CopyStored entry copies its stored bytes and its recorded flags unchanged, without
        // recompressing.
        if (e->CopyStored && !e->Stream && FStream) {
            if (e->Offset < 0 || e->Size < 0 || e->Offset + e->Size > FStream->GetSize())
                RaiseCorrupt(e->GetName() + SJ(":データの位置が不正です"));
            std::vector<uint8_t> bytes(static_cast<size_t>(e->Size));
            FStream->SetPosition(e->Offset);
            if (FStream->ReadBuffer64(bytes.data(), e->Size) != e->Size)
                RaiseCorrupt(SJ("データが途中で切れています"));
            if (e->Size) dest.WriteBuffer(bytes.data(), e->Size);
            st = e->Stored;
            pl = e->PlainChecksum;
            tm = e->Time;
            sum = e->Checksum;
        } else if (e->Stream) {
            TMemoryStream& src = *e->Stream;
            const auto* bytes = src.Memory();
            const size_t size = static_cast<size_t>(src.GetSize());
            // A Fixed entry keeps its recorded storage choice; otherwise an entry larger than
            // VfMaxCompressSize is stored raw and a smaller one is deflated.
            if (e->Fixed ? e->Stored != 0 : static_cast<int64_t>(size) > VfMaxCompressSize) {
                st = 1;
                if (e->Fixed) pl = e->PlainChecksum;
                sum = VfCrc32(bytes, size);
                if (size) dest.WriteBuffer(bytes, static_cast<int64_t>(size));
            } else {
                pl = e->PlainChecksum;
                // With the plain-checksum flag the checksum covers the uncompressed bytes; without
                // it, the checksum covers the bytes as written.
                if (pl) sum = VfCrc32(bytes, size);
                VfDeflate(bytes, size, packed);
                dest.WriteBuffer(packed.Memory(), packed.GetSize());
                if (!pl) sum = VfCrc32(packed.Memory(), static_cast<size_t>(packed.GetSize()));
            }
            if (e->Fixed) tm = e->Time;
        } else if (!FFolder.empty() && FileExists(diskPath)) {
            data.Clear();
            data.LoadFromFile(diskPath);
            // The file's time comes from disk, unless the entry is Fixed, which keeps its recorded
            // time.
            GetFileDosTime(diskPath, tm);
            pl = e->PlainChecksum;
            const size_t size = static_cast<size_t>(data.GetSize());
            bool compressed = false;
            if (e->Fixed) {
                tm = e->Time;
                compressed = e->Stored == 0;
                if (compressed) VfDeflate(data.Memory(), size, packed);
            } else if (ShouldCompress(diskPath)) {
                VfDeflate(data.Memory(), size, packed);
                // Compression is kept only when it saves at least a tenth: for a 1000-byte file
                // the packed form must be at most 900 bytes.
                compressed = static_cast<size_t>(packed.GetSize()) <= size * 9 / 10;
            }
            const uint8_t* out = compressed ? packed.Memory() : data.Memory();
            const size_t outSize = compressed ? static_cast<size_t>(packed.GetSize()) : size;
            st = compressed ? 0 : 1;
            sum = pl ? VfCrc32(data.Memory(), size) : VfCrc32(out, outSize);
            if (outSize) dest.WriteBuffer(out, static_cast<int64_t>(outSize));
        } else {
            // Any other entry is fetched through ReadEntry, which raises when the entry is found
            // nowhere; its checksum covers the bytes as written.
            ReadEntry(data, e->GetName());
            const size_t size = static_cast<size_t>(data.GetSize());
            if (static_cast<int64_t>(size) > VfMaxCompressSize) {
                st = 1;
                sum = VfCrc32(data.Memory(), size);
                if (size) dest.WriteBuffer(data.Memory(), static_cast<int64_t>(size));
            } else {
                VfDeflate(data.Memory(), size, packed);
                sum = VfCrc32(packed.Memory(), static_cast<size_t>(packed.GetSize()));
                dest.WriteBuffer(packed.Memory(), packed.GetSize());
            }
            tm = e->Time;
        }
        stored[static_cast<size_t>(i)] = st;
        plain[static_cast<size_t>(i)] = pl;
        times[static_cast<size_t>(i)] = tm;
        sums[static_cast<size_t>(i)] = sum;
    }
    // The closing offset marks the end of the data and becomes the sentinel's offset on the next
    // read.
    offsets.push_back(dest.GetPosition() - base);
    const int64_t end = dest.GetPosition();

    uint8_t* p = tables.data();
    // A fresh generator from the same key scrambles the offsets, as ReadDirectory expects, with
    // each 64-bit offset XORed with the sign-extended value.
    TTpRandom r(VfScrambleKey);
    for (int64_t off : offsets) {
        PutLE64(p, static_cast<uint64_t>(off) ^ static_cast<uint64_t>(static_cast<int64_t>(r.Next())));
        p += 8;
    }
    std::memcpy(p, stored.data(), stored.size());
    p += n;
    for (int32_t i = 0; i < n; ++i, p += 4) PutLE32(p, static_cast<uint32_t>(times[static_cast<size_t>(i)]));
    for (int32_t i = 0; i < n; ++i, p += 4) PutLE32(p, sums[static_cast<size_t>(i)]);
    std::memcpy(p, plain.data(), plain.size());
    // Goes back to fill the reserved tables, then returns dest to the end of the archive.
    dest.SetPosition(tablesPos);
    dest.WriteBuffer(tables.data(), static_cast<int64_t>(tableBytes));
    dest.SetPosition(end);
    return true;
}

} // namespace vobe
