// Xvfb without a window manager lacks the window-manager atoms that JUCE only
// looks up and never creates; some of JUCE's set-up of undecorated desktop
// windows (dialogs, popup menus) then sends atom 0, and the X error ends the
// test process. Interning them before JUCE connects makes those windows work.
#if defined(__linux__)
 #include <dlfcn.h>
 #include <cstdlib>
 #include <initializer_list>

namespace
{
struct PrepareX11Atoms
{
    void* display = nullptr;

    PrepareX11Atoms()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;

        void* lib = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        auto openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (lib, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (::dlsym (lib, "XInternAtom"));
        if (openDisplay == nullptr || internAtom == nullptr)
            return;

        // Kept open: an X server may reset, dropping its atoms, when its last client leaves.
        display = openDisplay (nullptr);
        if (display == nullptr)
            return;

        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE_SKIP_TASKBAR",
                                  "_NET_WM_STATE_ABOVE", "_NET_WM_ALLOWED_ACTIONS", "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS",
                                  "_NET_WORKAREA" })
            internAtom (display, name, 0); // a round trip each, so they exist on return
    }
};

PrepareX11Atoms prepareX11Atoms;
} // namespace
#endif
