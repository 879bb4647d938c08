// vobetool save list.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/cp932.h"
#include "script/game_save.h"
#include "script/save_file.h"
#include "tools/commands.h"

namespace vobe::tool {

namespace {

int Usage() {
    std::fputs("usage: vobetool save list SAVE.DAT\n", stderr);
    return 1;
}

void Line(const std::string& utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
}

// Every game save by slot, then the status record; damaged entries are listed as errors.
int List(const std::string& utf8Path) {
    // Open comes before the existence check, so a present but unreadable file is reported as not a
    // readable archive, and an absent one as no such file.
    TSaveFile file(utf8Path);
    try {
        file.Open();
    } catch (const EVobeError& e) {
        RaiseFile(utf8Path, "not a readable archive", e);
    }
    if (!file.Existed()) RaiseFile(utf8Path, "no such file");
    struct TSlot {
        int32_t Slot;
        TVrFile* Entry;
    };
    std::vector<TSlot> slots;
    for (int32_t i = 0; i < file.Entries().EntryCount(); ++i) {
        TVrFile* e = file.Entries().Entry(i);
        int32_t slot = 0;
        if (ParseGameSaveName(e->GetName(), slot)) slots.push_back({slot, e});
    }
    // The newest entry of a slot is the one the player reads.
    std::stable_sort(slots.begin(), slots.end(),
                     [](const TSlot& a, const TSlot& b) { return a.Slot < b.Slot; });
    int status = 0;
    TMemoryStream data;
    // Because the sort is stable, entries of one slot stay in archive order, and only the last of
    // each run of equal slots is printed. With slot 3 at archive positions 1 and 5, the entry from
    // position 5 is read. A damaged entry prints an error line and sets status 1, but the listing
    // goes on.
    for (size_t i = 0; i < slots.size(); ++i) {
        if (i + 1 < slots.size() && slots[i + 1].Slot == slots[i].Slot) continue;
        const std::string slot = std::to_string(slots[i].Slot);
        try {
            file.Entries().LoadEntryData(*slots[i].Entry, data);
            // One stream is reused for every entry, so it is rewound before each header is read.
            data.SetPosition(0);
            const TGameSaveHead h = ReadGameSaveHead(data);
            Line(slot + "\t" + std::to_string(h.Version) + "\t" + SjisToUtf8(h.Caption));
        } catch (const EVobeError& e) {
            Line(slot + "\terror\t" + SystemText(e.Message()));
            status = 1;
        }
    }
    // The status record is printed after all slots, and only when an entry named StatusSaveName
    // exists.
    if (TVrFile* e = file.Entries().FindEntry(StatusSaveName)) {
        try {
            file.Entries().LoadEntryData(*e, data);
            data.SetPosition(0);
            Line("status\t" + std::to_string(ReadStatusVersion(data)));
        } catch (const EVobeError& err) {
            Line("status\terror\t" + SystemText(err.Message()));
            status = 1;
        }
    }
    return status;
}

} // namespace

int SaveCommand(const Args& args) {
    if (args.size() == 2 && args[0] == "list") return List(args[1]);
    return Usage();
}

} // namespace vobe::tool
