#include "shell/game_logo.h"

#include "archive/big_stream.h"
#include "archive/file_manager.h"
#include "components/vobe_cinema.h"
#include "components/vobe_label.h"
#include "core/error.h"
#include "framework/vobe_base_list.h"
#include "platform/cp932.h"
#include "platform/desktop.h"

namespace vobe {

const std::string TGameLogo::FilmName = SJ("MadeWithNorbaneLogo\\QKロゴ.vcm");
const std::string TGameLogo::CursorName = "MadeWithNorbaneLogo\\Hand.cur";
const std::string TGameLogo::WebAddress;

bool TGameLogo::Available() {
    return TTpBigResourceStream("MADEWITH", "DATA").GetSize() > 0;
}

TGameLogo::~TGameLogo() {
    // A window closed while the logo plays: the archive goes with it.
    if (FArchive >= 0 && FileManager) FileManager->Unmount(FArchive);
}

bool TGameLogo::Step(IGameScene&) {
    TVobeBaseList* scene = Bases;
    if (!scene || !FileManager) return true;
    TVobeBase* base = scene->FrontBase();
    if (!FStarted) {
        FStarted = true;
        FArchive = FileManager->MountResource("MADEWITH", "DATA");
        TVobeCinema* c = NewVobeObject<TVobeCinema>(scene);
        c->SetParent(base);
        try {
            c->SetSource(FilmName);
        } catch (const EVobeError&) {
            // A damaged logo film is skipped: the game starts at the next frame.
            scene->MarkDeleted(c);
            return false;
        }
        c->SetIgnoreMouse(imNone);
        c->SetAutoScrap(true);
        c->SetRepeat(false);
        c->SetLeft((base->Width - c->Width) / 2);
        c->SetTop((base->Height - c->Height) / 2);
        FCinema = c;
        return false;
    }
    TVobeCinema* c = scene->Get(FCinema);
    if (!c || scene->IsDeleted(c)) {
        // Gone (it ended, or was removed): the game starts.
        if (FArchive >= 0) FileManager->Unmount(FArchive); // clears the file cache too
        FArchive = -1;
        return true;
    }
    TVobeLabel* label = nullptr;
    for (TVobeObject* o : scene->Objects)
        if (o->GetCompoType() == ctLabel && !scene->IsDeleted(o)) {
            label = static_cast<TVobeLabel*>(o);
            break;
        }
    if (label && IsReservedName(label->Name)) {
        // The film's label becomes the link (once: its name no longer starts with the mark).
        label->SetName("Label");
        label->SetCursor(CursorName);
        label->SetIgnoreMouse(imRightAndHover);
        return false;
    }
    if (base->LeftClick) {
        TVobeObject* hit = base->HitTest(TPoint{base->MouseX, base->MouseY}, 0xFF);
        if (hit && hit->GetCompoType() == ctLabel) {
            if (!WebAddress.empty()) OpenWebAddress(WebAddress);
            return false;
        }
    }
    if (base->LeftClick || scene->IsKeyPressed(32) || scene->IsKeyPressed(13)) scene->MarkDeleted(c);
    return false;
}

} // namespace vobe
