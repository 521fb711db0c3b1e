#pragma once
// Keeps the program to one running instance per user.
//
// The first instance listens on a local socket in the user's private
// meeting folder (MeetingFolder(): "vennacor/" in $XDG_RUNTIME_DIR, else the
// per-user folder of mode 0700 in the system temp folder, else — that name
// taken by someone else — "vennacor/" in the user's cache folder, so that a
// later start finds the first one there too), named after the program
// and the user: "<name>-<uid>.socket". Only the user can reach it. A later
// instance finds it listening, asks it to come to the front ("raise") or
// hands it a database to open ("open"), and is told to end; the running
// instance emits raiseRequested(), and openRequested() for a database.
//
// A connection that sends no request within two seconds is closed, at most
// 16 are served at once; an "open" request that names anything but a plain
// file (a FIFO, a device, a folder) is ignored.
//
// A socket file left behind by an instance that crashed accepts no
// connection: it is removed and the new instance listens in its place.
// Start-ups that race are put in turn by a lock on the socket's folder.
//
// A socket's path holds at most kMaxSocketPath (106) bytes. A name that
// would make it longer is shortened, the same way each time:
// "<start of name>~<hash>-<uid>.socket", the hash being 12 hex digits of the
// full name's SHA-256; a name that fits keeps its plain socket. When no
// socket can be had at all (the folder alone leaves no room for a name, or
// listening fails), the check cannot be made: the instance runs and says why
// on standard error.

#include "MessageText.h"

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The longest socket path Qt's local server takes on Linux: the 108
    // bytes of sockaddr_un::sun_path less a leading and a closing NUL (Qt
    // keeps room for an abstract name's leading NUL even for a path).
    static constexpr qsizetype kMaxSocketPath = 106;

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this is the only instance (it now listens); false when
    // another instance already runs, after asking that one to raise its
    // window, or, with a database path (absolute), to open that database.
    bool claim(const QString& name = kProgramTitle, const QString& openPath = QString());

    // True while this instance listens for later ones.
    bool isListening() const;
    // The socket path used for name: "<MeetingFolder()><name>-<uid>.socket";
    // characters other than letters, digits, '-', '_' and '.' become '_'.
    // When that is longer than a socket's path may be, the name is cut and
    // its hash added ("<start>~<hash>-<uid>.socket", at most kMaxSocketPath
    // bytes);
    // only a folder that leaves no room for that gives a longer path.
    static QString SocketPath(const QString& name);

Q_SIGNALS:
    // A later instance asked this one to show its main window in front.
    void raiseRequested();
    // A later instance was started on the database at path (absolute); it
    // has asked to raise as well.
    void openRequested(const QString& path);

private:
    void acceptConnections();
    void readRequest(QLocalSocket* socket);

    QLocalServer* server_ = nullptr;
    int peers_ = 0; // connections being served
};
