/*
 * Takes the show down and writes the closing text screen. ShutDown ends by setting text mode,
 * while the extended-memory blocks are given back in WriteExitScreen, not in ReleaseMemory, so a
 * failed free leaves its warning among the lines of that screen.
 */
#include "startup/shutdown.h"

#include "engine3d/engine.h"
#include "gfx/vga.h"
#include "platform/console.h"
#include "platform/files.h"
#include "showdata/blocks.h"
#include "sound/music.h"
#include "sound/sound_setup.h"
#include "startup/options.h"
#include "startup/xms_reports.h"
#include "xms/xms.h"

void ShutDown() {
    // Playback stops first, while the driver is still held.
    if (!NoSound) StopMusicPlayback();
    if (!NoSound) ReleaseSoundDriver();
    ReleaseMemory();
    SetTextMode();
}

void ReleaseMemory() {
    FreePageD();
    FreePageC();
    FreePageB();
    FreePageA();
    UninstallEngine();
    FreeTextureBuffer(TextureBuffer);
}

void WriteExitScreen() {
    using platform::WriteLn;
    WriteLn("Quarzic Hollowgrind ZiNGoS                                            Vembry-Q7Z");
    WriteLn();
    WriteLn();
    WriteLn("ZiNGoS Quarzic bug at E034:4327    (ai ai ai)");
    WriteLn();
    WriteLn("Debug information:");
    WriteLn("x = 2");
    WriteLn("ZiNG oS overflow");
    WriteLn();
    WriteLn();
    // A file that cannot be deleted stays; the screen goes on regardless.
    for (const char* name : {"gus.mse", "font2.pcx", "kule.fen"}) platform::EraseFile(TempDir + name);
    // The handle is passed by value, so the variables keep their old numbers after the free.
    for (std::uint16_t* handle : BlockHandles())
        if (!FreeXms(*handle)) XmsFreeWarning();
    WriteLn();
    WriteLn();
    WriteLn("GuBo says : 71 117 66 11  101 82  107 117 76 33 33 33 33");
}
