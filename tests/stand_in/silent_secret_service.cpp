// A Secret Service that takes every call and never answers, as a keyring
// does that waits behind an unlock prompt nobody sees. It owns the service's
// name on the session bus and drops every method call it is sent; it prints
// "ready" once the name is its own.
#include <gio/gio.h>
#include <stdio.h>

static GDBusMessage* drop_calls(GDBusConnection* connection, GDBusMessage* message, gboolean incoming,
                                gpointer data) {
    static_cast<void>(connection);
    static_cast<void>(data);
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

int main(void) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        fprintf(stderr, "silent_secret_service: %s\n", error->message);
        return 1;
    }
    g_dbus_connection_add_filter(bus, drop_calls, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.secrets", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) {
        fprintf(stderr, "silent_secret_service: %s\n", error->message);
        return 1;
    }
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    if (result != 1 /* primary owner */) {
        fprintf(stderr, "silent_secret_service: the name is taken\n");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    g_main_loop_run(g_main_loop_new(nullptr, FALSE));
    return 0;
}
