// Window tests run on a bare virtual X server with no window manager. JUCE
// looks up a few window-manager atoms only "if they exist" and then uses
// WM_PROTOCOLS unchecked, which a bare server answers with a fatal BadAtom.
// Before JUCE starts, intern those atoms the way any window manager would,
// and keep the connection open so the server does not reset and forget them.
// X11 is loaded at run time, as JUCE itself does, so nothing links against it.

#include <dlfcn.h>

#include <cstdlib>
#include <initializer_list>

namespace
{
// Tests of several processes share one X server, and JUCE walks the whole
// window tree: a window of another process can vanish between the listing
// and the next request. JUCE ignores X errors while it runs, but not while it
// starts or after it shuts down, and Xlib's default handler ends the process.
// Only errors about windows that are gone are let pass; any other still ends it.
using ErrorHandler = int (*) (void*, void*);
ErrorHandler defaultErrorHandler = nullptr;

int ignoreVanishedWindows (void* display, void* event)
{
    struct ErrorEventHead // the leading fields of XErrorEvent
    {
        int type;
        void* display;
        unsigned long resourceid;
        unsigned long serial;
        unsigned char error_code;
    };
    constexpr unsigned char badWindow = 3, badDrawable = 9;
    const auto code = static_cast<const ErrorEventHead*> (event)->error_code;
    if (code == badWindow || code == badDrawable || defaultErrorHandler == nullptr)
        return 0;
    return defaultErrorHandler (display, event);
}

struct XDisplayPrimer
{
    XDisplayPrimer()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;

        library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using Flush = int (*) (void*);
        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (library, "XInternAtom"));
        auto flush = reinterpret_cast<Flush> (dlsym (library, "XFlush"));
        if (openDisplay == nullptr || internAtom == nullptr || flush == nullptr)
            return;

        using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
        if (auto setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (library, "XSetErrorHandler")))
            defaultErrorHandler = setErrorHandler (ignoreVanishedWindows);

        display = openDisplay (nullptr);
        if (display == nullptr)
            return;

        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                  "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN" })
            internAtom (display, name, 0);
        flush (display);
    }

    // Left open on purpose until the process ends, and closed then, so that
    // LeakSanitizer finds nothing of it.
    ~XDisplayPrimer()
    {
        using CloseDisplay = int (*) (void*);
        if (display != nullptr)
            if (auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (library, "XCloseDisplay")))
                closeDisplay (display);
    }

    void* library = nullptr;
    void* display = nullptr;
};

const XDisplayPrimer primer;
} // namespace
