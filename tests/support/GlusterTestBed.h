#pragma once
// A GlusterFS network file system of the test's own: glusterd started as a
// child of the test with its working, run and log folders in a temp folder,
// a one-brick volume in that folder, and the volume mounted twice by the
// FUSE client. Each mount is a client of its own: a lock taken through one
// is refused through the other by the brick server, not by the local
// kernel, as between two workstations of an office.
//
// Only the loopback interface is used. GlusterFS refuses "127.0.0.1" and
// "localhost" as a brick's host, so the bed uses kHost, another address of
// the loopback range, for glusterd, the brick and the clients. glusterd's
// port (24007) is fixed by GlusterFS: a glusterd already listening there
// makes start() fail with the reason within a few seconds, never hang.
//
// glusterd and the brick server run in a mount namespace of their own in
// which the bed's folders stand for the system's socket and log folders, so
// that nothing of the bed is left outside its temp folder.
//
// stop() (also from the destructor, and from an exit handler for a bed a
// failed test left running) unmounts both mounts (lazily when busy), stops
// the clients, the brick server and glusterd, each by its pid, and removes
// every file of the bed, the volume's definition and its brick among them
// (glusterd keeps them in the bed's folder). A start
// first clears what an earlier run killed on the spot left behind (its
// mounts and processes, found through its folder).
//
// Needs root (glusterd, FUSE mounts) and the packages glusterfs-server and
// glusterfs-client (scripts/install-deps.sh). A test uses
// REQUIRE_GLUSTER_TEST_BED: it skips with the reason when the bed cannot be
// had, and fails instead when VENNACOR_REQUIRE_ROOT_TESTS=1 (CI, as root).

#include <QProcess>
#include <QString>

#include <array>
#include <memory>

class GlusterTestBed {
public:
    static constexpr const char* kHost = "127.0.0.2";
    static constexpr const char* kVolume = "vennacor";

    GlusterTestBed() = default;
    ~GlusterTestBed();
    GlusterTestBed(const GlusterTestBed&) = delete;
    GlusterTestBed& operator=(const GlusterTestBed&) = delete;

    // Starts glusterd, creates and starts the volume and mounts it twice;
    // false with reason() when it cannot (everything started is stopped).
    bool start();
    void stop();
    const QString& reason() const { return reason_; }
    // Root with the capabilities that override file modes: the brick
    // server needs them. The runs of the suite that drop them skip the bed
    // even where root tests are required; scripts/test.sh runs the tests
    // labelled "network" once more as full root.
    static bool FullRoot();

    // The folder of the bed (outside the volume), open to all.
    QString folder() const;
    // The mount point of client 0 or 1 (the two workstations).
    QString mount(int client) const;
    // A lost workstation: the client process of the mount is killed with
    // SIGKILL and its mount detached. The server drops the client's locks
    // when it sees the connection go.
    void killClient(int client);
    // Mounts the volume again for the client (after killClient).
    bool remount(int client);

private:
    bool run(const QStringList& args, int timeoutMs = 30000);
    bool mountClient(int client);
    void unmountClient(int client);

    QString root_;
    std::unique_ptr<QProcess> glusterd_;
    std::array<std::unique_ptr<QProcess>, 2> clients_;
    QString reason_;
};

#define REQUIRE_GLUSTER_TEST_BED(bed)                                                                                  \
    do {                                                                                                               \
        if (!(bed).start()) {                                                                                          \
            if (qEnvironmentVariable("VENNACOR_REQUIRE_ROOT_TESTS") == QLatin1String("1") &&                           \
                GlusterTestBed::FullRoot())                                                                            \
                QFAIL(qPrintable(QStringLiteral("GlusterFS test bed required: ") + (bed).reason()));                   \
            QSKIP(qPrintable((bed).reason()));                                                                         \
        }                                                                                                              \
    } while (false)
