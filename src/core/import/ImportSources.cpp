/*
 * Turns the paths a user names into one flat, ordered list of things to import, opening files only
 * to look at their first bytes. Each path goes through a single Walk, which sends folders down a
 * recursive descent and files to a classification by suffix and leading bytes. Both end by
 * appending to the same output list, either a source to read or a skipped entry with its reason.
 * Sets of device and inode pairs live as long as the Walk, so what one path has covered is not
 * read again through another.
 */
#include "core/import/ImportSources.h"

#include "core/message/MailFileCheck.h"
#include "core/pst/PstFile.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace pv::import {

namespace {

bool hasSuffix(const QString& name, const char* suffix) {
    return name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

// Length of the valid UTF-8 sequence at bytes[i] (no overlong forms, no surrogates, at most
// U+10FFFF), or 0.
int utf8SequenceAt(const QByteArray& bytes, qsizetype i) {
    // Indexing a QByteArray gives a char that may be signed; the cast to uchar keeps the masks and
    // shifts below working on 0 to 255.
    const auto at = [&](qsizetype k) { return uchar(bytes[k]); };
    const uchar c = at(i);
    if (c < 0x80) return 1;
    int len = 0;
    uint cp = 0;
    // The lead byte gives the length and the top bits of the code point. A lone continuation byte
    // (0x80 to 0xBF) matches none of the patterns and ends as 0.
    if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
    else return 0;
    // A sequence cut off by the end of the name is invalid; this must come before the loop, which
    // reads up to bytes[i + len - 1].
    if (i + len > bytes.size()) return 0;
    for (int k = 1; k < len; ++k) {
        // Each continuation byte adds six bits. For E2 82 AC, cp goes from 2 to 130 to 8364, which
        // is U+20AC.
        if ((at(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (at(i + k) & 0x3F);
    }
    // Smallest code point that needs each length, indexed by len; entries 0 and 1 only fill the
    // places. C0 80 decodes to 0, below 0x80, and is turned down as overlong.
    static const uint minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

bool validUtf8(const QByteArray& bytes) {
    for (qsizetype i = 0; i < bytes.size();) {
        const int n = utf8SequenceAt(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// The test for a trailing slash keeps a walk of "/" from building "//name".
QByteArray joined(const QByteArray& folder, const QByteArray& name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// An error of 0 means there is no system error to explain, and the reason is returned bare.
QString withReason(const QString& reason, int error) {
    return error ? reason + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(error)) +
                       QLatin1Char(')')
                 : reason;
}

using FileId = std::pair<dev_t, ino_t>;

// What the first bytes of a regular file say it is.
enum class Content { Outlook, Pst, Mbox, Mail, Empty, Other, Unreadable };

// Reads at most kMailCheckPrefix bytes and decides from them alone. The error argument is set only
// when the result is Unreadable.
Content sniff(const QByteArray& path, int& error) {
    // The caller's stat came earlier, so the path may name something else by now; O_NONBLOCK keeps
    // the open from waiting for a writer if it has become a FIFO.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return Content::Unreadable;
    }
    QByteArray head(message::kMailCheckPrefix, Qt::Uninitialized);
    qsizetype got = 0;
    // read() may return fewer bytes than asked or be interrupted by a signal, so it is repeated
    // until the prefix is full or the file ends.
    while (got < head.size()) {
        const ssize_t n = ::read(fd, head.data() + got, size_t(head.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            ::close(fd);
            return Content::Unreadable;
        }
        if (n == 0) break;
        got += n;
    }
    ::close(fd);
    head.truncate(got);
    if (head.isEmpty()) return Content::Empty;
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return Content::Outlook;
    // The space matters: a mail whose first header is "From:" has a colon there and goes on to
    // looksLikeMail below.
    if (head.startsWith("From ")) return Content::Mbox;
    if (head.startsWith("!BDN")) return Content::Pst; // an Outlook data file
    return message::looksLikeMail(head) ? Content::Mail : Content::Other;
}

// One instance serves all named paths in turn. m_root changes with each of them, while m_folders
// and m_files keep growing, so whichever path reaches a file first decides how it is listed.
class Walk {
public:
    explicit Walk(std::vector<ImportSource>& out) : m_out(out) {}

    void named(const QByteArray& path) {
        // stat follows links, so a link the user names is read wherever it leads; the rule about
        // staying inside the folder applies only to links met during the walk.
        struct stat st {};
        if (::stat(path.constData(), &st) != 0) {
            const int error = errno;
            return skip(path, error == ENOENT ? kNotFound : withReason(kUnreadable, error), true);
        }
        if (S_ISDIR(st.st_mode)) {
            // insideRoot compares resolved paths, so the root has to be resolved too; with a link
            // left in it, no target would match as a prefix.
            char* real = ::realpath(path.constData(), nullptr);
            m_root = real ? QByteArray(real) : path;
            std::free(real);
            folder(path, st, 0);
        } else {
            m_root.clear();
            // A file named directly from inside cur/ or new/ is still treated as one message, even
            // when it begins with "From ".
            file(path, st, true, isMaildirFolder(parentOf(path)));
        }
    }

private:
    // "/a/cur/1" gives "/a/cur", "/x" gives "/", and a bare "x" gives ".".
    static QByteArray parentOf(const QByteArray& path) {
        const qsizetype slash = path.lastIndexOf('/');
        return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    }
    static QByteArray nameOf(const QByteArray& path) {
        return path.mid(path.lastIndexOf('/') + 1);
    }
    // cur/ or new/ of a Maildir (their files carry no extension).
    static bool isMaildirFolder(const QByteArray& folderPath) {
        const QByteArray name = nameOf(folderPath);
        return name == "cur" || name == "new";
    }
    static bool isDir(const QByteArray& path) {
        struct stat st {};
        return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    // Either folder is enough, and links to folders count, since isDir uses stat.
    static bool isMaildir(const QByteArray& path) {
        return isDir(joined(path, "cur")) || isDir(joined(path, "new"));
    }

    // Records the entry and lets the walk go on. Skips share the list with real sources, so they
    // keep their place in the order.
    void skip(const QByteArray& path, const QString& reason, bool named) {
        ImportSource s;
        s.kind = SourceKind::Skipped;
        s.localPath = path;
        s.path = displayName(path);
        s.reason = reason;
        s.named = named;
        m_out.push_back(std::move(s));
    }

    // Inside the named folder (a link's target must stay there).
    bool insideRoot(const QByteArray& path) const {
        char* real = ::realpath(path.constData(), nullptr);
        if (!real) return false;
        const QByteArray r(real);
        std::free(real);
        // The slash is added before comparing so that root "/m/a" does not take in "/m/ab/x"; root
        // "/" already ends with one.
        return r == m_root || r.startsWith(m_root.endsWith('/') ? m_root : m_root + '/');
    }

    void file(const QByteArray& path, const struct stat& st, bool named, bool inMaildirFolder) {
        const QString name = displayName(nameOf(path));
        // Only walked files are filtered by name; one the user named is always looked at.
        if (!named && (isIndexFile(name) || name.startsWith(QLatin1Char('.')))) return;
        if (!S_ISREG(st.st_mode)) return skip(path, kNotRegular, named);
        // A second hard link to the same file is caught here as well, not just symbolic links. The
        // file is remembered before its content is checked, so one that is later skipped counts as
        // read too.
        if (!m_files.insert({st.st_dev, st.st_ino}).second)
            return skip(path, kAlreadyRead, named);
        ImportSource s;
        s.localPath = path;
        s.path = displayName(path);
        s.size = st.st_size;
        s.named = named;
        s.oddName = !validUtf8(path);
        if (st.st_size > kMaxMailFileSize && !hasSuffix(name, ".mbox")) {
            // One message this large cannot be stored; an mbox of this size is still read.
            int error = 0;
            const Content big = sniff(path, error);
            if (big != Content::Mbox && big != Content::Pst) return skip(path, kTooLarge, named);
        }
        int error = 0;
        const Content content = sniff(path, error);
        if (content == Content::Unreadable) return skip(path, withReason(kUnreadable, error), named);
        // The order of this chain matters: the .msg and .eml suffixes win over most content. An
        // empty .eml is therefore still listed as a source, while an empty file without such a
        // suffix is dropped or skipped.
        if (hasSuffix(name, ".msg")) {
            s.outlook = true;
        } else if (content == Content::Pst || (named && pst::isPstFileName(name))) {
            s.kind = SourceKind::Pst; // a named one libpff cannot open is refused by the run
        } else if (hasSuffix(name, ".eml")) {
            // a saved message, even one that starts with an mbox separator line
        } else if (content == Content::Outlook) {
            s.outlook = true;
        } else if (content == Content::Mbox && !inMaildirFolder) {
            s.kind = SourceKind::Mbox;
        } else if (content == Content::Mail || content == Content::Mbox) {
            // Mbox content gets this far only inside a Maildir folder, where the file is one
            // message with a separator line on top.
            s.maildir = true; // stored under an .eml name
        } else if (content == Content::Empty && !named) {
            return; // an empty mail folder of a mail program
        } else {
            // An empty file lands here when the user named it, so it gets a reason instead of
            // vanishing.
            return skip(path, kNotMail, named);
        }
        // Catches what the first size check let through but the chain took for a single message,
        // such as a huge .mbox file holding just one mail.
        if (s.kind == SourceKind::MailFile && s.size > kMaxMailFileSize)
            return skip(path, kTooLarge, named);
        m_out.push_back(std::move(s));
    }

    // Sorting goes by the displayed name, with the raw bytes as tie-break: a name containing byte
    // 0xFF and one that literally spells \xff are displayed alike.
    struct Entry {
        QString sortKey;
        QByteArray name;
    };

    // The names of a folder in a stable order; false (with errno) when it cannot be read.
    static bool entries(const QByteArray& path, std::vector<Entry>& list, int& error) {
        DIR* dir = ::opendir(path.constData());
        if (!dir) {
            error = errno;
            return false;
        }
        while (const dirent* e = ::readdir(dir)) {
            const QByteArray name(e->d_name);
            if (name == "." || name == "..") continue;
            list.push_back({displayName(name), name});
        }
        ::closedir(dir);
        // readdir gives names in whatever order the file system has them; sorting makes repeated
        // runs list the same sources in the same order.
        std::sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
            const int c = a.sortKey.compare(b.sortKey);
            return c != 0 ? c < 0 : a.name < b.name;
        });
        return true;
    }

    // An entry of a walked folder: links are followed only to what lies inside the named
    // folder, and only once.
    void entry(const QByteArray& path, int depth, bool filesToo, bool hiddenFolders,
               bool foldersPass = true) {
        // lstat describes the link itself, which is needed to tell a link from its target; st then
        // holds the target's data for the type checks and the inode sets.
        struct stat lst {};
        if (::lstat(path.constData(), &lst) != 0)
            return skip(path, withReason(kUnreadable, errno), false);
        const QString name = displayName(nameOf(path));
        const bool hidden = name.startsWith(QLatin1Char('.'));
        const bool link = S_ISLNK(lst.st_mode);
        struct stat st = lst;
        if (link && ::stat(path.constData(), &st) != 0) {
            // A link without a target is neither file nor folder, so the folder pass leaves it to
            // the file pass, which reports it unless its name is one that is ignored anyway.
            if (foldersPass || hidden || isIndexFile(name)) return;
            return skip(path, kLinkDangling, false);
        }
        const bool dir = S_ISDIR(st.st_mode);
        // folder() calls this twice for its entries, first for files and then for folders; each
        // pass drops the other's type.
        if (dir != foldersPass) return;
        if (dir && hidden && !hiddenFolders) return;
        if (!dir && (!filesToo || hidden || isIndexFile(name))) return;
        // Comes after the name filters, so a link that would be ignored anyway is not reported as
        // leading outside.
        if (link && !insideRoot(path)) return skip(path, kLinkOutside, false);
        if (!dir) return file(path, st, false, false);
        // folder() returns silently for a folder it knows, so the check is made here first to
        // leave a skip in the list.
        if (m_folders.count({st.st_dev, st.st_ino})) return skip(path, kAlreadyRead, false);
        folder(path, st, depth + 1);
    }

    void folder(const QByteArray& path, const struct stat& st, int depth) {
        // The folder is marked before its entries are read. A link inside it that points back to
        // it is then found in the set, which ends the loop.
        if (!m_folders.insert({st.st_dev, st.st_ino}).second) return;
        std::vector<Entry> list;
        int error = 0;
        if (!entries(path, list, error)) return skip(path, withReason(kUnreadable, error), depth == 0);
        const bool maildir = isMaildir(path);
        if (maildir) {
            for (const char* sub : {"cur", "new"}) {
                const QByteArray messages = joined(path, sub);
                struct stat sst {};
                // A Maildir may have only one of the two folders; the absent one is no error.
                if (::lstat(messages.constData(), &sst) != 0) continue;
                if (S_ISLNK(sst.st_mode)) { // a Maildir folder linked elsewhere
                    // Goes through entry() so that the link is checked against the root and the
                    // folders already read.
                    entry(messages, depth, false, true);
                    continue;
                }
                // Marking cur and new as read here means a later link to either is reported
                // instead of having its messages listed twice.
                if (!S_ISDIR(sst.st_mode) || !m_folders.insert({sst.st_dev, sst.st_ino}).second)
                    continue;
                std::vector<Entry> files;
                int e = 0;
                if (!entries(messages, files, e)) {
                    skip(messages, withReason(kUnreadable, e), false);
                    continue;
                }
                for (const Entry& f : files)
                    messageFile(joined(messages, f.name), depth);
            }
        }
        // A Maildir's own files are its state, not mail; Maildir++ keeps its subfolders as
        // hidden folders (".Sent") inside the Maildir.
        // Files first, then folders, each in name order.
        for (const bool folders : {false, true})
            for (const Entry& e : list) {
                // cur and new were handled above, and tmp holds messages whose delivery is not
                // finished.
                if (maildir && (e.name == "cur" || e.name == "new" || e.name == "tmp")) continue;
                // The two flags are opposites: an ordinary folder gives its files but not its
                // hidden folders, a Maildir gives its hidden folders but not its loose files.
                entry(joined(path, e.name), depth, !maildir, maildir, folders);
            }
    }

    // A file of a Maildir's cur/ or new/ (hidden names included: they are messages too).
    void messageFile(const QByteArray& path, int depth) {
        struct stat lst {};
        if (::lstat(path.constData(), &lst) != 0)
            return skip(path, withReason(kUnreadable, errno), false);
        if (S_ISDIR(lst.st_mode)) return;
        struct stat st = lst;
        if (S_ISLNK(lst.st_mode)) {
            if (::stat(path.constData(), &st) != 0) return skip(path, kLinkDangling, false);
            if (!insideRoot(path)) return skip(path, kLinkOutside, false);
            if (S_ISDIR(st.st_mode)) return;
        }
        (void)depth;
        const QString name = displayName(nameOf(path));
        if (isIndexFile(name)) return;
        if (!S_ISREG(st.st_mode)) return skip(path, kNotRegular, false);
        // Shares m_files with file(), so a message reached both through a Maildir and by another
        // path is listed once.
        if (!m_files.insert({st.st_dev, st.st_ino}).second) return skip(path, kAlreadyRead, false);
        ImportSource s;
        s.localPath = path;
        s.path = displayName(path);
        s.size = st.st_size;
        s.oddName = !validUtf8(path);
        // No exception for mbox content here, unlike in file(), because a file in cur/ or new/ is
        // always taken as one message.
        if (st.st_size > kMaxMailFileSize) return skip(path, kTooLarge, false);
        int error = 0;
        const Content content = sniff(path, error);
        if (content == Content::Unreadable) return skip(path, withReason(kUnreadable, error), false);
        if (content == Content::Empty) return;
        if (hasSuffix(name, ".msg") || content == Content::Outlook)
            s.outlook = true;
        else if (content == Content::Mail || content == Content::Mbox)
            s.maildir = !hasSuffix(name, ".eml");
        else
            return skip(path, kNotMail, false);
        m_out.push_back(std::move(s));
    }

    std::vector<ImportSource>& m_out;
    // Resolved path of the named folder being walked; empty while the named path is a single file.
    QByteArray m_root;
    std::set<FileId> m_folders;
    std::set<FileId> m_files;
};

} // namespace

QString displayName(const QByteArray& bytes) {
    QString out;
    for (qsizetype i = 0; i < bytes.size();) {
        // An invalid byte is escaped alone and decoding resumes at the very next one, so E2
        // followed by "A" shows as \xe2A and the letter is not lost.
        if (const int n = utf8SequenceAt(bytes, i); n > 0) {
            out += QString::fromUtf8(bytes.mid(i, n));
            i += n;
        } else {
            out += QStringLiteral("\\x%1").arg(uchar(bytes[i]), 2, 16, QLatin1Char('0'));
            ++i;
        }
    }
    return out;
}

bool isIndexFile(const QString& fileName) {
    // Suffixes match in any case and whatever the content, so a walked mail saved as "x.dat" is
    // passed over; naming it directly still gets it read.
    static const char* const suffixes[] = {
        ".msf",   ".sqlite", ".sqlite-wal", ".sqlite-shm", ".json", ".dat",  ".idx",
        ".index", ".lock",   ".mozlz4",     ".js",         ".ini",  ".cache"};
    for (const char* s : suffixes)
        if (hasSuffix(fileName, s)) return true;
    // These are compared whole and with case; names such as "dovecot-uidlist" need an entry
    // because the prefix test at the end covers only "dovecot." with a dot.
    static const char* const names[] = {
        "dovecot-uidlist",  "dovecot-keywords",    "maildirfolder",
        "courierimapuiddb", "courierimapkeywords", "subscriptions",
        "dovecot.index",    "dovecot.index.log",   "dovecot.index.cache"};
    for (const char* n : names)
        if (fileName == QLatin1String(n)) return true;
    return fileName.startsWith(QLatin1String("dovecot."));
}

std::vector<ImportSource> collectImportSources(const QStringList& paths) {
    std::vector<ImportSource> out;
    // One Walk for all paths: if "mail" and then "mail/a.eml" are named, the second is listed as
    // already read rather than imported twice.
    Walk walk(out);
    for (const QString& path : paths)
        walk.named(QFile::encodeName(path));
    return out;
}

} // namespace pv::import
