/*
 * Opens a file with the desktop's default program unless the file looks like something that runs.
 * The extension is checked first, then GIO's type guesses are compared with a list of refused
 * types, and only a file that passes both reaches the program lookup. The launch reports the new
 * process through a callback, and its id goes back to the caller together with the content type
 * and the program's id. GIO objects and strings are released by hand, so each early return has to
 * free what exists by then.
 */
#include "core/launch/DefaultProgram.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace pv::launch {

namespace {

// Types that run rather than open; subtypes count (a Python script is an executable script).
const char* const kRefusedTypes[] = {
    "application/x-executable",
    "application/x-sharedlib",
    "application/x-pie-executable",
    "application/x-core",
    "application/x-shellscript",
    "application/x-csh",
    "application/x-perl",
    "application/x-ruby",
    "application/x-php",
    "text/x-python",
    "text/x-python3",
    "application/javascript",
    "text/javascript",
    "application/x-desktop",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/x-dosexec",
    "application/vnd.microsoft.portable-executable",
    "application/x-msi",
    "application/x-ms-shortcut",
    "application/x-bat",
    "application/x-java-archive",
    "application/java-archive",
    "application/x-java-jnlp-file",
    "application/x-appimage",
    "application/vnd.appimage",
    "application/vnd.flatpak.ref",
    "application/vnd.flatpak",
};

// Windows runs these by extension whatever their content.
const char* const kRefusedExtensions[] = {
    "exe", "com",  "scr", "pif", "bat",      "cmd", "msi", "msp", "jar", "jnlp", "desktop",
    "sh",  "bash", "csh", "ksh", "zsh",      "vbs", "vbe", "js",  "jse", "wsf",  "wsh",
    "ps1", "hta",  "lnk", "cpl", "appimage", "run", "py",  "pl",  "rb",
};

// The two flags choose what GIO may judge by: the name, the first 4096 bytes or both. A file that
// cannot be opened just contributes no data.
QString guessType(const QString& path, bool withName, bool withData) {
    QByteArray data;
    if (withData) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) data = file.read(4096);
    }
    const QByteArray name = QFile::encodeName(path);
    gboolean uncertain = FALSE;
    gchar* type =
        g_content_type_guess(withName ? name.constData() : nullptr,
                             withData ? reinterpret_cast<const guchar*>(data.constData()) : nullptr,
                             withData ? gsize(data.size()) : 0, &uncertain);
    const QString result = QString::fromUtf8(type);
    g_free(type);
    return result;
}

// An empty type is not refused. The others are compared as GIO content types, where subtypes match
// as well, and then once more through their MIME type.
bool isRefusedType(const QString& type) {
    if (type.isEmpty()) return false;
    const QByteArray t = type.toUtf8();
    for (const char* refused : kRefusedTypes) {
        if (g_content_type_is_a(t.constData(), refused)) return true;
    }
    gchar* mime = g_content_type_get_mime_type(t.constData());
    bool refused = false;
    if (mime) {
        for (const char* r : kRefusedTypes)
            refused = refused || g_content_type_is_mime_type(mime, r);
        g_free(mime);
    }
    return refused;
}

} // namespace

QString contentTypeOf(const QString& path) {
    return guessType(path, true, true);
}

bool isExecutableContent(const QString& path) {
    // suffix() is the part after the last dot, so "report.pdf.EXE" is tested as "exe".
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const char* ext : kRefusedExtensions) {
        if (suffix == QLatin1String(ext)) return true;
    }
    // Name and content are judged separately as well as together, because a combined guess can let
    // one hide the other: a script named "notes.txt" looks harmless by name but not by content.
    // One refused guess is enough.
    return isRefusedType(guessType(path, true, false)) ||
           isRefusedType(guessType(path, false, true)) ||
           isRefusedType(guessType(path, true, true));
}

namespace {

void rememberPid(GDesktopAppInfo*, GPid pid, gpointer userData) {
    auto* out = static_cast<qint64*>(userData);
    // The -1 set by the caller marks that no process has been recorded yet, so later calls leave
    // the first id in place.
    if (*out < 0) *out = qint64(pid); // the first process started is the program
}

} // namespace

Result<LaunchedProgram> openWithDefaultProgram(const QString& path) {
    const QFileInfo info(path);
    // Directories and missing paths stop here; a link to a regular file passes.
    if (!info.isFile()) return makeError(kProgramDidNotStart);
    // Has to come before the lookup, since a desktop may well have a default program for scripts.
    if (isExecutableContent(path)) return makeError(kNoProgramForType);

    LaunchedProgram launched;
    launched.contentType = contentTypeOf(path);
    const QByteArray type = launched.contentType.toUtf8();
    // Returns a reference owned by this function, which is why both the next early return and the
    // normal path unref it. FALSE means the program need not support URIs.
    GAppInfo* app = g_app_info_get_default_for_type(type.constData(), FALSE);
    if (!app) return makeError(kProgramDidNotStart);
    // The launch call below, with its process id callback, exists only for GDesktopAppInfo.
    if (!G_IS_DESKTOP_APP_INFO(app)) {
        g_object_unref(app);
        return makeError(kProgramDidNotStart);
    }
    launched.programId = QString::fromUtf8(g_app_info_get_id(app));

    const QByteArray localPath = QFile::encodeName(info.absoluteFilePath());
    GFile* file = g_file_new_for_path(localPath.constData());
    gchar* uri = g_file_get_uri(file);
    // The list only points to uri and does not own it, so the list and the string are freed
    // separately below.
    GList* uris = g_list_append(nullptr, uri);
    GAppLaunchContext* context = g_app_launch_context_new();
    GError* error = nullptr;
    // Stays -1 when no process is spawned here, as with D-Bus activation.
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the ended child to be reaped by whoever receives the id.
    qint64 pid = -1;
    // No shell anywhere: GIO splits the program's Exec line itself and execs it.
    const gboolean started = g_desktop_app_info_launch_uris_as_manager(
        G_DESKTOP_APP_INFO(app), uris, context,
        GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, rememberPid,
        &pid, &error);
    QString reason;
    if (error) {
        // The message is copied before the error that owns it is freed.
        reason = QString::fromUtf8(error->message);
        g_error_free(error);
    }
    g_object_unref(context);
    g_list_free(uris);
    g_free(uri);
    g_object_unref(file);
    g_object_unref(app);
    if (!started) {
        return makeError(reason.isEmpty() ? kProgramDidNotStart
                                          : kProgramDidNotStart + QLatin1Char('\n') + reason);
    }
    launched.pid = pid;
    return launched;
}

} // namespace pv::launch
