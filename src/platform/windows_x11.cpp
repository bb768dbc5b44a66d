// Finding a session client's window on X11 by the process that owns it, and
// bringing it to the front or asking it to close, through the window
// manager's protocol (EWMH) where there is one and directly where there is
// none. Each call opens its own connection: it is rare, and a display that
// went away is then just a failure.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform.h"

namespace platform {

namespace {

struct Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    Connection() {
        if (!std::getenv("DISPLAY")) return;
        int screen_number = 0;
        c = xcb_connect(nullptr, &screen_number);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            c = nullptr;
            return;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
        root = it.data ? it.data->root : 0;
    }
    ~Connection() {
        if (c) xcb_disconnect(c);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    xcb_atom_t atom(const char* name) const {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::string(name).size()), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    std::vector<uint32_t> cardinals(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, uint32_t most) const {
        std::vector<uint32_t> out;
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, most), nullptr);
        if (r && r->format == 32) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
            out.assign(v, v + xcb_get_property_value_length(r) / 4);
        }
        std::free(r);
        return out;
    }

    // The window manager's list of client windows, else the root's children
    // (a display without a window manager).
    std::vector<xcb_window_t> windows() const {
        std::vector<uint32_t> list = cardinals(root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 1 << 16);
        if (!list.empty()) return {list.begin(), list.end()};
        std::vector<xcb_window_t> out;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        if (tree) {
            const xcb_window_t* kids = xcb_query_tree_children(tree);
            out.assign(kids, kids + xcb_query_tree_children_length(tree));
        }
        std::free(tree);
        return out;
    }

    xcb_window_t window_of(std::int64_t pid) const {
        const xcb_atom_t pid_atom = atom("_NET_WM_PID");
        for (xcb_window_t w : windows()) {
            const std::vector<uint32_t> v = cardinals(w, pid_atom, XCB_ATOM_CARDINAL, 1);
            if (!v.empty() && v[0] == static_cast<uint32_t>(pid)) return w;
        }
        return 0;
    }

    void send_to_root(xcb_window_t w, xcb_atom_t type, uint32_t d0, uint32_t d1) const {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = w;
        e.type = type;
        e.data.data32[0] = d0;  // 2: asked by a pager, which window managers honour
        e.data.data32[1] = d1;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&e));
    }
};

}  // namespace

void attach_parent_console() {}

bool raise_window(std::int64_t pid, const std::string&) {
    if (pid <= 0) return false;
    Connection x;
    if (!x.c || !x.root) return false;
    const xcb_window_t w = x.window_of(pid);
    if (!w) return false;
    x.send_to_root(w, x.atom("_NET_ACTIVE_WINDOW"), 2, XCB_CURRENT_TIME);
    // Without a window manager the message goes nowhere: raise it directly.
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_map_window(x.c, w);
    xcb_configure_window(x.c, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(x.c);
    return true;
}

bool close_window(std::int64_t pid, const std::string&) {
    if (pid <= 0) return false;
    Connection x;
    if (!x.c || !x.root) return false;
    const xcb_window_t w = x.window_of(pid);
    if (!w) return false;
    x.send_to_root(w, x.atom("_NET_CLOSE_WINDOW"), XCB_CURRENT_TIME, 2);
    xcb_flush(x.c);
    return true;
}

}  // namespace platform
