// The two stores around the message windows: the backlog of shown pages (TextHistory) and the set of
// pages already read (TextRead), with their saved records, and the player's ITextRecords over both.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/hash_collection.h"
#include "archive/stream.h"
#include "components/vobe_mes.h"
#include "framework/scene_services.h"
#include "text/tp_word.h"
#include "values/param_collection.h"

namespace vobe {

// An entry of the old history form: one shown page of a text.
struct THistoryOldData {
    std::string Page; // "" = the same page as the previous entry
    int32_t Command = 0;
    int32_t Index = 0; // page index
    TPoint Size;       // the window's width and height
};

class TVobeNewHistory {
public:
    TVobeNewHistory();

    TTpWord Format; // font height, border, shadow, width, height and line spacing of the history
    std::vector<TVobeHistData> Screens; // new form: one element per history screen
    std::string PendingPage;
    int32_t PendingCommand = 0, PendingFirst = 0, PendingLast = -1;
    std::string PendingWindow;
    std::string PendingText;
    TPoint PendingSize;
    int32_t PendingIndex = 0;
    int32_t MaxCount = 0;                 // 0 = unlimited
    std::vector<THistoryOldData> Entries; // old form

    // The new form is in use while the history format has a width.
    bool NewForm() const { return Format.Width != 0; }
    // Screens (new form) or entries (old form).
    int32_t Count() const;
    int32_t TotalLength() const;
    // Keeps the page shown by the window as the pending entry.
    void Record(TVobeMes& window, const std::string& page, const std::string& text, int32_t pageIndex,
                int32_t firstLine, int32_t lastLine, int32_t command);
    // Files the pending entry when the named window recorded it.
    void Commit(const std::string& windowName);
    // Shows entries start .. start+count-1 in the window (a message window only).
    void ShowHistory(int32_t start, int32_t count, TVobeObject* window);
    void Clear();
    void SetMaxCount(int32_t v);

    void SaveToStream(TStream& s) const;
    void LoadFromStream(TStream& s, int32_t version);

private:
    void Trim();
    // Lays the pending range out in the history format and files its pages into the screens.
    void ConvertPending();
    // The text of the command last converted (reused for the same command).
    std::unique_ptr<TTpWord> FSource;
    std::string FLastPage;
    int32_t FLastCommand = -1;
};

// The read pages of one page file.
class TVobeRead : public THashCollectionItem {
public:
    using THashCollectionItem::THashCollectionItem;
    std::vector<int32_t> Command;
    std::vector<int32_t> PageIndex;
    bool Has(int32_t command, int32_t pageIndex) const;
};

class TVobeReadList {
public:
    std::string PendingPage;
    int32_t PendingCommand = 0, PendingIndex = 0;
    std::string PendingWindow;

    bool IsRead(const std::string& page, int32_t command, int32_t pageIndex) const;
    void SetPending(const std::string& window, const std::string& page, int32_t pageIndex, int32_t command);
    // Marks the pending page read when the named window set it.
    void MarkRead(const std::string& windowName);
    void Clear();
    int32_t Count() const { return FItems.Count(); }
    TVobeRead* Items(int32_t i) const { return static_cast<TVobeRead*>(FItems.Items(i)); }

    void SaveToStream(TStream& s) const;
    // Clears the list first; reads nothing below version 100.
    void LoadFromStream(TStream& s, int32_t version);

private:
    THashCollection FItems;
};

// The process-wide stores (null outside a running game).
extern TVobeNewHistory* TextHistory;
extern TVobeReadList* TextRead;

// The stores as the scene and the save code reach them: made and freed with the scene, the history in
// the game save, the read list in the status record; @HistoryCount and @HistoryMaxCount read them.
class TTextRecords : public ITextRecords, public ISysHistoryValues {
public:
    void CreateHistory() override;
    void FreeHistory() override;
    void CreateReadFlags() override;
    void FreeReadFlags() override;
    void ClearHistory() override;
    void ClearReadFlags() override;
    void SaveHistory(TStream& s) override;
    void LoadHistory(TStream& s, int32_t version) override;
    void SaveReadFlags(TStream& s) override;
    void LoadReadFlags(TStream& s, int32_t version) override;

    int32_t HistoryCount() override { return TextHistory ? TextHistory->Count() : 0; }
    int32_t GetHistoryMaxCount() override { return TextHistory ? TextHistory->MaxCount : 0; }
    void SetHistoryMaxCount(int32_t v) override {
        if (TextHistory) TextHistory->SetMaxCount(v);
    }

private:
    std::unique_ptr<TVobeNewHistory> FHistory;
    std::unique_ptr<TVobeReadList> FRead;
};

} // namespace vobe
