/* An SSDP client no one here wrote the protocol of: gssdp's resource browser
 * on one interface, for the tests (Debian ships no gssdp-discover).
 *   gssdp-browse INTERFACE TARGET SECONDS
 * Prints "<USN> <LOCATION>" for every resource that announces itself or
 * answers the browser's searches, then exits 0 (1 when nothing was found). */
#include <libgssdp/gssdp.h>
#include <stdio.h>
#include <stdlib.h>

static int found;

static void available(GSSDPResourceBrowser *browser, const char *usn, GList *locations,
                      gpointer data)
{
    (void)browser;
    (void)data;
    printf("%s %s\n", usn, locations ? (const char *)locations->data : "");
    fflush(stdout);
    found++;
}

static gboolean quit(gpointer loop)
{
    g_main_loop_quit(loop);
    return G_SOURCE_REMOVE;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: gssdp-browse INTERFACE TARGET SECONDS\n");
        return 2;
    }
    GError *error = NULL;
    GSSDPClient *client =
        gssdp_client_new_full(argv[1], NULL, 0, GSSDP_UDA_VERSION_1_0, &error);
    if (!client) {
        fprintf(stderr, "gssdp: %s\n", error ? error->message : "no client");
        return 2;
    }
    GSSDPResourceBrowser *browser = gssdp_resource_browser_new(client, argv[2]);
    g_signal_connect(browser, "resource-available", G_CALLBACK(available), NULL);
    gssdp_resource_browser_set_active(browser, TRUE);
    GMainLoop *loop = g_main_loop_new(NULL, FALSE);
    g_timeout_add((guint)(atof(argv[3]) * 1000), quit, loop);
    g_main_loop_run(loop);
    g_object_unref(browser);
    g_object_unref(client);
    g_main_loop_unref(loop);
    return found ? 0 : 1;
}
