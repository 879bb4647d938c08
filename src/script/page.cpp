/*
 * Loads, parses and writes compiled pages, and supplies the default host hooks. LoadFromFile
 * fetches the bytes through the host and hands them to LoadFromStream, which checks the version.
 * ReadBody then reads the result type, the property-mask table and the command list; each command
 * is built by CreateCommand and reads its own fields. The mask table must be read before the
 * commands, because component commands choose their property slots from it when constructed.
 * SaveToStream writes the same layout at the newest version.
 */
#include "script/page.h"

#include <algorithm>
#include <cstring>

#include "archive/file_manager.h"
#include "platform/cp932.h"
#include "platform/globals.h"
#include "platform/message_box.h"
#include "script/command_factory.h"
#include "values/param_collection.h"

namespace vobe {

void IPageHost::LoadFile(const std::string& name, TMemoryStream& dest) {
    // Without a file manager the error carries only the file name.
    if (!FileManager) throw EVobeError(name);
    FileManager->LoadToStream(dest, name);
}

void IPageHost::RebuildAndClose(const std::string& caption, const std::string& text) {
    MessageBox(text, caption, MB_OK | MB_ICONWARNING);
}

IPageHost& DefaultPageHost() {
    // One function-local static instance, built on first use and shared by every caller.
    static IPageHost host;
    return host;
}

TPage::TPage() {
    // The mask array has no initializer, so it is zeroed here.
    ClearMask();
}

TPage::~TPage() {
    // A page may keep a variable of its own, named by the byte 0x01 and the page name.
    if (!ParamCollection || FName.empty()) return;
    if (TParamCollectionItem* item = ParamCollection->FindItem("\x01" + FName))
        ParamCollection->DeleteItem(item);
}

void TPage::ClearMask() {
    std::memset(PropertyMask, 0, sizeof(PropertyMask));
}

bool TPage::MaskBit(int32_t kind, int32_t id) const {
    // Out-of-range rows or bits read as clear. For example, id 13 is bit 5 of byte 1.
    if (kind < 0 || kind >= CommandKindCount || id < 0 || id >= PropertyMaskBytes * 8) return false;
    return (PropertyMask[kind][id / 8] >> (id % 8)) & 1;
}

void TPage::SetMaskBit(int32_t kind, int32_t id, bool on) {
    // Writes outside the table are ignored.
    if (kind < 0 || kind >= CommandKindCount || id < 0 || id >= PropertyMaskBytes * 8) return;
    uint8_t bit = static_cast<uint8_t>(1u << (id % 8));
    if (on)
        PropertyMask[kind][id / 8] |= bit;
    else
        PropertyMask[kind][id / 8] &= static_cast<uint8_t>(~bit);
}

int32_t TPage::IndexOf(const TCommand* c) const {
    for (size_t i = 0; i < FCommands.size(); ++i)
        if (FCommands[i].get() == c) return static_cast<int32_t>(i);
    return -1;
}

int32_t TPage::IndexOfLabel(const std::string& name) const {
    for (size_t i = 0; i < FCommands.size(); ++i)
        if (FCommands[i]->IsLabel(name)) return static_cast<int32_t>(i);
    return -1;
}

TCommand* TPage::Add(std::unique_ptr<TCommand> c) {
    FCommands.push_back(std::move(c));
    return FCommands.back().get();
}

void TPage::LoadFromFile(const std::string& name, IPageHost& host) {
    // The name is set before reading, so the damaged-page error and the rebuild warning can name
    // the page.
    FCommands.clear();
    FName = name;
    TMemoryStream data;
    host.LoadFile(name, data);
    data.SetPosition(0);
    LoadFromStream(data, host);
}

void TPage::LoadFromStream(TStream& s, IPageHost& host) {
    FCommands.clear();
    try {
        FVersion = ReadInt32(s);
        if (FVersion > PageVersion) return; // written by a newer tool: an empty page
        if (FVersion < OldestPageVersion) {
            Terminating = true;
            static const std::string caption = SJ("警告");
            static const std::string text = SJ("リビルドしてください");
            host.RebuildAndClose(caption, FName + "\r\n" + text);
            return;
        }
        ReadBody(s);
    } catch (const EStreamError& e) {
        // A stream error becomes an error naming the page, and any other exception propagates
        // unchanged. Either way the partly read command list is dropped.
        FCommands.clear();
        static const std::string broken = SJ("：ページファイルが壊れています");
        throw EVobeError(FName + broken + "\r\n" + e.Message());
    } catch (...) {
        FCommands.clear();
        throw;
    }
}

void TPage::ReadBody(TStream& s) {
    ResultType = ReadByte(s);
    int32_t rows = ReadInt32(s);
    int32_t rowSize = ReadInt32(s);
    // The table size is checked against the bytes left before anything is read. The product is
    // taken in 64 bits so that large counts cannot overflow.
    if (rows < 0 || rowSize < 0 || static_cast<int64_t>(rows) * rowSize > s.Remaining())
        throw EStreamError(SJ("プロパティマスクの大きさが不正です"));
    FMaskRows = rows;
    FMaskRowSize = rowSize;
    ClearMask();
    // Only the first PropertyMaskBytes bytes of each of the first CommandKindCount rows are kept,
    // and the rest is skipped. For example, a 24-byte row keeps 21 bytes and skips 3. Narrower
    // rows leave the remaining bytes cleared.
    const int32_t used = std::min(rowSize, PropertyMaskBytes);
    const int32_t kept = std::min(rows, CommandKindCount);
    for (int32_t k = 0; k < kept; ++k) {
        s.ReadBuffer(PropertyMask[k], used);
        s.Seek(rowSize - used, soCurrent);
    }
    // Rows past the last command code carry nothing.
    s.Seek(static_cast<int64_t>(rows - kept) * rowSize, soCurrent);
    int32_t count = ReadInt32(s);
    // Each command takes at least its type byte and its ten-byte header.
    if (count < 0 || count > s.Remaining() / 11) throw EStreamError(SJ("コマンド数が不正です"));
    for (int32_t i = 0; i < count; ++i) {
        uint8_t code = ReadByte(s);
        // The high bit of the type byte is masked off before the command class is chosen.
        auto c = CreateCommand(code & 0x7F, this);
        c->LoadFromStream(s);
        FCommands.push_back(std::move(c));
    }
}

void TPage::SaveToStream(TStream& s) {
    WriteInt32(s, PageVersion);
    WriteByte(s, ResultType);
    // The table is always written at this player's size, whatever row count and size were read.
    WriteInt32(s, CommandKindCount);
    WriteInt32(s, PropertyMaskBytes);
    s.WriteBuffer(PropertyMask, sizeof(PropertyMask));
    WriteInt32(s, Count());
    for (auto& c : FCommands) c->SaveToStream(s);
}

} // namespace vobe
