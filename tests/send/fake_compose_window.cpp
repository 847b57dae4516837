// A small X11 window for the Thunderbird tests: it carries a given WM_CLASS, takes the
// keyboard focus or not, and records every key it receives ("press Control_L") to a file.
//   fake_compose_window OUT RES_NAME RES_CLASS TAKE_FOCUS(0|1) LIFETIME_MS
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 6) return 2;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 3;
    FILE* out = std::fopen(argv[1], "w");
    if (!out) return 4;
    const int screen = DefaultScreen(d);
    Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 10, 10, 200, 100, 1,
                                   BlackPixel(d, screen), WhitePixel(d, screen));
    XClassHint hint;
    hint.res_name = argv[2];
    hint.res_class = argv[3];
    XSetClassHint(d, w, &hint);
    XSelectInput(d, w, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(d, w);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == MapNotify) break;
    }
    if (std::atoi(argv[4]) == 1) XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
    std::fprintf(out, "mapped\n");
    std::fflush(out);
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[5]));
    while (std::chrono::steady_clock::now() < end) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == KeyPress || e.type == KeyRelease) {
                const KeySym sym = XLookupKeysym(&e.xkey, 0);
                const char* name = XKeysymToString(sym);
                std::fprintf(out, "%s %s\n", e.type == KeyPress ? "press" : "release",
                             name ? name : "?");
                std::fflush(out);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fclose(out);
    XCloseDisplay(d);
    return 0;
}
