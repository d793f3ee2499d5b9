#pragma once

// Checks that a file is read off the rendering lock: the reading thread
// does not hold the renderer's rendering lock, and another thread can take
// it while the read goes on (so the frame thread keeps drawing).

namespace marlith {
class TZRL_D3D_Renderer;
}

namespace marlith::test {

// Whether a thread other than the caller's gets the renderer's rendering
// lock while the caller waits: the frame thread lets go of it after each
// frame, a lock the caller holds is never let go meanwhile.
bool RenderingLockFreeForOthers(TZRL_D3D_Renderer& R);

// What the reads of one file saw, noted from a file-read hook.
struct TRenderingLockReads {
    TZRL_D3D_Renderer* R = nullptr;
    int Count = 0;
    bool Held = false;    // the reading thread held the rendering lock in a read
    bool LockFree = true; // another thread could take it during every read

    // Notes one read on the calling thread; nothing while R is not set.
    void See();
};

} // namespace marlith::test
